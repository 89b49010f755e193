// Start-up, the order in which the main loop services requests, and quitting.
#include "appfixture.h"
#include "testhelpers.h"

#include "app/looptrace.h"
#include "app/mainloop.h"
#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/desktop.h"
#include "platform/richtextbox.h"
#include "platform/yield.h"
#include "settings/commsettingsdialog.h"
#include "settings/displaysettingsdialog.h"
#include "windows/mainwindow.h"
#include "windows/titlescreen.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Records the requests the loop services while it lives.
struct Trace
{
    QStringList list;
    Trace() { LoopTrace::sink = &list; }
    ~Trace() { LoopTrace::sink = nullptr; }
};

QStringList visibleMenuBar()
{
    QStringList captions;
    for (QAction *a : f_Main1->menuBar()->actions())
        if (a->isVisible() && !a->isSeparator())
            captions << a->text();
    return captions;
}

} // namespace

namespace {

// The settings dialog is modal: this operator leaves it with Cancel as soon as it shows (a pass
// may yield before it opens the dialog).
struct SettingsDialogCloser
{
    bool shown = false;
    QTimer timer;
    SettingsDialogCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (f_Stng1 && f_Stng1->isVisible()) {
                shown = true;
                timer.stop();
                QTest::mouseClick(f_Stng1->Command1[1], Qt::LeftButton);
            }
        });
        timer.start();
    }
};

// A request table made for the test: a transfer that yields until a request usable during it
// has run (or two seconds have passed), that request, and one that is not usable meanwhile.
// Their flags are set by a timer while the transfer runs, as a menu item would set them.
namespace madeUp {

bool usableRanDuringTransfer = false;
bool otherRanDuringTransfer = true;
bool usableRan = false;

void transfer()
{
    QTimer::singleShot(20, [] {
        m_Main1.req_SelAll = 1;
        m_Main1.req_EdCut = 1;
    });
    QElapsedTimer clock;
    clock.start();
    while (!usableRan && clock.elapsed() < 2000)
        Platform::DoEventsIdle(5);
}

void usable()
{
    usableRan = true;
    usableRanDuringTransfer = m_Main1.transferRunning();
}

void other()
{
    otherRanDuringTransfer = m_Main1.transferRunning();
}

constexpr Request rows[] = {
    {.flag = &AppState::req_SndSelText, .name = "transfer", .clearing = Request::AroundTransfer},
    {.flag = &AppState::req_SelAll, .name = "usable", .duringTransfer = true},
    {.flag = &AppState::req_EdCut, .name = "other"},
};
constexpr RequestService services[] = {
    {&AppState::req_SndSelText, transfer},
    {&AppState::req_SelAll, usable},
    {&AppState::req_EdCut, other},
};

} // namespace madeUp

} // namespace

class tst_MainLoop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startupWritesDefaults_data();
    void startupWritesDefaults();
    void closedLinkOrder();
    void openAndQuitInOnePass();
    void editCommandsOnFocusedControl();
    void openLinkRequestsWaitWhileClosed();
    void openLinkOrder();
    void openLinkRequestsDroppedOnClose();
    void settingsWaitForClosedLink();
    void requestSetTwiceRunsOnce();
    void closeBoxQuitsWhileClosed();
    void closeBoxRefusedWhileOpen();
    void everyRequestIsServiced_data();
    void everyRequestIsServiced();
    void requestUsableDuringATransfer();
};

void tst_MainLoop::startupWritesDefaults_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::newRow("no def.pkf") << QByteArray();
    QTest::newRow("damaged def.pkf") << QByteArray("1\r\n9600,N,8,1\r\n0\r\n");
}

