// The receive translation and the send terminator rule, then the terminal over a pseudo-terminal
// that the test plays the device on: typed keys and chat lines on the line, received text in
// the monitor.
#include "core/terminal.h"

#include "appfixture.h"
#include "uitesthelpers.h"
#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/combobox.h"
#include "platform/cp932codec.h"
#include "platform/statusbar.h"
#include "serial/menustate.h"
#include "windows/mainwindow.h"

#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The whole text of the monitor's received-text control, echoes included.
QString monitorText()
{
    return f_cTxEd1->Text1->Text();
}

void typeKeys(QWidget *w, const QList<int> &keys)
{
    // Casts each int to Qt::Key and clicks it on the given widget, one key at a time.
    for (int key : keys)
        QTest::keyClick(w, Qt::Key(key));
}

} // namespace

class tst_Terminal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void receiveTranslation_data();
    void receiveTranslation();
    void sendTerminator_data();
    void sendTerminator();

    void chatLine_data();
    void chatLine();
    void emptyChatLine();
    void chatLinesTypedInOneBurst();
    void receivedText_data();
    void receivedText();
    void splitDoubleByteCharacter();
    void directSendKeys();
    void inputMethodCommitThenEnter();
    void inputMethodLine_data();
    void inputMethodLine();
    void heldInputMethodTextEnds_data();
    void heldInputMethodTextEnds();
    void keysWhileStreamingAllGoOut();
    void closeWhileStreaming();
    void streamPastMonitorLimit_data();
    void streamPastMonitorLimit();
};

// p_RcvTranslate is the default translation: CR alone breaks, a lone LF is dropped, and SUB shows
// as [EOF] with a break.
void tst_Terminal::receiveTranslation_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR LF is one break") << "abc\r\ndef" << "abc\r\ndef";
    QTest::newRow("lone LF dropped") << "abc\ndef" << "abcdef";
    QTest::newRow("lone CR is a break") << "abc\rdef" << "abc\r\ndef";
    QTest::newRow("SUB shows [EOF]") << u"\x1a"_s << "[EOF]\r\n";
    QTest::newRow("SUB then text") << u"end\x1amore"_s << "end[EOF]\r\nmore";
    QTest::newRow("LF CR") << "a\n\rb" << "a\r\nb";
    QTest::newRow("Japanese") << u"日本語ｶﾅ\r\n"_s << u"日本語ｶﾅ\r\n"_s;
    // A placeholder character for an undecodable byte passes through unchanged.
    QTest::newRow("placeholder bytes pass") << QString(QChar(0xF7FF)) + u"\r"_s << QString(QChar(0xF7FF)) + u"\r\n"_s;
    QTest::newRow("empty") << "" << "";
}

void tst_Terminal::receiveTranslation()
{
    QFETCH(QString, received);
    QFETCH(QString, shown);
    QCOMPARE(p_RcvTranslate(received), shown);
}

// Terminator rule: with sndTerm 0, an LF is added only when the text's first CR is its last
// character; a text with an earlier CR, a single key, or any text under sndTerm 1 goes out
// unchanged.
void tst_Terminal::sendTerminator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sndTerm");
    QTest::addColumn<QString>("sent");
    QTest::newRow("line, CR LF") << "AT\r" << 0 << "AT\r\n";
    QTest::newRow("line, CR") << "AT\r" << 1 << "AT\r";
    QTest::newRow("first CR not last") << "A\rB\r" << 0 << "A\rB\r";
    QTest::newRow("first CR not last, CR") << "A\rB\r" << 1 << "A\rB\r";
    QTest::newRow("empty chat line") << "\r" << 0 << "\r\n";
    QTest::newRow("empty chat line, CR") << "\r" << 1 << "\r";
    QTest::newRow("single key") << "a" << 0 << "a";
    QTest::newRow("backspace") << "\b" << 0 << "\b";
}

void tst_Terminal::sendTerminator()
{
    QFETCH(QString, text);
    QFETCH(int, sndTerm);
    QFETCH(QString, sent);
    QCOMPARE(p_SndTerminate(text, sndTerm), sent);
}

void tst_Terminal::chatLine_data()
{
    QTest::addColumn<int>("sndTerm");
    QTest::addColumn<QByteArray>("onLine");
    QTest::newRow("CR LF") << 0 << QByteArray("AT\r\n");
    QTest::newRow("CR") << 1 << QByteArray("AT\r");
}

