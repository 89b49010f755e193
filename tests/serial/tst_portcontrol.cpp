// Opening, configuring and closing the link over a pseudo-terminal, as the operator sees it.
#include "appfixture.h"
#include "testhelpers.h"

#include "app/mainloop.h"
#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/desktop.h"
#include "platform/platformerror.h"
#include "platform/serialport.h"
#include "windows/mainwindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// Each slot builds its own AppFixture and then reads the application through m_Main1, f_Main1 and
// f_cTxEd1. A null f_cTxEd1 is how these cases tell that no monitor window exists.
class tst_PortControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openShowsMonitorAndStatus();
    void badSettingsAreRefused_data();
    void badSettingsAreRefused();
    void longValuesAreShortenedInMessages_data();
    void longValuesAreShortenedInMessages();
    void portTextIsChecked_data();
    void portTextIsChecked();
    void handshakeBothReachesDevice();
    void lineSettingsNotTakenAreSaid_data();
    void lineSettingsNotTakenAreSaid();
    void missingPort();
    void busyPort();
    void closeAndReopen();
    void monitorCloseBoxClosesLink();
    void vanishedDevice();
    void reconnectsWhenDeviceReturns_data();
    void reconnectsWhenDeviceReturns();
    void closingStopsTheWatch();
};

// With the default settings, a successful open shows no dialog. It opens the monitor maximised,
// titled with the default document name in App::folder(), and fills all three status panels.
void tst_PortControl::openShowsMonitorAndStatus()
{
    AppFixture app;
    QVERIFY(app.openLink());
    QVERIFY(app.dialogs.shown.isEmpty());
    QVERIFY(f_cTxEd1);
    const QString doc = App::folder() + u'/' + u"新規.txt"_s;
    QCOMPARE(m_Main1.Doc_FileName, doc);
    QCOMPARE(f_cTxEd1->subWindow()->windowTitle(), u"通信モニター画面 - "_s + doc);
    QVERIFY(f_cTxEd1->subWindow()->isMaximized());
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信接続中"_s);
    QCOMPARE(f_Main1->StatusBar1->Panels(2),
             u"[P]1, [S]9600,N,8,1, [HS]Non, [送]CR/LF, [受]CR/LF ,[ﾌｧｲﾙ]"_s + App::folder()
                 + u"/def.pkf"_s);
    QCOMPARE(f_Main1->StatusBar1->Panels(3), u"ﾁｬｯﾄﾓｰﾄﾞ"_s);
    QCOMPARE(f_Main1->MSComm1.InBufferSize(), 3000);
    // The baud rate is read from the pseudo-terminal's side, so 9600 here shows the setting
    // reached the device and not only the status text.
    QCOMPARE(app.device.baudRate(), 9600);
}

// Each row breaks exactly one of port, setting or handshake and keeps the other two at the values
// a default open uses ("1", "9600,N,8,1", "0"). A refusal can therefore only come from that one
// field.
void tst_PortControl::badSettingsAreRefused_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("handshake");
    QTest::newRow("letters in the port") << "A" << "9600,N,8,1" << "0";
    QTest::newRow("port out of range") << "0" << "9600,N,8,1" << "0";
    QTest::newRow("three fields") << "1" << "9600,N,8" << "0";
    QTest::newRow("unsupported baud") << "1" << "9601,N,8,1" << "0";
    QTest::newRow("bad parity") << "1" << "9600,X,8,1" << "0";
    QTest::newRow("handshake 7") << "1" << "9600,N,8,1" << "7";
    QTest::newRow("handshake letters") << "1" << "9600,N,8,1" << "x";
}

// A refused setting must stop before the port is touched. The expected result is one OK-only
// dialog with the settings title, a closed port, no monitor window, status panel 1 showing the
// disconnected text, and the Start menu still visible.
void tst_PortControl::badSettingsAreRefused()
{
    QFETCH(QString, port);
    QFETCH(QString, setting);
    QFETCH(QString, handshake);
    AppFixture app;
    m_Main1.Comm_Port = port;
    m_Main1.Comm_Setting = setting;
    m_Main1.Comm_HndShake = handshake;
    QVERIFY(!app.openLink());
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown[0].title, u"通信設定のｾｯﾄ"_s);
    QCOMPARE(app.dialogs.shown[0].buttons, int(Platform::MsgOkOnly));
    // Only non-empty text is checked here; portTextIsChecked pins the exact wording for the port
    // field.
    QVERIFY(!app.dialogs.shown[0].text.isEmpty());
    QVERIFY(!f_Main1->MSComm1.PortOpen());
    QVERIFY(!f_cTxEd1);
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信切断中"_s);
    QVERIFY(f_Main1->mnu_CommStart->isVisible());
}

