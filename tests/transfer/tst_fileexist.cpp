// The file-exists check and the overwrite question.
#include "scripteddialogs.h"

#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "transfer/fileexist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class tst_FileExist : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileExists_data();
    void fileExists();
    void question_data();
    void question();
    void askAnswers();
};

void tst_FileExist::fileExists_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("expected");
    QTest::newRow("regular file") << "file" << true;
    QTest::newRow("empty file") << "empty" << true;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("empty path") << "" << false;
}

void tst_FileExist::fileExists()
{
    QFETCH(QString, kind);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    const QString path = kind.isEmpty() ? QString() : dir.filePath(kind);
    if (kind == QLatin1String("file") || kind == QLatin1String("empty")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("file"))
            f.write("abc\r\n");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(kind));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // A FIFO with no writer would block a plain open; the check answers at once.
    QCOMPARE(p_FileExist_sub(path), expected);
}

void tst_FileExist::question_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sizeLine");
    QTest::newRow("empty file") << qint64(0) << QString::fromUtf8("    ﾌｧｲﾙｻｲｽﾞ      :   0  ﾊﾞｲﾄ");
    QTest::newRow("over a thousand bytes: plain digits")
        << qint64(1234567) << QString::fromUtf8("    ﾌｧｲﾙｻｲｽﾞ      :   1234567  ﾊﾞｲﾄ");
}

void tst_FileExist::question()
{
    QFETCH(qint64, size);
    QFETCH(QString, sizeLine);
    const QDateTime modified(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString text = overwriteQuestion(QStringLiteral("/home/op/受信.txt"), size, modified);
    const QStringList lines = text.split(u'\r');
    QCOMPARE(lines, QStringList({QString::fromUtf8("同じ名前のﾌｧｲﾙが存在します。下記のﾌｧｲﾙに上書きしますか？"),
                                 QString(), QStringLiteral("    /home/op/受信.txt"), sizeLine,
                                 QString::fromUtf8("    最終更新日時  : ") + generalDateTime(modified)}));
    QVERIFY(!text.contains(u'\n'));
    QVERIFY(generalDateTime(modified).endsWith(QStringLiteral(" 05:06:07")));
}

void tst_FileExist::askAnswers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1500, 'x'));
    f.close();

    ScriptedDialogs dialogs;
    dialogs.answerMessage(Platform::MsgOk);
    dialogs.answerMessage(Platform::MsgCancel);
    QVERIFY(p_OverWriteAsk_sub(path, QString::fromUtf8("受信ﾌｧｲﾙの保存")));
    QVERIFY(!p_OverWriteAsk_sub(path, QString::fromUtf8("名前を付けて保存")));
    QCOMPARE(dialogs.shown.size(), 2);
    QCOMPARE(dialogs.shown[0].title, QString::fromUtf8("受信ﾌｧｲﾙの保存"));
    QCOMPARE(dialogs.shown[0].buttons, int(Platform::MsgOkCancel));
    QVERIFY(dialogs.shown[0].text.contains(QString::fromUtf8("   1500  ﾊﾞｲﾄ\r")));
    QCOMPARE(dialogs.shown[1].title, QString::fromUtf8("名前を付けて保存"));

    // The file went between the check and the question: the caller's error path.
    QVERIFY(QFile::remove(path));
    QVERIFY_THROWS_EXCEPTION(Platform::Error, p_OverWriteAsk_sub(path, QString::fromUtf8("受信ﾌｧｲﾙの保存")));
}

QTEST_GUILESS_MAIN(tst_FileExist)
#include "tst_fileexist.moc"