void tst_MainLoop::startupWritesDefaults()
{
    QFETCH(QByteArray, existing);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const QString defPkf = App::path(u"def.pkf"_s);
    if (!existing.isEmpty()) {
        QFile f(defPkf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(existing);
    }
    m_Main1.Comm_Port = u"7"_s;   // left over: start-up must replace it

    TitleScreen::setDisplayTime(10);   // the start-up still waits for the title, briefly
    p_Startup_sub();

    QCOMPARE(readBytes(defPkf), defaultSettingsFile);
    QCOMPARE(m_Main1.Stng_FileName, defPkf);
    QCOMPARE(m_Main1.Comm_Port, u"1"_s);
    QCOMPARE(m_Main1.Font_Name, u"MSｺﾞｼｯｸ"_s);
    QVERIFY(f_Main1 && f_Main1->isVisible());
    QCOMPARE(f_Main1->windowTitle(), u"Pel-Kora - Ver.1.0  "_s);
    QCOMPARE(visibleMenuBar(), QStringList({u"ﾌｧｲﾙ(&F)"_s, u"開始(&O)"_s,
                                            u"設定(&S)"_s}));
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信切断中"_s);
    QCOMPARE(f_Main1->StatusBar1->Panels(2), QString());
    QCOMPARE(f_Main1->StatusBar1->Panels(3), QString());
    QCOMPARE(m_Main1.flg_TitleEnd, int16_t(1));

    // Ctrl+Q quits: the request is serviced and the next pass ends the loop.
    m_Main1.req_EndP = 1;
    bool idle = false;
    QVERIFY(p_MainLoopPass(idle));
    QVERIFY(!p_MainLoopPass(idle));
    p_Shutdown_sub();
    QVERIFY(!f_Main1);
    p_StateInit_sub();
}

void tst_MainLoop::closedLinkOrder()
{
    AppFixture app;
    Trace trace;
    // Both in one pass: the settings dialog still opens, the program quits on the next pass.
    m_Main1.req_Settei1 = 1;
    m_Main1.req_EndP = 1;
    bool idle = false;
    SettingsDialogCloser closer;
    QVERIFY(p_MainLoopPass(idle));
    QVERIFY(closer.shown);
    QCOMPARE(trace.list, QStringList({u"req_EndP"_s, u"req_Settei1"_s}));
    QCOMPARE(m_Main1.req_EndP, int16_t(0));
    QCOMPARE(m_Main1.req_Settei1, int16_t(0));
    QVERIFY(!p_MainLoopPass(idle));
}

void tst_MainLoop::openAndQuitInOnePass()
{
    AppFixture app;
    // "開始(&O)" then Ctrl+Q before the loop's next pass: the link opens, the quit is refused.
    f_Main1->mnu_CommStart->trigger();
    f_Main1->mnu_EndP->trigger();
    const int beeps = Platform::beepCount();
    bool idle = false;
    QVERIFY(p_MainLoopPass(idle));
    QCOMPARE(m_Main1.flg_CommOpen, int16_t(1));
    QCOMPARE(m_Main1.flg_Quit, int16_t(0));
    QCOMPARE(m_Main1.req_EndP, int16_t(0));
    QCOMPARE(Platform::beepCount(), beeps + 1);
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信中は終了できません"_s);
    QVERIFY(p_MainLoopPass(idle));
}

void tst_MainLoop::editCommandsOnFocusedControl()
{
    AppFixture app;
    QVERIFY(app.openLink());
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    text->setFocus();
    text->setText(u"abc\r\ndef"_s);
    Platform::Clipboard::SetText(u"kept"_s);

    f_Main1->mnu_SelAll->trigger();
    app.pass();
    QCOMPARE(text->SelStart(), 0);
    QCOMPARE(text->SelLength(), 8);
    text->setSelStart(1);
    text->setSelLength(5);   // "bc" CR LF "d"
    f_Main1->mnu_EdCut->trigger();
    app.pass();
    QCOMPARE(Platform::Clipboard::GetText(), u"bc\r\nd"_s);
    QCOMPARE(text->Text(), u"aef"_s);
    f_Main1->mnu_EdPaste->trigger();
    app.pass();
    QCOMPARE(text->Text(), u"abc\r\ndef"_s);
    text->setSelStart(0);
    text->setSelLength(1);
    f_Main1->mnu_EdClear->trigger();
    app.pass();
    QCOMPARE(text->Text(), u"bc\r\ndef"_s);

    // With no control, or one that holds no text, focused the commands leave the clipboard
    // alone.
    text->clearFocus();
    QVERIFY(!QApplication::focusWidget());
    f_Main1->mnu_EdCopy->trigger();
    app.pass();
    QCOMPARE(Platform::Clipboard::GetText(), u"bc\r\nd"_s);
    QPushButton button(f_Main1);
    button.show();
    button.setFocus();
    QCOMPARE(QApplication::focusWidget(), &button);
    f_Main1->mnu_EdCut->trigger();
    app.pass();
    QCOMPARE(Platform::Clipboard::GetText(), u"bc\r\nd"_s);
}

void tst_MainLoop::openLinkRequestsWaitWhileClosed()
{
    AppFixture app;
    Trace trace;
    m_Main1.req_SelAll = 1;
    m_Main1.req_OpenNewF = 1;
    app.pass(3);
    QVERIFY(trace.list.isEmpty());
    QCOMPARE(m_Main1.req_SelAll, int16_t(1));
    QCOMPARE(m_Main1.req_OpenNewF, int16_t(1));
    // Serviced on the first pass after the link opened.
    QVERIFY(app.openLink());
    app.pass();
    QCOMPARE(trace.list, QStringList({u"req_CommStart"_s, u"req_OpenNewF"_s, u"req_SelAll"_s}));
    QCOMPARE(m_Main1.req_SelAll, int16_t(0));
}

void tst_MainLoop::openLinkOrder()
{
    AppFixture app;
    QVERIFY(app.openLink());
    Trace trace;
    AppState &s = m_Main1;
    s.req_SetGamen = s.req_SetFont = s.req_EdClear = s.req_EdPaste = s.req_EdCopy = s.req_EdCut = 1;
    s.req_SelAll = s.req_SndSelText = s.req_SaveSelText = s.req_RevFile = s.req_SndFile = 1;
    s.req_SaveNewF = s.req_SaveF = s.req_OpenF = s.req_OpenNewF = 1;
    s.req_Settei1 = s.req_EndP = s.req_CommStart = 1;   // closed-link requests wait
    // Every dialog the commands of this pass show is cancelled, so each ends at once.
    for (int i = 0; i < 4; ++i)
        app.dialogs.cancelNext();
    // The display settings dialog is the program's own window: it is closed as soon as it shows.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (f_GmnSt && f_GmnSt->isVisible())
            f_GmnSt->reject();
    });
    closer.start();
    app.pass();
    closer.stop();
    QCOMPARE(trace.list, QStringList({u"req_OpenNewF"_s, u"req_OpenF"_s, u"req_SaveF"_s, u"req_SaveNewF"_s, u"req_SndFile"_s,
                                      u"req_RevFile"_s, u"req_SaveSelText"_s, u"req_SndSelText"_s, u"req_SelAll"_s,
                                      u"req_EdCut"_s, u"req_EdCopy"_s, u"req_EdPaste"_s, u"req_EdClear"_s, u"req_SetFont"_s,
                                      u"req_SetGamen"_s}));
    for (int16_t flag : {s.req_SetGamen, s.req_SetFont, s.req_EdClear, s.req_EdPaste, s.req_EdCopy, s.req_EdCut,
                         s.req_SelAll, s.req_SndSelText, s.req_SaveSelText, s.req_RevFile, s.req_SndFile,
                         s.req_SaveNewF, s.req_SaveF, s.req_OpenF, s.req_OpenNewF})
        QCOMPARE(flag, int16_t(0));
    QCOMPARE(s.req_Settei1, int16_t(1));
    QCOMPARE(s.req_EndP, int16_t(1));
    QCOMPARE(s.req_CommStart, int16_t(1));
    s.req_Settei1 = s.req_EndP = s.req_CommStart = 0;

    // "閉じる(&C)" is the first open-link request: the link closes and the monitor goes.
    trace.list.clear();
    s.req_OpenNewF = 1;
    f_Main1->mnu_CommEnd->trigger();
    app.pass();
    QCOMPARE(trace.list, QStringList({u"req_CommEnd"_s}));
    QCOMPARE(s.flg_CommOpen, int16_t(0));
    QVERIFY(!f_cTxEd1);
    QCOMPARE(s.req_CommEnd, int16_t(0));
}