// runaway is 4000 characters, far past Platform::maxQuotedLength. For port and handshake a leading
// letter makes the whole value invalid, so the message quotes it with that letter. For baud rate
// and parity, only the offending field of the setting is quoted.
void tst_PortControl::longValuesAreShortenedInMessages_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("handshake");
    QTest::addColumn<QString>("quoted");   // the runaway value the message names
    const QString runaway(4000, u'7');
    QTest::newRow("port") << u"A"_s + runaway << u"9600,N,8,1"_s << u"0"_s << u"A"_s + runaway;
    QTest::newRow("setting") << "1" << runaway << "0" << runaway;
    QTest::newRow("baud rate") << u"1"_s << runaway + u",N,8,1"_s << u"0"_s << runaway;
    QTest::newRow("parity") << u"1"_s << u"9600,"_s + runaway + u",8,1"_s << u"0"_s << runaway;
    QTest::newRow("handshake") << u"1"_s << u"9600,N,8,1"_s << u"x"_s + runaway << u"x"_s + runaway;
}

// The message must carry the value in the form Platform::shortened gives it. The whole text must
// stay under maxQuotedLength plus 40 characters, so a 4000-character value cannot swell the
// dialog.
void tst_PortControl::longValuesAreShortenedInMessages()
{
    QFETCH(QString, port);
    QFETCH(QString, setting);
    QFETCH(QString, handshake);
    QFETCH(QString, quoted);
    AppFixture app;
    m_Main1.Comm_Port = port;
    m_Main1.Comm_Setting = setting;
    m_Main1.Comm_HndShake = handshake;
    QVERIFY(!app.openLink());
    QCOMPARE(app.dialogs.shown.size(), 1);
    const QString text = app.dialogs.shown[0].text;
    QVERIFY2(text.contains(Platform::shortened(quoted)), qPrintable(text));
    QVERIFY2(text.size() < Platform::maxQuotedLength + 40, qPrintable(text));
}

// Two wordings are expected: one for text that is not a whole number, quoting it in double quotes,
// and one for a number outside the usable range, unquoted.
void tst_PortControl::portTextIsChecked_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");   // empty: the port opens
    const auto notNumber = [](const QString &text) {
        return u"ﾎﾟｰﾄ番号 \"%1\" は数値ではありません。"_s.arg(text);
    };
    const auto outOfRange = [](const QString &text) {
        return u"ﾎﾟｰﾄ番号 %1 は使用できません。"_s.arg(text);
    };
    QTest::newRow("letters") << "COM1" << notNumber(u"COM1"_s);
    QTest::newRow("empty") << "" << notNumber(u""_s);
    QTest::newRow("decimal point") << "3.0" << notNumber(u"3.0"_s);
    // A full-width digit, a decimal point and a lone sign all count as not a number.
    QTest::newRow("full-width digit") << u"３"_s << notNumber(u"３"_s);
    QTest::newRow("sign alone") << "-" << notNumber(u"-"_s);
    QTest::newRow("0") << "0" << outOfRange(u"0"_s);
    QTest::newRow("256") << "256" << outOfRange(u"256"_s);
    QTest::newRow("-1") << "-1" << outOfRange(u"-1"_s);
    QTest::newRow("past the field: 99999") << "99999" << outOfRange(u"99999"_s);
    QTest::newRow("past the field: -99999") << "-99999" << outOfRange(u"-99999"_s);
    // Values too large for any integer are still reported as out of range with the operator's text
    // quoted as typed, not as not a number.
    QTest::newRow("past any integer") << "99999999999999999999999" << outOfRange(u"99999999999999999999999"_s);
    // A leading blank is accepted, and the port opens as number 3.
    QTest::newRow("blank before 3") << " 3" << "";
}

// The pseudo-terminal is linked as COM3 first, so the one accepted row (" 3") has a device to
// open. The CommPort check then shows the blank was dropped and 3 used.
void tst_PortControl::portTextIsChecked()
{
    QFETCH(QString, port);
    QFETCH(QString, message);
    AppFixture app;
    QVERIFY(app.device.linkAs(3));
    m_Main1.Comm_Port = port;
    const bool opened = app.openLink();
    if (message.isEmpty()) {
        QVERIFY(opened);
        QVERIFY(app.dialogs.shown.isEmpty());
        QCOMPARE(f_Main1->MSComm1.CommPort(), 3);
        return;
    }
    QVERIFY(!opened);
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown[0].title, u"通信設定のｾｯﾄ"_s);
    QCOMPARE(app.dialogs.shown[0].text, message);
    QVERIFY(!f_Main1->MSComm1.PortOpen());
}