void tst_Terminal::chatLine()
{
    QFETCH(int, sndTerm);
    QFETCH(QByteArray, onLine);
    AppFixture app;
    // Set before the link opens, so the terminator is in force for this link.
    m_Main1.Snd_Term = int16_t(sndTerm);
    QVERIFY(app.openLink());
    QTest::keyClicks(f_cTxEd1->Combo1, u"AT"_s);
    QTest::keyClick(f_cTxEd1->Combo1, Qt::Key_Return);
    app.pass();
    // readUntil waits for exactly the expected bytes, and readFor(50) then makes sure nothing
    // extra followed.
    QCOMPARE(app.device.readUntil(onLine.size()), onLine);
    QCOMPARE(app.device.readFor(50), QByteArray());
    // Whatever terminator goes on the line, the monitor's echo always ends the line with CR LF.
    QCOMPARE(monitorText(), u"AT\r\n"_s);
    QCOMPARE(f_cTxEd1->Combo1->Text(), QString());
    // A sent line clears the box and goes into its history list.
    QCOMPARE(f_cTxEd1->Combo1->List(0), u"AT"_s);
    QVERIFY(m_Main1.Snd_Data.isEmpty());
}

void tst_Terminal::emptyChatLine()
{
    AppFixture app;
    QVERIFY(app.openLink());
    QTest::keyClick(f_cTxEd1->Combo1, Qt::Key_Return);
    app.pass();
    // An empty Enter still sends a line end, and an empty entry is added to the history.
    QCOMPARE(app.device.readUntil(2), QByteArray("\r\n"));
    QCOMPARE(monitorText(), u"\r\n"_s);
    QCOMPARE(f_cTxEd1->Combo1->ListCount(), 1);
    QCOMPARE(f_cTxEd1->Combo1->List(0), QString());
}

void tst_Terminal::chatLinesTypedInOneBurst()
{
    AppFixture app;
    QVERIFY(app.openLink());
    Platform::ComboBox *box = f_cTxEd1->Combo1;
    // Two lines and the start of a third, all before the loop's next pass.
    QTest::keyClicks(box, u"one"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->Text(), QString());
    QTest::keyClicks(box, u"two"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, u"th"_s);
    app.pass();
    QCOMPARE(app.device.readUntil(10), QByteArray("one\r\ntwo\r\n"));
    QCOMPARE(app.device.readFor(50), QByteArray());
    QCOMPARE(monitorText(), u"one\r\ntwo\r\n"_s);
    QCOMPARE(box->ListCount(), 2);
    // The history lists the newest line first.
    QCOMPARE(box->List(0), u"two"_s);
    QCOMPARE(box->List(1), u"one"_s);
    // What was typed after the last Enter stays for the operator to finish.
    QCOMPARE(box->Text(), u"th"_s);
    QVERIFY(box->hasFocus());
}

void tst_Terminal::receivedText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR LF") << QByteArray("abc\r\ndef") << "abc\r\ndef";
    QTest::newRow("lone LF") << QByteArray("abc\ndef") << "abcdef";
    QTest::newRow("lone CR") << QByteArray("abc\rdef") << "abc\r\ndef";
    QTest::newRow("SUB") << QByteArray("\x1a" "next") << "[EOF]\r\nnext";
    QTest::newRow("Japanese") << QByteArray("\x93\xfa\x96\x7b\x8c\xea\xb6\xc5") << u"日本語ｶﾅ"_s;
    QTest::newRow("stray lead byte before CR LF") << QByteArray("\x81\r\nx")
                                                  << QString(QChar(0xF781)) + u"\r\nx"_s;
}

void tst_Terminal::receivedText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    AppFixture app;
    QVERIFY(app.openLink());
    QVERIFY(app.device.write(bytes));
    // Waits, running the loop, until the monitor shows the text; a timeout prints what it shows
    // instead.
    QVERIFY2(app.runUntil([&] { return monitorText() == shown; }), qPrintable(monitorText()));
    // The caret stays at the end, so what arrives next follows.
    QCOMPARE(f_cTxEd1->Text1->SelStart(), f_cTxEd1->Text1->Length());
}