void tst_MainLoop::openLinkRequestsDroppedOnClose()
{
    AppFixture app;
    QVERIFY(app.openLink());
    Trace trace;
    // "ﾌｧｲﾙ送信(&U)" chosen in the same moment as "閉じる(&C)": every open-link request still
    // pending goes with the link, so the next "開始(&O)" starts nothing unasked.
    f_Main1->mnu_SndFile->trigger();
    f_Main1->mnu_CommEnd->trigger();
    for (int16_t AppState::*request : OpenLinkRequests)
        m_Main1.*request = 1;
    app.pass();
    QCOMPARE(m_Main1.flg_CommOpen, int16_t(0));
    for (int16_t AppState::*request : OpenLinkRequests)
        QCOMPARE(m_Main1.*request, int16_t(0));
    QVERIFY(app.openLink());
    app.pass(2);
    QCOMPARE(trace.list, QStringList({u"req_CommEnd"_s, u"req_CommStart"_s}));
}

void tst_MainLoop::settingsWaitForClosedLink()
{
    AppFixture app;
    Trace trace;
    // "開始(&O)" and "設定(&S)" before one pass: the link opens and the settings dialog does not
    // come up over it; it opens once the link is closed again.
    f_Main1->mnu_CommStart->trigger();
    f_Main1->mnu_Settei1->trigger();
    app.pass(2);
    QCOMPARE(m_Main1.flg_CommOpen, int16_t(1));
    QCOMPARE(trace.list, QStringList({u"req_CommStart"_s}));
    QCOMPARE(m_Main1.req_Settei1, int16_t(1));
    f_Main1->mnu_CommEnd->trigger();
    SettingsDialogCloser closer;
    app.pass(2);
    QVERIFY(closer.shown);
    QCOMPARE(trace.list, QStringList({u"req_CommStart"_s, u"req_CommEnd"_s, u"req_Settei1"_s}));
    QCOMPARE(m_Main1.req_Settei1, int16_t(0));
}

