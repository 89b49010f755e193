// The file-receive command driven as an operator would: "ﾌｧｲﾙ受信(&D)" is chosen, the main loop
// runs it, and the test plays the device on the pseudo-terminal while the command waits.
#include "appfixture.h"
#include "filesizelimit.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/richtextbox.h"
#include "platform/statusbar.h"
#include "platform/textfile.h"
#include "transfer/fileexist.h"
#include "windows/mainwindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace {

// The monitor line written once the operator has answered OK to the question. receiving() and the
// expected monitor texts below are built from these strings, so the tests match the command's
// output by joining them rather than retyping it.
const QString ReceivingLine = u"ﾌｧｲﾙ受信中  中止するには[F2]ｷｰを押して下さい"_s;
// Compared exactly with the first message box's text. The \r pairs inside it are the line breaks
// as the command passes them to the dialog.
const QString Question = u"    ﾌｧｲﾙの受信を行います。    \r\r     [OK]開始   [ｷｬﾝｾﾙ]ｷｬﾝｾﾙ"_s;
const QString Finished = u"\r\nﾌｧｲﾙ受信を終了しました。\r\n"_s;
const QString Stopped = u"\r\nﾌｧｲﾙ受信は中止されました。\r\n"_s;
const QString SaveCancelled = u"\r\nﾌｧｲﾙ保存はｷｬﾝｾﾙされました。\r\n"_s;
// Error reports are matched as ErrorLead, then a description, then ErrorTail. Tests check
// ErrorTail at the end of the monitor and find ErrorLead with lastIndexOf, so earlier output
// cannot match.
const QString ErrorLead = u"\r\n「ﾌｧｲﾙ受信」ｴﾗｰ  ： "_s;
const QString ErrorTail = u"\r\nﾌｧｲﾙ受信は中止されました。"_s;

// Returns a marker instead of an empty array when the file cannot be opened, so a comparison can
// tell a missing file from an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY returns from this helper only. If the open fails, the failure is recorded and the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty string once the monitor window pointer is null, as it is after closeDuringReceive
// closes the window, so checks made afterwards do not dereference it.
QString monitorText() { return f_cTxEd1 ? f_cTxEd1->Text1->Text() : QString(); }
// Panel 1 carries the link state, the receive progress and the error notes that these tests
// compare.
QString statusMessage() { return f_Main1->StatusBar1->Panels(1); }
// The file that a reception writes into before the save dialog. Tests read it whatever happened to
// the save.
QString tmpPath() { return App::path(u"rv0f.tmp"_s); }
// Both conditions are needed. The request flag stays 1 only while the command runs inside
// chooseReceive's pass, and the receiving line appears only after the OK. Together they keep
// scripted input away from the port until the reception has really started.
bool receiving() { return m_Main1.req_RevFile == 1 && monitorText().contains(ReceivingLine); }

// Plays the device while the receive runs: each step waits for its condition (and for the
// reception to have started), then acts. A guard stops the reception if a test would hang.
class DeviceScript : public QObject
{
public:
    // Polls every 5 ms. The 20 s guard raises the abort flag so that a stuck command returns, and
    // it marks the script so that done() reports false.
    explicit DeviceScript(AppFixture &app) : m_app(app)
    {
        // The lambda runs on this object's timer, so it only fires while an event loop runs, which
        // is inside the command's pass.
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(5);
        m_guard.setSingleShot(true);
        connect(&m_guard, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_Main1.flg_Abort = 1;
        });
        m_guard.start(20000);
    }

    // bytes is captured by value, so the caller's array may go away before the step runs. A failed
    // write ends only the lambda, and the failure is still recorded.
    void write(const QByteArray &bytes, std::function<bool()> when = {})
    {
        act([this, bytes] { QVERIFY(m_app.device.write(bytes)); }, std::move(when));
    }
    // Steps run strictly in the order they were queued. A step without a condition runs on the
    // first tick after reception starts.
    void act(std::function<void()> action, std::function<bool()> when = {})
    {
        m_steps.append({std::move(when), std::move(action)});
    }
    // Tests call this after chooseReceive returns. It is false if any step never ran or if the
    // guard had to abort.
    bool done() const { return m_steps.isEmpty() && !m_timedOut; }