void tst_Terminal::splitDoubleByteCharacter()
{
    AppFixture app;
    QVERIFY(app.openLink());
    // The write ends in a lead byte, and the port's decoder holds that byte back, so only "A" may
    // show.
    QVERIFY(app.device.write("A\x93"));
    QVERIFY(app.runUntil([] { return monitorText() == u"A"; }));
    // Several passes, so a lead byte that was not held back would have time to show on its own.
    app.pass(3);
    QVERIFY(app.device.write("\xfa" "B"));
    // The trail byte in the next write completes the held character; the monitor then shows the
    // character the test expects, followed by B.
    QVERIFY(app.runUntil([] { return monitorText() == u"A日B"_s; }));
}

void tst_Terminal::directSendKeys()
{
    AppFixture app;
    QVERIFY(app.openLink());
    // Direct-send mode: each key goes out as it is typed.
    mnu_SndALetter_Click();
    typeKeys(f_cTxEd1->Text1, {Qt::Key_A, Qt::Key_B, Qt::Key_Backspace, Qt::Key_C});
    QCOMPARE(m_Main1.Snd_LineBuf, u"ac"_s);
    app.pass();
    // Backspace goes on the line as a \b byte, and it also takes the last character out of
    // Snd_LineBuf and off the monitor.
    QCOMPARE(app.device.readUntil(4), QByteArray("ab\bc"));
    QCOMPARE(monitorText(), u"ac"_s);
    QTest::keyClick(f_cTxEd1->Text1, Qt::Key_Return);
    QCOMPARE(m_Main1.Snd_LineBuf, QString());
    app.pass();
    // Enter sends the line end and clears the line buffer.
    QCOMPARE(app.device.readUntil(2), QByteArray("\r\n"));
    QCOMPARE(app.device.readFor(50), QByteArray());
}

void tst_Terminal::inputMethodCommitThenEnter()
{
    AppFixture app;
    QVERIFY(app.openLink());
    mnu_SndALetter_Click();
    typeKeys(f_cTxEd1->Text1, {Qt::Key_A, Qt::Key_B});
    commitText(f_cTxEd1->Text1, u"漢字"_s);
    app.pass();
    QCOMPARE(app.device.readUntil(2), QByteArray("ab"));
    // Text committed by the input method is held in the line buffer, not sent at once.
    QCOMPARE(app.device.readFor(50), QByteArray());   // the composed text is not sent by itself
    QTest::keyClick(f_cTxEd1->Text1, Qt::Key_Return);
    app.pass();
    // At Enter, the held text goes out encoded in CP932, followed by the line end.
    QCOMPARE(app.device.readUntil(6), QByteArray("\x8a\xbf\x8e\x9a\r\n"));
    QCOMPARE(m_Main1.Snd_LineBuf, QString());
    QCOMPARE(monitorText(), u"ab漢字\r\n"_s);
}

void tst_Terminal::inputMethodLine_data()
{
    // Steps: "k" and the keys typed one by one (\b Backspace, \r Enter), or "c" and the text
    // the input method commits. The line end is CR alone, so the bytes show each Enter's CR.
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("onLine");
    // Keys already sent are not subtracted from a commit that repeats them; the whole composed
    // text goes out at Enter, after the 1 that was sent first.
    QTest::newRow("composed text ends with the key typed before it")
        << QByteArray() << QStringList{u"k1"_s, u"c日本1"_s, u"k\r"_s} << QByteArray("1" "\x93\xfa\x96\x7b" "1\r");
    QTest::newRow("composed text contains the keys typed before it")
        << QByteArray() << QStringList{u"kab"_s, u"c字ab"_s, u"k\r"_s} << QByteArray("ab" "\x8e\x9a" "ab\r");
    QTest::newRow("prompt from the device, keys, composed text")
        << QByteArray("login: ") << QStringList{u"kab"_s, u"c漢字"_s, u"k\r"_s} << QByteArray("ab" "\x8a\xbf\x8e\x9a\r");
    // Backspace first removes held composed characters, without touching the line.
    QTest::newRow("Backspace takes off composed text")
        << QByteArray() << QStringList{u"kab"_s, u"c漢字"_s, u"k\b\r"_s} << QByteArray("ab" "\x8a\xbf\r");
    // Once the held text is gone, a further Backspace goes to the device as \b.
    QTest::newRow("Backspace past the composed text reaches the device")
        << QByteArray() << QStringList{u"kab"_s, u"c字"_s, u"k\b\b\r"_s} << QByteArray("ab\b\r");
    QTest::newRow("composed text erased, Enter alone")
        << QByteArray() << QStringList{u"c漢"_s, u"k\b\r"_s} << QByteArray("\r");
    // A key typed after composed text comes out after the composed bytes, so it waits with them
    // for Enter.
    QTest::newRow("key typed after composed text goes with it")
        << QByteArray() << QStringList{u"c字"_s, u"kx\r"_s} << QByteArray("\x8e\x9a" "x\r");
    // Two commits add up; Enter sends them with CR, and the y typed after that goes out on its
    // own.
    QTest::newRow("composed in two pieces, then a new line")
        << QByteArray() << QStringList{u"c日本"_s, u"c語"_s, u"k\ry\r"_s}
        << QByteArray("\x93\xfa\x96\x7b\x8c\xea\r" "y\r");
}