void tst_PortControl::handshakeBothReachesDevice()
{
    // Handshake 3 is RTS/CTS and XON/XOFF on the line itself, as the status line says.
    AppFixture app;
    m_Main1.Comm_HndShake = u"3"_s;
    QVERIFY(app.openLink());
    // The flow control is checked on the device side as well as in panel 2's "[HS]Both" name.
    QCOMPARE(app.device.flowControl(), 3);
    QVERIFY2(f_Main1->StatusBar1->Panels(2).contains(u"[HS]Both,"_s),
             qPrintable(f_Main1->StatusBar1->Panels(2)));
}

void tst_PortControl::lineSettingsNotTakenAreSaid_data()
{
    // A pseudo-terminal keeps 8 data bits without parity, as many USB adapters keep theirs.
    QTest::addColumn<QString>("setting");
    // This column holds status panel 1 as expected after the open: the not-taken notice when the
    // device changed a setting, the connected text otherwise.
    QTest::addColumn<QString>("panel1");
    QTest::newRow("7 bits, even parity")
        << "9600,E,7,2" << u"ﾃﾞｰﾀ長 7 → 8, ﾊﾟﾘﾃｨｰ E → N をデバイスが受け付けませんでした"_s;
    QTest::newRow("everything taken") << "9600,N,8,1" << u"通信接続中"_s;
}

// The open succeeds without a dialog even when the device changes data bits and parity. The
// difference shows only on panel 1, while panel 2 still lists the setting as asked, not as taken.
void tst_PortControl::lineSettingsNotTakenAreSaid()
{
    QFETCH(QString, setting);
    QFETCH(QString, panel1);
    AppFixture app;
    m_Main1.Comm_Setting = setting;
    QVERIFY(app.openLink());   // the open does not fail for it
    QVERIFY(app.dialogs.shown.isEmpty());

    // Seen after the refreshes that end the open, and still there passes later.
    app.pass(3);
    QCOMPARE(f_Main1->StatusBar1->Panels(1), panel1);
    QVERIFY(f_Main1->StatusBar1->Panels(2).startsWith(u"[P]1, [S]"_s + setting + u", [HS]Non"_s));
    QCOMPARE(f_Main1->StatusBar1->Panels(3), u"ﾁｬｯﾄﾓｰﾄﾞ"_s);

    // The next command takes its place.
    f_Main1->mnu_SndALetter->trigger();
    // Switching to direct send refreshes the panels: panel 3 names the new mode and the notice on
    // panel 1 gives way to the connected text.
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信接続中"_s);
    QCOMPARE(f_Main1->StatusBar1->Panels(3), u"直接送信ﾓｰﾄﾞ"_s);
}

// COM1 is linked to a path that does not exist, so the settings pass and the failure comes from
// opening the device. The dialog carries the start title and names the path. flg_CommOpen stays 0,
// and the settings menu stays enabled for a correction.
void tst_PortControl::missingPort()
{
    AppFixture app;
    PtyDevice::linkPort(1, u"/nonexistent/ttyPK0"_s);
    QVERIFY(!app.openLink());
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown[0].title, u"通信の開始"_s);
    QVERIFY2(app.dialogs.shown[0].text.contains(u"/nonexistent/ttyPK0"_s), qPrintable(app.dialogs.shown[0].text));
    QCOMPARE(m_Main1.flg_CommOpen, int16_t(0));
    QVERIFY(!f_cTxEd1);
    QVERIFY(f_Main1->mnu_CommStart->isVisible());
    QVERIFY(f_Main1->mnu_Settei1->isEnabled());
}

// A second MSComm in the same process holds COM1 open. The open must fail with a message naming
// the pseudo-terminal's slave path and saying it is in use, and panel 1 must stay disconnected.
void tst_PortControl::busyPort()
{
    AppFixture app;
    Platform::MSComm other;
    other.setCommPort(1);
    other.setPortOpen(true);
    QVERIFY(!app.openLink());
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown[0].title, u"通信の開始"_s);
    QVERIFY2(app.dialogs.shown[0].text.contains(app.device.slavePath()), qPrintable(app.dialogs.shown[0].text));
    QVERIFY2(app.dialogs.shown[0].text.contains(u"使用中"_s), qPrintable(app.dialogs.shown[0].text));
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信切断中"_s);
}