private:
    struct Step
    {
        std::function<bool()> when;
        std::function<void()> action;
    };
    // Runs at most one step per tick, and the head step blocks those behind it until its condition
    // holds. Nothing runs before receiving() is true, so writes never reach the port while the
    // question is up.
    void tick()
    {
        if (m_steps.isEmpty() || !receiving())
            return;
        if (m_steps.first().when && !m_steps.first().when())
            return;
        // The step is taken off the list before it runs. If the action lets the event loop turn
        // and tick fires again, the same step cannot run twice.
        const Step step = m_steps.takeFirst();
        step.action();
    }

    // A reference, so the fixture must outlive the script. Each test declares the script after its
    // fixture, which ensures this.
    AppFixture &m_app;
    QTimer m_timer;
    QTimer m_guard;
    QList<Step> m_steps;
    bool m_timedOut = false;
};

// The scripted answers, plus an action run when a message box with a given title appears.
class HookedDialogs : public ScriptedDialogs
{
public:
    // Scripted answers are queued on this object, and tests read this object's shown list. The
    // destructor hands the dialog host back to the fixture's dialogs, so this object must be
    // destroyed before the fixture, as the declaration order in each test ensures.
    explicit HookedDialogs(ScriptedDialogs &previous) : m_previous(previous) {}
    ~HookedDialogs() override { Platform::setDialogHost(&m_previous); }

    // The hook runs for a message box whose title equals hookTitle. A save file dialog does not go
    // through messageBox, so a save-dialog title here matches only a message box with that title,
    // such as the overwrite question.
    QString hookTitle;
    std::function<void()> hook;

    int messageBox(const QString &text, int buttons, const QString &title) override
    {
        // std::exchange clears the hook before calling it, so it fires once, for the first
        // matching box, even if that title appears again. It runs before the scripted answer is
        // returned, so the hook's actions happen while the box is still "up".
        if (hook && title == hookTitle)
            std::exchange(hook, {})();
        return ScriptedDialogs::messageBox(text, buttons, title);
    }

private:
    ScriptedDialogs &m_previous;
};

// The terminator code is set before the link opens. Code 0 means CR LF, and every other code means
// CR, as tst_receiverules checks.
bool openWith(AppFixture &app, int rcvTerm)
{
    m_Main1.Rcv_Term = int16_t(rcvTerm);
    return app.openLink();
}

// Chooses "ﾌｧｲﾙ受信(&D)" and runs the pass of the main loop that services it.
void chooseReceive(AppFixture &app)
{
    // The menu only raises the request flag. The command itself runs in the next pass.
    f_Main1->mnu_RevFile->trigger();
    QCOMPARE(int(m_Main1.req_RevFile), 1);
    // The whole reception, with its dialogs and the save, happens inside this one pass while
    // DeviceScript's timer feeds the port. The flag being back at 0 shows that the command
    // finished within the pass.
    app.pass();
    QCOMPARE(int(m_Main1.req_RevFile), 0);
}

} // namespace

class tst_ReceiveFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void receive_data();
    void receive();
    void subAloneInItsRead();
    void f2WithPendingLine();
    void charactersAfterSubShownLater();
    void inputBeforeOkDiscarded();
    void cancelAtQuestion();
    void unusableTemporaryFile();
    void overwrite_data();
    void overwrite();
    void closeDuringReceive_data();
    void closeDuringReceive();
    void failedCopyKeepsOldFile_data();
    void failedCopyKeepsOldFile();
    void fullDiskSaidInStatusLine();
    void lostDeviceLeavesEverythingInTemporaryFile();
};

