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

using namespace Qt::StringLiterals;

// Checks p_FileExist_sub on several kinds of path, the text of overwriteQuestion, and
// p_OverWriteAsk_sub answered by scripted dialogs.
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
    // The empty kind becomes a null path rather than a name inside the temporary folder.
    QTest::newRow("empty path") << "" << false;
}

void tst_FileExist::fileExists()
{
    QFETCH(QString, kind);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    // Nothing is made for "missing", so that name is absent in the fresh folder.
    const QString path = kind.isEmpty() ? QString() : dir.filePath(kind);
    if (kind == u"file"_s || kind == u"empty"_s) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Opening for writing makes the file with zero bytes; an empty file must count as existing
        // too.
        if (kind == u"file"_s)
            f.write("abc\r\n");
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir(dir.path()).mkdir(kind));
    } else if (kind == u"fifo"_s) {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    // A FIFO with no writer would block a plain open; the check answers at once.
    QCOMPARE(p_FileExist_sub(path), expected);
}

void tst_FileExist::question_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sizeLine");
    QTest::newRow("empty file") << qint64(0) << u"    ﾌｧｲﾙｻｲｽﾞ      :   0  ﾊﾞｲﾄ"_s;
    QTest::newRow("over a thousand bytes: plain digits")
        << qint64(1234567) << u"    ﾌｧｲﾙｻｲｽﾞ      :   1234567  ﾊﾞｲﾄ"_s;
}

void tst_FileExist::question()
{
    QFETCH(qint64, size);
    QFETCH(QString, sizeLine);
    // A fixed local time keeps the last line predictable; its date part is left to generalDateTime
    // and only the time part is checked.
    const QDateTime modified(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString text = overwriteQuestion(u"/home/op/受信.txt"_s, size, modified);
    // Lines are separated by CR alone, which the check for no LF below holds.
    const QStringList lines = text.split(u'\r');
    QCOMPARE(lines, QStringList({u"同じ名前のﾌｧｲﾙが存在します。下記のﾌｧｲﾙに上書きしますか？"_s,
                                 QString(), u"    /home/op/受信.txt"_s, sizeLine,
                                 u"    最終更新日時  : "_s + generalDateTime(modified)}));
    QVERIFY(!text.contains(u'\n'));
    QVERIFY(generalDateTime(modified).endsWith(u" 05:06:07"_s));
}

void tst_FileExist::askAnswers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old.txt"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 1500 bytes, so the question must print the size without a thousands separator.
    f.write(QByteArray(1500, 'x'));
    f.close();

    ScriptedDialogs dialogs;
    // Answers are used in order: OK makes the first question return true, Cancel makes the second
    // return false.
    dialogs.answerMessage(Platform::MsgOk);
    dialogs.answerMessage(Platform::MsgCancel);
    QVERIFY(p_OverWriteAsk_sub(path, u"受信ﾌｧｲﾙの保存"_s));
    QVERIFY(!p_OverWriteAsk_sub(path, u"名前を付けて保存"_s));
    QCOMPARE(dialogs.shown.size(), 2);
    QCOMPARE(dialogs.shown[0].title, u"受信ﾌｧｲﾙの保存"_s);
    QCOMPARE(dialogs.shown[0].buttons, int(Platform::MsgOkCancel));
    QVERIFY(dialogs.shown[0].text.contains(u"   1500  ﾊﾞｲﾄ\r"_s));
    QCOMPARE(dialogs.shown[1].title, u"名前を付けて保存"_s);

    // The file went between the check and the question: the caller's error path.
    QVERIFY(QFile::remove(path));
    // Once the file is gone, asking throws Platform::Error instead of returning an answer.
    QVERIFY_THROWS_EXCEPTION(Platform::Error, p_OverWriteAsk_sub(path, u"受信ﾌｧｲﾙの保存"_s));
}

QTEST_GUILESS_MAIN(tst_FileExist)
#include "tst_fileexist.moc"