// Closing empties the document name and all three panels, and leaves flg_CommClosing back at 0.
// The reopen must start with an empty monitor and an empty history combo, so the text set before
// the close does not survive.
void tst_PortControl::closeAndReopen()
{
    AppFixture app;
    QVERIFY(app.openLink());
    f_cTxEd1->Text1->setText(u"old text"_s);
    QVERIFY(app.closeLink());
    QVERIFY(!f_cTxEd1);
    QVERIFY(!f_Main1->MSComm1.PortOpen());
    QCOMPARE(m_Main1.Doc_FileName, QString());
    QCOMPARE(m_Main1.flg_CommClosing, int16_t(0));
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信切断中"_s);
    QCOMPARE(f_Main1->StatusBar1->Panels(2), QString());
    QCOMPARE(f_Main1->StatusBar1->Panels(3), QString());
    QVERIFY(app.openLink());
    QCOMPARE(f_cTxEd1->Text1->Text(), QString());
    QCOMPARE(f_cTxEd1->Combo1->ListCount(), 0);
    QVERIFY(app.dialogs.shown.isEmpty());
}

// The monitor's close box does not close it directly. close() is refused and only sets req_CommEnd
// to 1, with the port still open. The next main-loop pass carries out the request, closing port
// and window without a beep.
void tst_PortControl::monitorCloseBoxClosesLink()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const int beeps = Platform::beepCount();
    QVERIFY(!f_cTxEd1->subWindow()->close());   // refused, turned into a close request
    QCOMPARE(m_Main1.req_CommEnd, int16_t(1));
    QVERIFY(f_Main1->MSComm1.PortOpen());
    app.pass();
    QCOMPARE(m_Main1.flg_CommOpen, int16_t(0));
    QVERIFY(!f_cTxEd1);
    QVERIFY(!f_Main1->MSComm1.PortOpen());
    QCOMPARE(Platform::beepCount(), beeps);
}

void tst_PortControl::vanishedDevice()
{
    AppFixture app;
    QVERIFY(app.openLink());
    QVERIFY(app.device.write("before\r\n"));
    QVERIFY(app.runUntil([] { return f_cTxEd1->Text1->Text() == u"before\r\n"; }));
    app.device.closeMaster();

    // Told once, naming the device; the loop neither spins nor stalls.
    QVERIFY(app.runUntil([&] { return !app.dialogs.shown.isEmpty(); }));
    // cpuSeconds is sampled around the passes. Using less than 0.4 s of CPU within the 500 ms cap
    // shows the loop did not spin while waiting.
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    bool idle = false;
    int passes = 0;
    while (t.elapsed() < 500) {
        // p_MainLoopPass sets idle when a pass found no work, and the first idle pass ends the
        // loop.
        p_MainLoopPass(idle);
        if (idle)
            break;   // the loop found nothing to do: its next yield would sleep
        ++passes;
    }
    QVERIFY2(idle, "the loop keeps finding work after the device went away");
    QVERIFY(cpuSeconds() - cpu0 < 0.4);
    QCOMPARE(app.dialogs.shown.size(), 1);
    QVERIFY2(app.dialogs.shown[0].text.contains(app.device.slavePath()), qPrintable(app.dialogs.shown[0].text));
    // Text received before the loss stays in the monitor.
    QCOMPARE(f_cTxEd1->Text1->Text(), u"before\r\n"_s);

    // Typing on the dead link reports nothing more; closing works.
    m_Main1.Snd_Data.append({u"x"_s, false});
    app.pass(3);
    QCOMPARE(app.dialogs.shown.size(), 1);
    QVERIFY(app.closeLink());
    QCOMPARE(app.dialogs.shown.size(), 1);
    QVERIFY(!f_cTxEd1);
}

void tst_PortControl::reconnectsWhenDeviceReturns_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("panel1");
    // After a reconnect, panel 1 gives the reconnect notice. When the returning device also
    // refuses settings, two blanks and the not-taken notice follow it.
    QTest::newRow("everything taken") << "9600,N,8,1" << u"COM1 に再接続しました"_s;
    // The device back at the number is read back as well.
    QTest::newRow("7 bits, even parity")
        << "9600,E,7,2"
        << u"COM1 に再接続しました  ﾃﾞｰﾀ長 7 → 8, ﾊﾟﾘﾃｨｰ E → N をデバイスが受け付けませんでした"_s;
}