// Each row sends its whole input in one write, ending with SUB. "file" is expected both in the
// temporary file and in the saved copy. For example, the "A CR LF as A CR" row uses code 1: the CR
// ends the line as "A\r\n", and the LF that follows is dropped.
void tst_ReceiveFile::receive_data()
{
    QTest::addColumn<int>("rcvTerm");
    QTest::addColumn<QByteArray>("input");      // sent in one write, SUB at the end
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");         // what the monitor shows before "[EOF]"

    QTest::newRow("CR: A CR B CR") << 1 << QByteArray("A\rB\r\x1a") << QByteArray("A\r\nB\r\n") << "A\r\nB\r\n";
    QTest::newRow("CR: A CR LF as A CR") << 1 << QByteArray("A\r\n\x1a") << QByteArray("A\r\n") << "A\r\n";
    // With code 0, lines keep their own ends in the file, but the monitor still shows each line
    // ending in CR LF.
    QTest::newRow("CR LF: lines kept exactly") << 0 << QByteArray("A\r\nB\n\x1a") << QByteArray("A\r\nB\n") << "A\r\nB\r\n";
    QTest::newRow("CR LF: CRs without LF kept at SUB") << 0 << QByteArray("A\rB\r\x1a") << QByteArray("A\rB\r") << "A\r\nB\r\n";
    QTest::newRow("last line without line end survives")
        << 1 << QByteArray("first\rlast\x1a") << QByteArray("first\r\nlast") << "first\r\nlast";
    QTest::newRow("Japanese text") << 1 << QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\n\xb6\xc5\r\x1a")
                                   << QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\n\xb6\xc5\r\n")
                                   << u"日本語\r\nｶﾅ\r\n"_s;
    // Invalid bytes, a lead byte before CR, duplicates of other pairs: all come back as they were.
    const QByteArray odd("\x80\xa0\xfd\xfe\xff\x81\r\n\x87\x90\xed\x40\xfa\x5c\x82\xa0\n\x81");
    // A null "shown" value skips the monitor comparison in receive(). These bytes must only come
    // back unchanged in the file.
    QTest::newRow("bytes that are not valid CP932, byte-exact")
        << 0 << (odd + "\x1a") << odd << QString();
}

void tst_ReceiveFile::receive()
{
    QFETCH(int, rcvTerm);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);

    AppFixture app;
    QVERIFY(openWith(app, rcvTerm));
    // Stale content from an earlier reception must be replaced, not appended to, for the
    // comparisons below to hold.
    writeFile(tmpPath(), "left from the last reception");
    QTemporaryDir out;
    const QString saved = out.filePath(u"received.txt"_s);
    app.dialogs.answerMessage(Platform::MsgOk);   // start
    app.dialogs.answerMessage(Platform::MsgOk);   // EOF received
    app.dialogs.answerFile(saved);

    // The script is queued before chooseReceive. Its timer starts acting only once the reception
    // line appears.
    DeviceScript device(app);
    device.write(input);
    chooseReceive(app);
    QVERIFY(device.done());

    QCOMPARE(readAll(tmpPath()), file);
    QCOMPARE(readAll(saved), file);
    const QString text = monitorText();
    if (!shown.isNull())
        QVERIFY2(text.contains(ReceivingLine + u"\r\n"_s + shown + u"[EOF]\r\n"_s + Finished), qPrintable(text));
    QVERIFY(text.endsWith(Finished));
    // The caret is left at the end of the monitor text.
    QCOMPARE(f_cTxEd1->Text1->SelStart(), f_cTxEd1->Text1->Length());

    // Three dialogs are expected: the start question, the EOF notice, and the save file dialog.
    QCOMPARE(app.dialogs.shown.size(), 3);
    QCOMPARE(app.dialogs.shown[0].title, u"ﾌｧｲﾙ受信"_s);
    QCOMPARE(app.dialogs.shown[0].text, Question);
    QCOMPARE(app.dialogs.shown[0].buttons, int(Platform::MsgOkCancel));
    QCOMPARE(app.dialogs.shown[1].title, u"ﾌｧｲﾙの受信終了"_s);
    QCOMPARE(app.dialogs.shown[1].text, u"EOFを受信しました。ﾌｧｲﾙの受信を終了します。"_s);
    QCOMPARE(app.dialogs.shown[1].buttons, int(Platform::MsgOkOnly));
    QCOMPARE(app.dialogs.shown[2].kind, ShownDialog::Save);
    QCOMPARE(app.dialogs.shown[2].title, u"受信ﾌｧｲﾙの保存"_s);
    // The save dialog's text is the proposed file path in the application folder.
    QCOMPARE(app.dialogs.shown[2].text, App::path(u"新規.txt"_s));
    QCOMPARE(app.dialogs.shown[2].filter,
             u"テキスト形式ファイル(*.txt)|*.txt|HEXファイル(*.hex)|*.hex|すべてのファイル|*.*"_s);
    // The progress is gone: the status line shows the link again.
    QCOMPARE(statusMessage(), u"通信接続中"_s);
}