void tst_Terminal::inputMethodLine()
{
    QFETCH(QByteArray, received);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, onLine);
    AppFixture app;
    // CR alone, so each Enter shows as exactly one byte.
    m_Main1.Snd_Term = 1;
    QVERIFY(app.openLink());
    mnu_SndALetter_Click();
    if (!received.isEmpty()) {
        QVERIFY(app.device.write(received));
        // The prompt is plain ASCII, so a Latin-1 reading of it equals the monitor text.
        QVERIFY(app.runUntil([&] { return monitorText() == QString::fromLatin1(received); }));
    }
    QWidget *text = f_cTxEd1->Text1;
    for (const QString &step : steps) {
        const QString rest = step.mid(1);
        if (step.startsWith(u'c')) {
            commitText(text, rest);
            continue;
        }
        for (const QChar c : rest) {
            if (c == u'\b')
                QTest::keyClick(text, Qt::Key_Backspace);
            else if (c == u'\r')
                QTest::keyClick(text, Qt::Key_Return);
            else
                QTest::keyClick(text, c.toLatin1());
        }
    }
    app.pass();
    QCOMPARE(app.device.readUntil(onLine.size()), onLine);
    QCOMPARE(app.device.readFor(50), QByteArray());
}

void tst_Terminal::heldInputMethodTextEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("mode changed to chat and back") << "mode";
    QTest::newRow("link closed and opened again") << "link";
    QTest::newRow("device lost and back") << "device";
}

// Text the input method committed in direct-send mode waits for Enter; it belongs to that mode
// and that link, and a later Enter after either has changed sends a bare line end.
void tst_Terminal::heldInputMethodTextEnds()
{
    QFETCH(QString, how);
    AppFixture app;
    QVERIFY(app.openLink());
    QVERIFY(focusWindowControl(f_Main1, f_cTxEd1->Combo1));
    // Picking T from the mode menu switches to direct send, which flg_ChatMode 0 confirms.
    QVERIFY(chooseByKeys(f_cTxEd1->Combo1, f_Main1->mnu_Mode, Qt::Key_T));   // 直接入力する
    QCOMPARE(m_Main1.flg_ChatMode, int16_t(0));
    commitText(f_cTxEd1->Text1, u"漢字"_s);
    app.pass();
    QCOMPARE(app.device.readFor(50), QByteArray());   // held for Enter

    PtyDevice *device = &app.device;
    std::unique_ptr<PtyDevice> fresh;
    if (how == u"mode") {
        QVERIFY(chooseByKeys(f_cTxEd1->Text1, f_Main1->mnu_Mode, Qt::Key_C));   // ﾁｬｯﾄする
        QCOMPARE(m_Main1.flg_ChatMode, int16_t(1));
        QVERIFY(chooseByKeys(f_cTxEd1->Combo1, f_Main1->mnu_Mode, Qt::Key_T));
    } else if (how == u"link") {
        QVERIFY(app.closeLink());
        QVERIFY(app.openLink());   // still in direct-send mode
        QVERIFY(focusWindowControl(f_Main1, f_cTxEd1->Text1));
    } else {
        // Closing the pseudo-terminal's master makes the port lose its device; the test waits for
        // the dialog this raises.
        app.device.closeMaster();
        QVERIFY(app.runUntil([&] { return !app.dialogs.shown.isEmpty(); }));
        fresh = std::make_unique<PtyDevice>();
        QVERIFY2(fresh->isOpen(), qPrintable(fresh->errorString()));
        // A new pseudo-terminal takes the place of COM1; the test waits up to 3 s for the
        // reconnect to become due, then for the status line to report it.
        QVERIFY(fresh->linkAs(1));
        QTRY_VERIFY_WITH_TIMEOUT(app.link.reconnectDue(), 3000);
        QVERIFY(app.runUntil([] { return f_Main1->StatusBar1->Panels(1) == u"COM1 に再接続しました"_s; }));
        // From here on, the bytes are read from the new device.
        device = fresh.get();
    }
    QCOMPARE(m_Main1.flg_ChatMode, int16_t(0));
    QTest::keyClick(f_cTxEd1->Text1, Qt::Key_Return);
    app.pass();
    QCOMPARE(device->readUntil(2), QByteArray("\r\n"));
    QCOMPARE(device->readFor(50), QByteArray());
}