// After the loss, app.link watches for the device to come back. Lines typed in the meantime are
// dropped. Once reconnectDue reports the watch's tick, main-loop passes run until panel 1 shows
// the expected text. By then the watch has stopped, the port is open and not lost, and still only
// one dialog has been shown.
void tst_PortControl::reconnectsWhenDeviceReturns()
{
    QFETCH(QString, setting);
    QFETCH(QString, panel1);
    AppFixture app;
    m_Main1.Comm_Setting = setting;
    QVERIFY(app.openLink());
    QVERIFY(app.device.write("before\r\n"));
    QVERIFY(app.runUntil([] { return f_cTxEd1->Text1->Text() == u"before\r\n"; }));
    app.device.closeMaster();
    QVERIFY(app.runUntil([&] { return !app.dialogs.shown.isEmpty(); }));
    QVERIFY(app.link.watching());

    // Typed while the device is gone: never sent, not even to the device that comes back.
    QTest::keyClicks(f_cTxEd1->Combo1, u"lost"_s);
    QTest::keyClick(f_cTxEd1->Combo1, Qt::Key_Return);
    app.pass(3);

    // The device starts again on a new pseudo-terminal, linked as the same number.
    PtyDevice fresh;
    QVERIFY2(fresh.isOpen(), qPrintable(fresh.errorString()));
    // fresh has its own slave path, and linking it as COM1 means the reconnect reopens by number,
    // not by the old path.
    QVERIFY(fresh.linkAs(1));
    // A line still queued when the watch's tick comes is dropped as well.
    QTest::keyClicks(f_cTxEd1->Combo1, u"late"_s);
    QTest::keyClick(f_cTxEd1->Combo1, Qt::Key_Return);
    // "late" is still queued here, so the reconnect is shown to drop it rather than send it.
    QVERIFY(!m_Main1.Snd_Data.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(app.link.reconnectDue(), 3000);
    QElapsedTimer t;
    t.start();
    bool idle = false;
    // The loop is capped at 5 seconds, so a reconnect that never comes fails the comparison below
    // instead of hanging.
    while (f_Main1->StatusBar1->Panels(1) != panel1 && t.elapsed() < 5000)
        p_MainLoopPass(idle);   // sleeps in the yield when idle: the watch's timer wakes it
    QCOMPARE(f_Main1->StatusBar1->Panels(1), panel1);
    QVERIFY(!app.link.watching());
    QVERIFY(f_Main1->MSComm1.PortOpen());
    QVERIFY(!f_Main1->MSComm1.deviceLost());
    QCOMPARE(app.dialogs.shown.size(), 1);

    QVERIFY(fresh.write("after\r\n"));
    QVERIFY(app.runUntil([] { return f_cTxEd1->Text1->Text().endsWith(u"after\r\n"); }));
    // Data from both devices stays in one monitor text, the old line first.
    QVERIFY(f_cTxEd1->Text1->Text().startsWith(u"before\r\n"));
    QTest::keyClicks(f_cTxEd1->Combo1, u"new"_s);
    QTest::keyClick(f_cTxEd1->Combo1, Qt::Key_Return);
    app.pass(3);
    // The bytes read from the fresh device must be exactly "new\r\n". That shows neither "lost"
    // nor "late" went out before it, and that CR/LF ends the sent line.
    QCOMPARE(fresh.readUntil(5, 2000), QByteArray("new\r\n"));
    QCOMPARE(app.dialogs.shown.size(), 1);
}

// Closing the link while it watches for a lost device must stop the watch. Even after a device
// appears at COM1 and more than one watch period passes (CommLink::WatchMs plus 300 ms), the port
// stays closed and flg_CommOpen stays 0.
void tst_PortControl::closingStopsTheWatch()
{
    AppFixture app;
    QVERIFY(app.openLink());
    app.device.closeMaster();
    QVERIFY(app.runUntil([&] { return !app.dialogs.shown.isEmpty(); }));
    QVERIFY(app.link.watching());
    QVERIFY(app.closeLink());
    QVERIFY(!app.link.watching());

    // A device at the number afterwards is not opened by itself.
    PtyDevice fresh;
    QVERIFY(fresh.linkAs(1));
    QTest::qWait(CommLink::WatchMs + 300);
    app.pass(3);
    QVERIFY(!f_Main1->MSComm1.PortOpen());
    QCOMPARE(m_Main1.flg_CommOpen, int16_t(0));
}

// QTEST_MAIN is used because these cases create windows, menus and actions.
QTEST_MAIN(tst_PortControl)
#include "tst_portcontrol.moc"