// The SUB is sent only after the monitor shows line A. It therefore arrives in a read of its own,
// and it must still end the file. The save is cancelled, so only the temporary file holds the
// data.
void tst_ReceiveFile::subAloneInItsRead()
{
    AppFixture app;
    QVERIFY(openWith(app, 1));
    app.dialogs.answerMessage(Platform::MsgOk);
    app.dialogs.answerMessage(Platform::MsgOk);
    app.dialogs.cancelNext();

    DeviceScript device(app);
    device.write("A\r");
    device.write("\x1a", [] { return monitorText().endsWith(ReceivingLine + u"\r\nA\r\n"_s); });
    chooseReceive(app);
    QVERIFY(device.done());

    QCOMPARE(readAll(tmpPath()), QByteArray("A\r\n"));
    QVERIFY(monitorText().endsWith(u"\r\nA\r\n[EOF]\r\n"_s + Finished + SaveCancelled));
}

// F2 is pressed once the status line reads 5 bytes and 1 line, which is the "x\rabc" already
// taken. The pending "abc" is then written with a line end, but the monitor shows only the
// completed line "x".
void tst_ReceiveFile::f2WithPendingLine()
{
    AppFixture app;
    QVERIFY(openWith(app, 1));
    QTemporaryDir out;
    const QString saved = out.filePath(u"stopped.txt"_s);
    HookedDialogs dialogs(app.dialogs);
    dialogs.answerMessage(Platform::MsgOk);
    dialogs.answerMessage(Platform::MsgOk);   // save what arrived
    dialogs.answerFile(saved);
    // The status line while the abort is reported (the menus refresh it once the command ends).
    QString statusAtAbort;
    // This captures the status line while the abort box is up, before the menus refresh it after
    // the command ends.
    dialogs.hookTitle = u"ﾌｧｲﾙの受信中止"_s;
    dialogs.hook = [&statusAtAbort] { statusAtAbort = statusMessage(); };

    DeviceScript device(app);
    device.write("x\rabc");
    // The progress shows what arrived; then the operator presses F2.
    device.act([] { QTest::keyClick(f_cTxEd1->Text1, Qt::Key_F2); },
               [] { return statusMessage() == u"ﾌｧｲﾙ受信中  5 ﾊﾞｲﾄ  1 行"_s; });
    chooseReceive(app);
    QVERIFY(device.done());

    QCOMPARE(readAll(tmpPath()), QByteArray("x\r\nabc\r\n"));
    QCOMPARE(readAll(saved), QByteArray("x\r\nabc\r\n"));
    QVERIFY(monitorText().endsWith(ReceivingLine + u"\r\nx\r\n"_s + Stopped));
    QCOMPARE(statusAtAbort, u"ﾌｧｲﾙ受信は中止されました"_s);
    QCOMPARE(dialogs.shown.size(), 3);
    QCOMPARE(dialogs.shown[1].title, u"ﾌｧｲﾙの受信中止"_s);
    QCOMPARE(dialogs.shown[1].text, u"ﾌｧｲﾙの受信は中止されました。受信した内容を保存しますか？"_s);
    QCOMPARE(dialogs.shown[1].buttons, int(Platform::MsgOkCancel));
    // Stopping with F2 leaves the link open.
    QCOMPARE(int(m_Main1.flg_CommOpen), 1);
}