void tst_MainLoop::requestSetTwiceRunsOnce()
{
    AppFixture app;
    QVERIFY(app.openLink());
    Trace trace;
    f_Main1->mnu_OpenNewF->trigger();
    f_Main1->mnu_OpenNewF->trigger();
    app.pass(2);
    QCOMPARE(trace.list, QStringList({u"req_OpenNewF"_s}));
}

void tst_MainLoop::closeBoxQuitsWhileClosed()
{
    AppFixture app;
    QVERIFY(!f_Main1->close());
    QCOMPARE(m_Main1.req_EndP, int16_t(1));
    QVERIFY(f_Main1->isVisible());
    bool idle = false;
    QVERIFY(p_MainLoopPass(idle));
    QVERIFY(!p_MainLoopPass(idle));
}

void tst_MainLoop::closeBoxRefusedWhileOpen()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const int beeps = Platform::beepCount();
    QVERIFY(!f_Main1->close());
    QCOMPARE(Platform::beepCount(), beeps + 1);
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信中は終了できません"_s);
    QCOMPARE(m_Main1.req_EndP, int16_t(0));
    app.pass(3);
    QCOMPARE(m_Main1.flg_CommOpen, int16_t(1));
}

void tst_MainLoop::everyRequestIsServiced_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(Requests)); ++i) {
        const bool firstOfItsFlag = std::none_of(Requests, Requests + i, [i](const Request &earlier) {
            return earlier.flag == Requests[i].flag;
        });
        if (firstOfItsFlag)
            QTest::newRow(Requests[i].name) << i;
    }
}

void tst_MainLoop::everyRequestIsServiced()
{
    QFETCH(int, row);
    const Request &request = Requests[row];
    AppFixture app;
    Trace trace;
    if (request.link == Request::LinkOpen) {
        // Set while the link is closed, it waits.
        m_Main1.*request.flag = 1;
        app.pass(2);
        QCOMPARE(trace.list, QStringList());
        QCOMPARE(m_Main1.*request.flag, int16_t(1));
        m_Main1.*request.flag = 0;
        QVERIFY(app.openLink());
        trace.list.clear();
    }
    // Every dialog the command shows is cancelled, the program's own dialogs closed.
    for (int i = 0; i < 4; ++i)
        app.dialogs.cancelNext();
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (f_GmnSt && f_GmnSt->isVisible())
            f_GmnSt->reject();
        if (f_Stng1 && f_Stng1->isVisible())
            f_Stng1->reject();
    });
    closer.start();
    m_Main1.*request.flag = 1;
    app.pass();
    closer.stop();
    QVERIFY(!trace.list.isEmpty());
    QCOMPARE(trace.list.first(), QLatin1StringView(request.name));
    QCOMPARE(m_Main1.*request.flag, int16_t(0));
}

void tst_MainLoop::requestUsableDuringATransfer()
{
    Trace trace;
    m_Main1.flg_CommOpen = 1;
    m_Main1.req_SndSelText = 1;
    const RequestTable table{madeUp::rows, madeUp::services};

    QVERIFY(serviceRequests(table, Request::LinkOpen));
    m_Main1.flg_CommOpen = 0;

    QVERIFY(madeUp::usableRan);
    QVERIFY(madeUp::usableRanDuringTransfer);
    QVERIFY(!madeUp::otherRanDuringTransfer);
    QCOMPARE(trace.list, QStringList({u"transfer"_s, u"usable"_s, u"other"_s}));
    QCOMPARE(m_Main1.req_SndSelText, int16_t(0));
    QCOMPARE(m_Main1.req_SelAll, int16_t(0));
    QCOMPARE(m_Main1.req_EdCut, int16_t(0));
    // The yields of what runs after the transfer service nothing.
    QVERIFY(!Platform::setYieldHook({}));
}

QTEST_MAIN(tst_MainLoop)
#include "tst_mainloop.moc"
