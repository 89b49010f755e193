// Start-up with a def.pkf that is not a settings file: something that is not a regular file,
// a link to one, or a file whose first line never ends. Start-up must not wait on it or read
// it without end; it comes up with the defaults, and leaves what is not a regular file alone.
#include "core/appstate.h"
#include "core/mainloop.h"
#include "platform/appinfo.h"
#include "scripteddialogs.h"
#include "testhelpers.h"
#include "windows/mainwindow.h"
#include "windows/titlescreen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;
#endif

namespace {

#ifdef Q_OS_UNIX
bool makeNode(const QString &path, mode_t type, unsigned major, unsigned minor)
{
    return ::mknod(QFile::encodeName(path).constData(), type | 0600, makedev(major, minor)) == 0;
}
#endif

} // namespace

class tst_StartupSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void oddSettingsFile_data();
    void oddSettingsFile();
};

void tst_StartupSettings::cleanup()
{
    p_Shutdown_sub();
    p_StateInit_sub();
}

void tst_StartupSettings::oddSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // of the failed save of the defaults; empty: saved

    QTest::newRow("FIFO") << "FIFO" << QStringLiteral("名前付きパイプ (FIFO) です");
    QTest::newRow("directory") << "directory" << QStringLiteral("ディレクトリです");
    QTest::newRow("character device") << "character device" << QStringLiteral("キャラクタデバイスです");
    QTest::newRow("zero device") << "zero device" << QStringLiteral("キャラクタデバイスです");
    QTest::newRow("link to a FIFO elsewhere")
        << "link to a FIFO" << QStringLiteral("リンク先 %1 は名前付きパイプ (FIFO) です");
    QTest::newRow("100 MB first line") << "100 MB first line" << QString();
}

void tst_StartupSettings::oddSettingsFile()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString defPkf = App::path(QStringLiteral("def.pkf"));
    const QString elsewhere = home.filePath(u"elsewhere"_s);
    QString target;   // what a link at def.pkf leads to

    bool made = false;
    if (kind == u"FIFO"_s) {
        made = ::mkfifo(QFile::encodeName(defPkf).constData(), 0600) == 0;
    } else if (kind == u"directory"_s) {
        made = QDir().mkdir(defPkf);
    } else if (kind == u"character device"_s) {
        made = makeNode(defPkf, S_IFCHR, 1, 3);   // the null device's numbers
    } else if (kind == u"zero device"_s) {
        made = makeNode(defPkf, S_IFCHR, 1, 5);   // reads as an endless line of NULs
    } else if (kind == u"link to a FIFO"_s) {
        target = elsewhere + u"/fifo"_s;
        made = QDir().mkdir(elsewhere) && ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0
               && QFile::link(target, defPkf);
    } else {
        QFile f(defPkf);
        made = f.open(QIODevice::WriteOnly);
        const QByteArray chunk(1 << 20, '1');
        for (int i = 0; made && i < 100; ++i)
            made = f.write(chunk) == chunk.size();
        made = made && f.write("\r\n" + defaultSettingsFile.mid(3)) > 0;
    }
    if (!made)
        QSKIP("cannot make this kind of file here");
    const QString before = fileType(defPkf);
    const QString targetBefore = fileType(target);

    // Left over from elsewhere: start-up must replace every one with its default.
    m_Main1.Comm_Port = QStringLiteral("7");
    m_Main1.Comm_Setting = QStringLiteral("1200,E,7,2");
    m_Main1.Font_Size = 33;
    m_Main1.Gmn_Color = {1, 2, 3, 4};
    m_Main1.Snd_Term = 1;

    ScriptedDialogs dialogs;
    TitleScreen::setDisplayTime(10);   // the start-up still waits for the title, briefly
    p_Startup_sub();

    QVERIFY(f_Main1 && f_Main1->isVisible());
    QCOMPARE(m_Main1.Stng_FileName, defPkf);
    const AppState defaults;
    QCOMPARE(m_Main1.Comm_Port, defaults.Comm_Port);
    QCOMPARE(m_Main1.Comm_Setting, defaults.Comm_Setting);
    QCOMPARE(m_Main1.Font_Name, QString::fromUtf8("MSｺﾞｼｯｸ"));
    QCOMPARE(m_Main1.Font_Size, defaults.Font_Size);
    QCOMPARE(m_Main1.Gmn_Color, defaults.Gmn_Color);
    QCOMPARE(m_Main1.Snd_Term, defaults.Snd_Term);

    if (reason.isEmpty()) {
        QCOMPARE(dialogs.shown.size(), 0);
        QCOMPARE(readBytes(defPkf), defaultSettingsFile);
    } else {
        // The defaults cannot be saved there; the save says so, and what is there stays.
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].title, QStringLiteral("p_SettingFileSave_sub"));
        QCOMPARE(dialogs.shown[0].text,
                 QStringLiteral("ファイル %1 を開けません（%2）。").arg(defPkf, target.isEmpty() ? reason : reason.arg(target)));
        QCOMPARE(fileType(defPkf), before);
        QCOMPARE(fileType(target), targetBefore);
        QCOMPARE(QDir(App::folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{u"def.pkf"_s});
    }
#else
    QSKIP("FIFOs and device nodes are POSIX");
#endif
}

QTEST_MAIN(tst_StartupSettings)
#include "tst_startupsettings.moc"