// The reception stops at SUB, so the bytes after it are not written to the file. They reach the
// monitor only after the command ends, after the save-cancelled line, as ordinary received text.
void tst_ReceiveFile::charactersAfterSubShownLater()
{
    AppFixture app;
    QVERIFY(openWith(app, 1));
    app.dialogs.answerMessage(Platform::MsgOk);
    app.dialogs.answerMessage(Platform::MsgOk);
    app.dialogs.cancelNext();   // the save dialog

    DeviceScript device(app);
    device.write("A\r\x1aXY\x8c\xea\r");
    chooseReceive(app);
    QVERIFY(device.done());

    QCOMPARE(readAll(tmpPath()), QByteArray("A\r\n"));
    // The receive step shows the rest, like text that arrived later.
    QVERIFY(app.runUntil([] { return monitorText().endsWith(SaveCancelled + u"XY語\r\n"_s); }));
    QVERIFY(monitorText().contains(u"\r\nA\r\n[EOF]\r\n"_s + Finished));
}

// Text that arrives while the question is up must not end up in the file or on the monitor. The
// hook writes "read\r" and waits until the port has taken it. It then writes "unread\r" and
// sleeps, so that this text is still waiting in the driver when OK is returned.
void tst_ReceiveFile::inputBeforeOkDiscarded()
{
    AppFixture app;
    QVERIFY(openWith(app, 1));
    HookedDialogs dialogs(app.dialogs);
    dialogs.answerMessage(Platform::MsgOk);
    dialogs.answerMessage(Platform::MsgOk);
    dialogs.cancelNext();
    // While the question is up, text arrives: some already read by the port, some still
    // waiting in the driver.
    dialogs.hookTitle = u"ﾌｧｲﾙ受信"_s;
    dialogs.hook = [&app] {
        QVERIFY(app.device.write("read\r"));
        QTRY_VERIFY(f_Main1->MSComm1.InBufferCount() > 0);
        QVERIFY(app.device.write("unread\r"));
        QThread::msleep(50);
    };

    DeviceScript device(app);
    device.write("good\r\x1a");
    chooseReceive(app);
    QVERIFY(device.done());

    QCOMPARE(readAll(tmpPath()), QByteArray("good\r\n"));
    // The later passes give any leftover input the chance to appear. The check for "read" also
    // covers "unread".
    app.pass(3);
    QVERIFY(!monitorText().contains(u"read"_s));
}

// Cancel at the question changes nothing: the temporary file keeps its old content, the monitor
// text is unchanged, and only one dialog was shown.
void tst_ReceiveFile::cancelAtQuestion()
{
    AppFixture app;
    QVERIFY(openWith(app, 1));
    writeFile(tmpPath(), "kept");
    const QString before = monitorText();
    app.dialogs.answerMessage(Platform::MsgCancel);
    chooseReceive(app);
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(readAll(tmpPath()), QByteArray("kept"));
    QCOMPARE(monitorText(), before);
}

