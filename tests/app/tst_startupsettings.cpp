// Start-up with a def.pkf that is not a settings file: something that is not a regular file,
// a link to one, or a file whose first line never ends. Start-up must not wait on it or read
// it without end; it comes up with the defaults, and leaves what is not a regular file alone.
// And start-up with a settings file named on the command line: read instead of def.pkf when it
// is a settings file, reported and left untouched when it is not.
#include "app/mainloop.h"
#include "core/appstate.h"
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
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
#endif

namespace {

#ifdef Q_OS_UNIX
bool makeNode(const QString &path, mode_t type, unsigned major, unsigned minor)
{
    return ::mknod(QFile::encodeName(path).constData(), type | 0600, makedev(major, minor)) == 0;
}

// While it lives, what the process writes to standard error goes to a file instead.
class StderrCapture
{
public:
    explicit StderrCapture(const QString &path)
        : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Puts standard error back and returns what was written meanwhile.
    QString text()
    {
        restore();
        return QString::fromLocal8Bit(readBytes(m_path));
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_path;
    int m_saved = -1;
};
#endif

} // namespace

class tst_StartupSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void oddSettingsFile_data();
    void oddSettingsFile();
    void namedSettingsFile();
    void unreadableNamedSettingsFile_data();
    void unreadableNamedSettingsFile();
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

    QTest::newRow("FIFO") << "FIFO" << u"名前付きパイプ (FIFO) です"_s;
    QTest::newRow("directory") << "directory" << u"ディレクトリです"_s;
    QTest::newRow("character device") << "character device" << u"キャラクタデバイスです"_s;
    QTest::newRow("zero device") << "zero device" << u"キャラクタデバイスです"_s;
    QTest::newRow("link to a FIFO elsewhere")
        << "link to a FIFO" << u"リンク先 %1 は名前付きパイプ (FIFO) です"_s;
    QTest::newRow("100 MB first line") << "100 MB first line" << QString();
}

void tst_StartupSettings::oddSettingsFile()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString defPkf = App::path(u"def.pkf"_s);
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
    m_Main1.Comm_Port = u"7"_s;
    m_Main1.Comm_Setting = u"1200,E,7,2"_s;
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
    QCOMPARE(m_Main1.Font_Name, u"MSｺﾞｼｯｸ"_s);
    QCOMPARE(m_Main1.Font_Size, defaults.Font_Size);
    QCOMPARE(m_Main1.Gmn_Color, defaults.Gmn_Color);
    QCOMPARE(m_Main1.Snd_Term, defaults.Snd_Term);

    if (reason.isEmpty()) {
        QCOMPARE(dialogs.shown.size(), 0);
        QCOMPARE(readBytes(defPkf), defaultSettingsFile);
    } else {
        // The defaults cannot be saved there; the save says so, and what is there stays.
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].title, u"p_SettingFileSave_sub"_s);
        QCOMPARE(dialogs.shown[0].text,
                 u"ﾌｧｲﾙ %1 を開けません（%2）。"_s.arg(defPkf, target.isEmpty() ? reason : reason.arg(target)));
        QCOMPARE(fileType(defPkf), before);
        QCOMPARE(fileType(target), targetBefore);
        QCOMPARE(QDir(App::folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{u"def.pkf"_s});
    }
#else
    QSKIP("FIFOs and device nodes are POSIX");
#endif
}

// A settings file named on the command line is read instead of def.pkf and becomes the
// current one; def.pkf is neither read nor written.
void tst_StartupSettings::namedSettingsFile()
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString named = home.filePath(u"lab.pkf"_s);
    const QByteArray lab = "4\r\n19200,E,7,2\r\n2\r\n1024\r\nDejaVu Sans Mono\r\n12\r\nT\r\nF\r\n"
                           "255\r\n65280\r\n16711680\r\n8421504\r\n2\r\n1\r\n";
    QFile f(named);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(lab) == lab.size());
    f.close();

    ScriptedDialogs dialogs;
    TitleScreen::setDisplayTime(10);
    p_Startup_sub(named);

    QVERIFY(f_Main1 && f_Main1->isVisible());
    QCOMPARE(dialogs.shown.size(), 0);
    QCOMPARE(m_Main1.Stng_FileName, named);
    QCOMPARE(m_Main1.Comm_Port, u"4"_s);
    QCOMPARE(m_Main1.Comm_Setting, u"19200,E,7,2"_s);
    QCOMPARE(m_Main1.Comm_HndShake, u"2"_s);
    QCOMPARE(m_Main1.SndSel_MaxLen, u"1024"_s);
    QCOMPARE(m_Main1.Font_Name, u"DejaVu Sans Mono"_s);
    QCOMPARE(m_Main1.Font_Size, int16_t(12));
    QCOMPARE(m_Main1.Font_Bold, true);
    QCOMPARE(m_Main1.Font_Italic, false);
    QCOMPARE(m_Main1.Gmn_Color, (decltype(m_Main1.Gmn_Color){255, 65280, 16711680, 8421504}));
    QCOMPARE(m_Main1.Snd_Term, int16_t(2));
    QCOMPARE(m_Main1.Rcv_Term, int16_t(1));
    QCOMPARE(readBytes(named), lab);
    QVERIFY(!QFileInfo::exists(App::path(u"def.pkf"_s)));
}