void tst_Terminal::keysWhileStreamingAllGoOut()
{
    AppFixture app;
    QVERIFY(app.openLink());
    mnu_SndALetter_Click();
    const QByteArray line = QByteArray(78, 'x') + "\r\n";
    QByteArray typed;
    for (int i = 0; i < 26; ++i) {
        // The device never pauses: data waits in the port on every pass.
        QVERIFY(app.device.write(line + line));
        QTest::keyClick(f_cTxEd1->Text1, Qt::Key(Qt::Key_A + i));
        typed += char('a' + i);
        app.pass();
    }
    QCOMPARE(app.device.readUntil(typed.size()), typed);
}

void tst_Terminal::closeWhileStreaming()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const QByteArray line = QByteArray(78, 'y') + "\r\n";
    f_Main1->mnu_CommEnd->trigger();
    // The port is closed from the menu while data keeps arriving, for at most five passes, and the
    // loop stops once the flag drops.
    for (int i = 0; i < 5 && m_Main1.flg_CommOpen == 1; ++i) {
        QVERIFY(app.device.write(line));
        app.pass();
    }
    QCOMPARE(m_Main1.flg_CommOpen, int16_t(0));
    // Closing the link also closes the monitor window.
    QVERIFY(!f_cTxEd1);
}

void tst_Terminal::streamPastMonitorLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("slack");   // what the monitor may hold beyond its limit
    QByteArray lines;
    for (int i = 0; lines.size() < 60000; ++i)
        lines += QByteArray::number(i) + ' ' + QByteArray(i % 70, 'x') + "\r\n";
    QTest::newRow("lines") << lines << qsizetype(0);
    // Each SUB shows as [EOF] plus CR LF, 7 characters, so 20000 of them become 140000 characters.
    QTest::newRow("SUB after SUB") << QByteArray(20000, '\x1a') << qsizetype(0);
    // Lines ended by LF alone run together into one: cut where a block of the monitor ends.
    QTest::newRow("lines ended by LF") << QByteArray(lines).replace("\r\n", "\n") << qsizetype(4096);
}

void tst_Terminal::streamPastMonitorLimit()
{
    // The monitor keeps the newest text within its limit, and the status line says when old
    // text made way.
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, slack);
    AppFixture app;
    QVERIFY(app.openLink());
    const qsizetype limit = 8000;
    // A small limit, so the trimming starts after a few thousand characters.
    f_cTxEd1->Text1->setMaxLength(limit);
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信接続中"_s);
    QVERIFY(app.device.write(bytes));
    const QString shown = p_RcvTranslate(Cp932::decode(bytes));
    // Waits until the monitor holds a tail of the full translation that ends with its last 100
    // characters, that is, until all the text has arrived and the old text has been cut from the
    // front.
    QVERIFY(app.runUntil([&] { return shown.endsWith(monitorText()) && monitorText().endsWith(shown.right(100)); }));
    const qsizetype length = f_cTxEd1->Text1->Length();
    // Trimming can take up to about one block more than the excess, so the length must stay above
    // the limit less 4098, and no higher than the limit plus the row's slack.
    QVERIFY2(length <= limit + slack && length > limit - 4098, qPrintable(QString::number(length)));
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"古い受信ﾃﾞｰﾀを削除しました"_s);
    // The caret is still at the end after trimming.
    QCOMPARE(f_cTxEd1->Text1->SelStart(), length);
    // The link goes on as before.
    QVERIFY(app.device.write("\rend"));
    QVERIFY(app.runUntil([] { return monitorText().endsWith(u"\r\nend"_s); }));
}

QTEST_MAIN(tst_Terminal)
#include "tst_terminal.moc"