// A FIFO sits where the temporary file should be. The command reports an error whose description
// names the path kind, shows no reception line, asks nothing more, and leaves the FIFO in place
// rather than making a regular file there.
void tst_ReceiveFile::unusableTemporaryFile()
{
    AppFixture app;
    QVERIFY(openWith(app, 1));
    QFile::remove(tmpPath());
    QCOMPARE(mkfifo(QFile::encodeName(tmpPath()).constData(), 0600), 0);
    app.dialogs.answerMessage(Platform::MsgOk);
    chooseReceive(app);   // returns at once: the FIFO is neither opened for writing nor waited on

    const QString text = monitorText();
    QVERIFY2(text.endsWith(ErrorTail), qPrintable(text));
    QVERIFY(text.contains(ErrorLead + u"ﾌｧｲﾙ "_s));
    QVERIFY(text.contains(u"FIFO"_s));   // the description says what the path is
    QVERIFY(!text.contains(ReceivingLine));
    QCOMPARE(app.dialogs.shown.size(), 1);
    QVERIFY(QFileInfo(tmpPath()).isFile() == false);
}

void tst_ReceiveFile::overwrite_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("OK replaces the file") << int(Platform::MsgOk);
    QTest::newRow("Cancel keeps it, no message") << int(Platform::MsgCancel);
}

// An existing target of 1500 bytes brings a fourth dialog, the overwrite question. Its expected
// text is built from the old size and date before the reception runs. OK replaces the file, and
// Cancel keeps the old bytes without any message. Either way the monitor ends with the finished
// line.
void tst_ReceiveFile::overwrite()
{
    QFETCH(int, answer);
    AppFixture app;
    QVERIFY(openWith(app, 1));
    QTemporaryDir out;
    const QString saved = out.filePath(u"old.txt"_s);
    const QByteArray old(1500, 'o');
    writeFile(saved, old);
    const QString expectedQuestion = overwriteQuestion(saved, old.size(), Platform::TextFile::FileDateTime(saved));
    app.dialogs.answerMessage(Platform::MsgOk);
    app.dialogs.answerMessage(Platform::MsgOk);
    app.dialogs.answerFile(saved);
    app.dialogs.answerMessage(answer);

    DeviceScript device(app);
    device.write("new\r\x1a");
    chooseReceive(app);
    QVERIFY(device.done());

    QCOMPARE(app.dialogs.shown.size(), 4);
    QCOMPARE(app.dialogs.shown[3].title, u"受信ﾌｧｲﾙの保存"_s);
    QCOMPARE(app.dialogs.shown[3].text, expectedQuestion);
    QCOMPARE(app.dialogs.shown[3].buttons, int(Platform::MsgOkCancel));
    QCOMPARE(readAll(saved), answer == Platform::MsgOk ? QByteArray("new\r\n") : old);
    QVERIFY(monitorText().endsWith(Finished));
}

void tst_ReceiveFile::closeDuringReceive_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("the monitor's close box") << true;
    QTest::newRow("閉じる(&C)") << false;
}

// Both the close box and the menu item stop the reception once "line" is shown. The pending "part"
// is written to the temporary file with a line end. Declining the save leaves two dialogs, and the
// link and the monitor window close in a later pass.
void tst_ReceiveFile::closeDuringReceive()
{
    QFETCH(bool, closeBox);
    AppFixture app;
    QVERIFY(openWith(app, 1));
    app.dialogs.answerMessage(Platform::MsgOk);
    app.dialogs.answerMessage(Platform::MsgCancel);   // do not save

    DeviceScript device(app);
    device.write("line\rpart");
    device.act([closeBox] {
        if (closeBox)
            f_cTxEd1->subWindow()->close();
        else
            f_Main1->mnu_CommEnd->trigger();
    }, [] { return monitorText().endsWith(u"\r\nline\r\n"_s); });
    chooseReceive(app);
    QVERIFY(device.done());

    QCOMPARE(readAll(tmpPath()), QByteArray("line\r\npart\r\n"));
    QVERIFY(monitorText().endsWith(Stopped));
    QCOMPARE(app.dialogs.shown.size(), 2);
    QCOMPARE(app.dialogs.shown[1].title, u"ﾌｧｲﾙの受信中止"_s);
    QCOMPARE(app.dialogs.shown[1].text, u"ﾌｧｲﾙの受信は中止されました。通信モニター画面を閉じます。\r"
                                                          u"受信した内容を保存しますか？"_s);
    // The link closes next.
    QVERIFY(app.runUntil([] { return m_Main1.flg_CommOpen == 0; }));
    QVERIFY(f_cTxEd1 == nullptr);
}