// A named file that is not a settings file: the operator is told which and why, start-up
// goes on with def.pkf (nothing of the named file stays in the settings), and the named file
// is left exactly as it was.
void tst_StartupSettings::unreadableNamedSettingsFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // %1: the named file
    QTest::addColumn<bool>("defPkfThere");

    QTest::newRow("missing") << "missing"
        << u"ﾌｧｲﾙ %1 を開けません（そのようなﾌｧｲﾙやディレクトリはありません）。"_s << true;
    QTest::newRow("directory") << "directory" << u"ﾌｧｲﾙ %1 を開けません（ディレクトリです）。"_s << true;
    QTest::newRow("FIFO") << "FIFO" << u"ﾌｧｲﾙ %1 を開けません（名前付きパイプ (FIFO) です）。"_s << true;
    QTest::newRow("device") << "device" << u"ﾌｧｲﾙ %1 を開けません（キャラクタデバイスです）。"_s << true;
    QTest::newRow("link loop") << "link loop"
        << u"ﾌｧｲﾙ %1 を開けません（シンボリックリンクの階層が多すぎます）。"_s << true;
    QTest::newRow("line far too long") << "long line"
        << u"ﾌｧｲﾙ %1 に 4096 ﾊﾞｲﾄを超える行があります。"_s << true;
    QTest::newRow("font size not a number") << "damaged"
        << u"ﾌｧｲﾙ %1 は設定ﾌｧｲﾙではありません（6 行目 Font_Size の「大きい」は -32768 から 32767 の整数ではありません）。"_s
        << true;
    QTest::newRow("three lines") << "short"
        << u"ﾌｧｲﾙ %1 は設定ﾌｧｲﾙではありません（3 行しかありません）。"_s << true;
    QTest::newRow("empty") << "empty" << u"ﾌｧｲﾙ %1 は設定ﾌｧｲﾙではありません（空のﾌｧｲﾙです）。"_s << true;
    QTest::newRow("damaged, no def.pkf either") << "damaged"
        << u"ﾌｧｲﾙ %1 は設定ﾌｧｲﾙではありません（6 行目 Font_Size の「大きい」は -32768 から 32767 の整数ではありません）。"_s
        << false;
}

void tst_StartupSettings::unreadableNamedSettingsFile()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(bool, defPkfThere);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString defPkf = App::path(u"def.pkf"_s);
    const bool special = kind == u"device"_s || kind == u"link loop"_s;
    const QString named = special ? notAFile(kind, home.path()) : home.filePath(u"named.pkf"_s);

    // def.pkf's own settings, none of them a default.
    const QByteArray defSettings = "2\r\n4800,O,8,1\r\n1\r\n100\r\nDef Font\r\n14\r\nF\r\nT\r\n"
                                   "1\r\n2\r\n3\r\n4\r\n1\r\n2\r\n";
    if (defPkfThere) {
        QFile f(defPkf);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(defSettings) == defSettings.size());
    }

    // The named file; its text lines (port 9, "Named Font") must not survive the failed load.
    QByteArray content;
    bool made = true;
    if (kind == u"directory"_s) {
        made = QDir().mkdir(named);
    } else if (kind == u"FIFO"_s) {
        made = ::mkfifo(QFile::encodeName(named).constData(), 0600) == 0;
    } else if (special) {
        made = !named.isEmpty();
    } else if (kind != u"missing"_s) {
        if (kind == u"long line"_s)
            content = "9\r\n" + QByteArray(64 * 1024, 'x') + "\r\n0\r\n";
        else if (kind == u"damaged"_s)
            content = "9\r\n1200,N,8,1\r\n3\r\n64\r\nNamed Font\r\n\x91\xe5\x82\xab\x82\xa2\r\nF\r\nF\r\n"
                      "0\r\n16777215\r\n0\r\n16777215\r\n0\r\n0\r\n";
        else if (kind == u"short"_s)
            content = "9\r\n1200,N,8,1\r\n3\r\n";
        QFile f(named);
        made = f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }
    if (!made)
        QSKIP("cannot make this kind of file here");
    const QString typeBefore = fileType(named);

    ScriptedDialogs dialogs;
    TitleScreen::setDisplayTime(10);
    StderrCapture stderrCapture(home.filePath(u"stderr.txt"_s));
    p_Startup_sub(named);
    const QString errorOutput = stderrCapture.text();

    QVERIFY(f_Main1 && f_Main1->isVisible());
    QVERIFY2(errorOutput.contains(u"pel-kora: "_s + reason.arg(named)), qPrintable(errorOutput));
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].title, u"Pel-Kora"_s);
    QCOMPARE(dialogs.shown[0].text, u"指定された設定ﾌｧｲﾙを読み込めません。\r%1\r%2 の設定で起動します。"_s
                                        .arg(reason.arg(named), defPkf));
    QCOMPARE(m_Main1.Stng_FileName, defPkf);

    const AppState defaults;
    QCOMPARE(m_Main1.Comm_Port, defPkfThere ? u"2"_s : defaults.Comm_Port);
    QCOMPARE(m_Main1.Comm_Setting, defPkfThere ? u"4800,O,8,1"_s : defaults.Comm_Setting);
    QCOMPARE(m_Main1.Font_Name, defPkfThere ? u"Def Font"_s : u"MSｺﾞｼｯｸ"_s);
    QCOMPARE(m_Main1.Font_Size, defPkfThere ? int16_t(14) : defaults.Font_Size);
    QCOMPARE(m_Main1.Rcv_Term, defPkfThere ? int16_t(2) : defaults.Rcv_Term);
    QCOMPARE(readBytes(defPkf), defPkfThere ? defSettings : defaultSettingsFile);

    QCOMPARE(fileType(named), typeBefore);
    if (kind == u"directory"_s)
        QVERIFY(QDir(named).isEmpty());
    else if (kind != u"missing"_s && kind != u"FIFO"_s && !special)
        QCOMPARE(readBytes(named), content);
#else
    QSKIP("FIFOs are POSIX");
#endif
}

QTEST_MAIN(tst_StartupSettings)
#include "tst_startupsettings.moc"