void tst_ReceiveFile::failedCopyKeepsOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("the copy fails part-way") << "limit";
    QTest::newRow("the name is a folder") << "folder";
    QTest::newRow("a path through a regular file") << "through";
}

// The save copy fails in three ways: the file size limit cuts it off part-way, the name is a
// folder, or the path goes through a regular file. In each case the old file keeps its bytes, an
// error with a description follows the finished line, and no partial copy is left, hidden files
// included.
void tst_ReceiveFile::failedCopyKeepsOldFile()
{
    QFETCH(QString, kind);
    AppFixture app;
    QVERIFY(openWith(app, 1));
    QTemporaryDir out;
    const QString old = out.filePath(u"old.txt"_s);
    writeFile(old, "OLD\r\n");
    QString saved = old;
    if (kind == u"folder"_s) {
        saved = out.filePath(u"folder"_s);
        QVERIFY(QDir(out.path()).mkdir(u"folder"_s));
    } else if (kind == u"through"_s) {
        saved = old + u"/inside.txt"_s;
    }

    HookedDialogs dialogs(app.dialogs);
    dialogs.answerMessage(Platform::MsgOk);
    dialogs.answerMessage(Platform::MsgOk);
    dialogs.answerFile(saved);
    dialogs.answerMessage(Platform::MsgOk);   // replace, when asked
    std::optional<FileSizeLimit> limit;
    if (kind == u"limit"_s) {
        dialogs.hookTitle = u"受信ﾌｧｲﾙの保存"_s;
        // The hook fires at the overwrite question, so the limit applies to the copy but not to
        // the reception into the temporary file.
        dialogs.hook = [&limit] { limit.emplace(1000); };
    }

    // Each line is 37 bytes, CR included, so the input is 3700 bytes, well past the 1000-byte
    // limit. In the temporary file each CR becomes CR LF: 3700 + 100 = 3800 bytes.
    QByteArray input;
    for (int i = 0; i < 100; ++i)
        input += "a line of received text, long enough\r";
    DeviceScript device(app);
    device.write(input + "\x1a");
    chooseReceive(app);
    // active() is read before reset, so the check below sees the state the copy ran under.
    const bool limited = limit && limit->active();
    limit.reset();
    QVERIFY(device.done());
    if (kind == u"limit"_s)
        QVERIFY(limited);

    QCOMPARE(Platform::TextFile::FileLen(tmpPath()), qint64(input.size() + 100));   // CR became CR LF
    const QString text = monitorText();
    QVERIFY2(text.endsWith(ErrorTail), qPrintable(text.right(200)));
    const qsizetype lead = text.lastIndexOf(ErrorLead);
    QVERIFY(lead > text.lastIndexOf(Finished));
    QVERIFY(!text.mid(lead + ErrorLead.size()).startsWith(u'\r'));   // a description follows
    QCOMPARE(readAll(old), QByteArray("OLD\r\n"));
    if (kind == u"folder"_s)
        QVERIFY(QFileInfo(saved).isDir());
    // No temporary file is left behind.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.txt"_s});
}

// The limit starts at the question, once reception has begun. 1000 lines of 37 bytes, 37000 bytes,
// pass the file's own buffer, so a write to the temporary file fails. The error names that file
// and omits the "received data is in" note, because that file itself failed.
void tst_ReceiveFile::fullDiskSaidInStatusLine()
{
    AppFixture app;
    QVERIFY(openWith(app, 1));
    HookedDialogs dialogs(app.dialogs);
    dialogs.answerMessage(Platform::MsgOk);
    // The disk fills up once the reception has started: no file may grow past 1000 bytes.
    std::optional<FileSizeLimit> limit;
    dialogs.hookTitle = u"ﾌｧｲﾙ受信"_s;
    dialogs.hook = [&limit] { limit.emplace(1000); };

    QByteArray lines;
    for (int i = 0; i < 1000; ++i)
        lines += "a line of received text, long enough\r";   // past the file's own buffer
    DeviceScript device(app);
    device.write(lines);
    chooseReceive(app);
    const bool limited = limit && limit->active();
    limit.reset();
    QVERIFY(device.done());
    QVERIFY(limited);

    const QString text = monitorText();
    QVERIFY2(text.endsWith(ErrorTail), qPrintable(text.right(300)));
    QVERIFY(text.contains(ErrorLead + u"ﾌｧｲﾙ "_s + tmpPath()));
    QVERIFY(!text.contains(u"受信したﾃﾞｰﾀは"_s));   // the file itself failed
    QCOMPARE(dialogs.shown.size(), 1);

    // The stream goes on and pushes the monitor's error line up; the status line keeps it.
    const QString note = statusMessage();
    QVERIFY2(note.startsWith(u"「ﾌｧｲﾙ受信」ｴﾗｰ  ： ﾌｧｲﾙ "_s + tmpPath()), qPrintable(note));
    // The link is still in chat mode. New text pushes the monitor's error line up, but status
    // panel 1 keeps the note until the next command, here a question answered with Cancel.
    QVERIFY(app.device.write(QByteArray(2000, 'x') + "\rthe stream goes on\r"));
    QVERIFY(app.runUntil([] { return monitorText().endsWith(u"the stream goes on\r\n"_s); }));
    QCOMPARE(statusMessage(), note);
    QCOMPARE(f_Main1->StatusBar1->Panels(3), u"ﾁｬｯﾄﾓｰﾄﾞ"_s);

    // Until the next command.
    dialogs.answerMessage(Platform::MsgCancel);
    chooseReceive(app);
    QCOMPARE(statusMessage(), u"通信接続中"_s);
}

// The device closes after all 11 bytes and 2 lines have been taken from the port. The temporary
// file keeps the unfinished "par" without a line end. The error describes the port by its slave
// path and tells where the data is kept, both on the monitor and in the status line.
void tst_ReceiveFile::lostDeviceLeavesEverythingInTemporaryFile()
{
    AppFixture app;
    QVERIFY(openWith(app, 1));
    app.dialogs.answerMessage(Platform::MsgOk);

    DeviceScript device(app);
    device.write("one\rtwo\rpar");
    // Once all of it has been taken from the port, the device goes away.
    device.act([&app] { app.device.closeMaster(); },
               [] { return statusMessage() == u"ﾌｧｲﾙ受信中  11 ﾊﾞｲﾄ  2 行"_s; });
    chooseReceive(app);
    QVERIFY(device.done());

    // Everything received is in the temporary file, the unfinished line as it came.
    QCOMPARE(readAll(tmpPath()), QByteArray("one\r\ntwo\r\npar"));
    const QString kept = u"受信したﾃﾞｰﾀは %1 にあります。"_s.arg(tmpPath());
    const QString text = monitorText();
    QVERIFY2(text.endsWith(u"\r\n"_s + kept + ErrorTail), qPrintable(text));
    const qsizetype lead = text.lastIndexOf(ErrorLead);
    QVERIFY(lead > text.lastIndexOf(u"two\r\n"_s));
    QVERIFY(text.mid(lead).contains(app.device.slavePath()));   // the port's description
    const QString note = statusMessage();
    QVERIFY2(note.startsWith(u"「ﾌｧｲﾙ受信」ｴﾗｰ  ： "_s) && note.endsWith(u" "_s + kept), qPrintable(note));

    // The loss is told once, there: no message box follows, and the program waits for the device.
    app.pass(3);
    QCOMPARE(app.dialogs.shown.size(), 1);
    QVERIFY(app.link.watching());
    QCOMPARE(statusMessage(), note);
}

QTEST_MAIN(tst_ReceiveFile)
#include "tst_receivefile.moc"
