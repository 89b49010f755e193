// Which menus are shown and enabled, where the focus goes and what the status panels say, in
// every link, mode and transfer state.
#include "appfixture.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/fittedlabel.h"
#include "platform/statusbar.h"
#include "serial/menustate.h"
#include "windows/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "name:H" hidden (a hidden action is never enabled), else "name:V" with "+" enabled or "-"
// disabled.
QString itemState(const QString &name, const QAction *a)
{
    // Visibility is tested first, so a hidden action reads "H" whatever its enabled flag says.
    if (!a->isVisible())
        return name + u":H"_s;
    return name + (a->isEnabled() ? u":V+"_s : u":V-"_s);
}

// Fifteen entries in a fixed order; the expected strings list them in this same order, so adding,
// removing or reordering an action here means editing every expected string in the file.
QStringList menuState()
{
    MainWindow *w = f_Main1;
    return {itemState(u"File1"_s, w->mnu_File1), itemState(u"Edit"_s, w->mnu_Edit), itemState(u"CommStart"_s, w->mnu_CommStart),
            itemState(u"CommEnd"_s, w->mnu_CommEnd), itemState(u"Mode"_s, w->mnu_Mode), itemState(u"SetStyle"_s, w->mnu_SetStyle),
            itemState(u"Settei1"_s, w->mnu_Settei1), itemState(u"EndP"_s, w->mnu_EndP), itemState(u"OpenF"_s, w->mnu_OpenF),
            itemState(u"SndFile"_s, w->mnu_SndFile), itemState(u"RevFile"_s, w->mnu_RevFile),
            itemState(u"SaveSelText"_s, w->mnu_SaveSelText), itemState(u"SndSelText"_s, w->mnu_SndSelText),
            itemState(u"SndALetter"_s, w->mnu_SndALetter), itemState(u"SndAWord"_s, w->mnu_SndAWord)};
}

// Splits on single spaces only: each expected string needs exactly one space between entries and
// none at either end, or an empty entry appears and the comparison fails.
QStringList split(const QString &text)
{
    return text.split(u' ');
}

} // namespace

class tst_MenuState : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closed();
    void openChat();
    void directSendMode();
    void transferRunning_data();
    void transferRunning();
    void statusLine_data();
    void statusLine();
    void messageKeepsPanel2();
    void settingsPanelKeepsTheFileName();
};

void tst_MenuState::closed()
{
    AppFixture app;
    // The menus are set from the application state only by this call, so the test makes it before
    // reading them.
    p_MenuSet_sub();
    // An empty message lets panel 1 show the link's own state rather than a message.
    p_StatusSet_sub(QString());
    QCOMPARE(menuState(), split(u"File1:V+ Edit:H CommStart:V+ CommEnd:H Mode:H SetStyle:H Settei1:V+ EndP:V+ "
                                u"OpenF:V- SndFile:V- RevFile:V- SaveSelText:V- SndSelText:V- SndALetter:V+ SndAWord:V+"_s));
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信切断中"_s);
}

void tst_MenuState::openChat()
{
    AppFixture app;
    // Fails the test at once if the link could not be opened, before any menu is read.
    QVERIFY(app.openLink());
    QCOMPARE(menuState(), split(u"File1:V+ Edit:V+ CommStart:H CommEnd:V+ Mode:V+ SetStyle:V+ Settei1:V- EndP:V- "
                                u"OpenF:V+ SndFile:V+ RevFile:V+ SaveSelText:V+ SndSelText:V+ SndALetter:V+ SndAWord:V-"_s));
    QVERIFY(f_cTxEd1->Combo1->isVisible());
    QVERIFY(f_cTxEd1->Combo1->isEnabled());
    // Passes whether the focus is on Combo1 itself or on a widget whose parent is Combo1.
    QCOMPARE(QApplication::focusWidget() == f_cTxEd1->Combo1 || QApplication::focusWidget()->parentWidget() == f_cTxEd1->Combo1, true);
}

void tst_MenuState::directSendMode()
{
    AppFixture app;
    QVERIFY(app.openLink());
    // Filled so that the switch to direct sending can be seen to empty the line buffer, as checked
    // below.
    m_Main1.Snd_LineBuf = u"ab"_s;
    f_Main1->mnu_SndALetter->trigger();
    // 0 is direct sending and 1 is chat, as the second half of this test shows.
    QCOMPARE(m_Main1.flg_ChatMode, int16_t(0));
    QCOMPARE(menuState(), split(u"File1:V+ Edit:V+ CommStart:H CommEnd:V+ Mode:V+ SetStyle:V+ Settei1:V- EndP:V- "
                                u"OpenF:V+ SndFile:V+ RevFile:V+ SaveSelText:V+ SndSelText:V+ SndALetter:V- SndAWord:V+"_s));
    QVERIFY(!f_cTxEd1->Combo1->isVisible());
    QVERIFY(!f_cTxEd1->Combo1->isEnabled());
    QCOMPARE(QApplication::focusWidget(), f_cTxEd1->Text1);
    QCOMPARE(m_Main1.Snd_LineBuf, QString());
    QCOMPARE(f_Main1->StatusBar1->Panels(3), u"直接送信ﾓｰﾄﾞ"_s);

    // Switching back restores the chat mode, the combo and the chat text in panel 3.
    f_Main1->mnu_SndAWord->trigger();
    QCOMPARE(m_Main1.flg_ChatMode, int16_t(1));
    QVERIFY(f_cTxEd1->Combo1->isVisible());
    QCOMPARE(f_Main1->StatusBar1->Panels(3), u"ﾁｬｯﾄﾓｰﾄﾞ"_s);
}

void tst_MenuState::transferRunning_data()
{
    // The row's number picks the request flag from the array in the test below, so the rows and
    // that array must stay in the same order.
    QTest::addColumn<int>("which");
    QTest::newRow("file send") << 0;
    QTest::newRow("file receive") << 1;
    QTest::newRow("send selection") << 2;
}

void tst_MenuState::transferRunning()
{
    QFETCH(int, which);
    AppFixture app;
    QVERIFY(app.openLink());
    // Index 0 is a file send, 1 a file receive and 2 a selection send, matching the rows of
    // transferRunning_data.
    int16_t *flag[] = {&m_Main1.req_SndFile, &m_Main1.req_RevFile, &m_Main1.req_SndSelText};
    *flag[which] = 1;
    // Setting a flag alone changes no menu; the menus follow the flags only when this call is
    // made.
    p_MenuSet_sub();
    // All three transfers expect one state: File1, Edit, Mode and SetStyle are disabled while
    // CommEnd stays enabled.
    QCOMPARE(menuState(), split(u"File1:V- Edit:V- CommStart:H CommEnd:V+ Mode:V- SetStyle:V- Settei1:V- EndP:V- "
                                u"OpenF:V+ SndFile:V+ RevFile:V+ SaveSelText:V+ SndSelText:V+ SndALetter:V+ SndAWord:V-"_s));
    *flag[which] = 0;
    // Clearing the flag and applying the menus again must enable File1 and Mode again.
    p_MenuSet_sub();
    QVERIFY(f_Main1->mnu_File1->isEnabled());
    QVERIFY(f_Main1->mnu_Mode->isEnabled());
}

void tst_MenuState::statusLine_data()
{
    // The handshake is a code in a string; the two terminators are numbers. In these rows 0 shows
    // CR/LF while 1 and 12 both show CR, and the unknown code "9" leaves nothing after "[HS]".
    QTest::addColumn<QString>("handshake");
    QTest::addColumn<int>("sndTerm");
    QTest::addColumn<int>("rcvTerm");
    QTest::addColumn<QString>("panel2");
    QTest::newRow("none") << "0" << 0 << 0 << "[P]3, [S]19200,E,7,2, [HS]Non, [送]CR/LF, [受]CR/LF ,[ﾌｧｲﾙ]/x/a.pkf";
    QTest::newRow("xon") << "1" << 1 << 0 << "[P]3, [S]19200,E,7,2, [HS]XOnOff, [送]CR, [受]CR/LF ,[ﾌｧｲﾙ]/x/a.pkf";
    QTest::newRow("rts") << "2" << 0 << 1 << "[P]3, [S]19200,E,7,2, [HS]R/Cts, [送]CR/LF, [受]CR ,[ﾌｧｲﾙ]/x/a.pkf";
    QTest::newRow("both") << "3" << 12 << 12 << "[P]3, [S]19200,E,7,2, [HS]Both, [送]CR, [受]CR ,[ﾌｧｲﾙ]/x/a.pkf";
    QTest::newRow("unknown code") << "9" << 0 << 0 << "[P]3, [S]19200,E,7,2, [HS], [送]CR/LF, [受]CR/LF ,[ﾌｧｲﾙ]/x/a.pkf";
}

void tst_MenuState::statusLine()
{
    QFETCH(QString, handshake);
    QFETCH(int, sndTerm);
    QFETCH(int, rcvTerm);
    QFETCH(QString, panel2);
    AppFixture app;
    m_Main1.flg_CommOpen = 1;   // the status line reads the state only
    m_Main1.Comm_Port = u"3"_s;
    m_Main1.Comm_Setting = u"19200,E,7,2"_s;
    m_Main1.Comm_HndShake = handshake;
    m_Main1.Snd_Term = int16_t(sndTerm);
    m_Main1.Rcv_Term = int16_t(rcvTerm);
    m_Main1.Stng_FileName = u"/x/a.pkf"_s;
    // The panels are built from the state set above, with no port opened.
    p_StatusSet_sub(QString());
    // Put back after the panels are built; the text already written to them is what is checked
    // below.
    m_Main1.flg_CommOpen = 0;
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信接続中"_s);
    QCOMPARE(f_Main1->StatusBar1->Panels(2), panel2);
    QCOMPARE(f_Main1->StatusBar1->Panels(3), u"ﾁｬｯﾄﾓｰﾄﾞ"_s);
}

void tst_MenuState::messageKeepsPanel2()
{
    AppFixture app;
    QVERIFY(app.openLink());
    // Taken before the message so that the test can show the message leaves panel 2 as it was.
    const QString panel2 = f_Main1->StatusBar1->Panels(2);
    p_StatusSet_sub(u"通信中は終了できません"_s);
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信中は終了できません"_s);
    QCOMPARE(f_Main1->StatusBar1->Panels(2), panel2);
    QCOMPARE(f_Main1->StatusBar1->Panels(3), u"ﾁｬｯﾄﾓｰﾄﾞ"_s);
    // An empty message brings back the link's state in panel 1.
    p_StatusSet_sub(QString());
    QCOMPARE(f_Main1->StatusBar1->Panels(1), u"通信接続中"_s);
}

void tst_MenuState::settingsPanelKeepsTheFileName()
{
    AppFixture app;
    QVERIFY(app.openLink());
    // The settings summary the fixture's link opens with; the file name is appended to it after
    // "[ﾌｧｲﾙ]".
    const QString summary = u"[P]1, [S]9600,N,8,1, [HS]Non, [送]CR/LF, [受]CR/LF ,[ﾌｧｲﾙ]"_s;
    const QString whole = summary + app.folder() + u"/def.pkf"_s;
    // The path's last folder must match the one written into `middle` below, or the
    // middle-shortened text cannot be right.
    QVERIFY(app.folder().endsWith(u"/Pel-Kora"_s));
    QCOMPARE(f_Main1->StatusBar1->Panels(2), whole);
    // value(1) gives a null pointer when there are fewer than two such labels, so the QVERIFY
    // below fails the test rather than crashing; the second label is taken as the settings panel.
    auto *panel = f_Main1->StatusBar1->findChildren<Platform::FittedLabel *>().value(1);
    QVERIFY(panel);
    // The tooltip holds the whole text even while the label shows a shortened one.
    QCOMPARE(panel->toolTip(), whole);
    const QFontMetrics metrics = panel->fontMetrics();
    // The width left for text: the contents width less the margin on both sides and the indent.
    const auto room = [panel] { return panel->contentsRect().width() - 2 * panel->margin() - panel->indent(); };
    // Counts the horizontal ellipsis character, U+2026.
    const auto ellipses = [](const QString &text) { return text.count(QChar(0x2026)); };

    // At the window's default size: the front of the settings, "…", the file's name.
    QVERIFY2(metrics.horizontalAdvance(whole) > room(), "the window's default size is wide enough for the whole text");
    const QString shown = panel->text();
    QVERIFY2(shown.startsWith(u"[P]1, [S]9600,N,8,1"_s), qPrintable(shown));
    QVERIFY2(shown.endsWith(QChar(0x2026) + u"/def.pkf"_s), qPrintable(shown));
    QCOMPARE(ellipses(shown), 1);
    // The shortened text must fit in the room it was shortened for.
    QVERIFY(metrics.horizontalAdvance(shown) <= room());

    // Wider: the whole summary and the end of the path, shortened in its middle.
    const QSize size = f_Main1->size();
    // Taken at the default size; widen() adds the text's width beyond this room to the window's
    // width.
    const int defaultRoom = room();
    const auto widen = [&](const QString &text) {
        // For a window 800 wide with 500 of room and a text 620 wide, this asks for 800 + 620 −
        // 500 + 2 = 922, with two pixels to spare, on the reckoning that the panel gains each
        // pixel the window gains.
        const QSize wanted(size.width() + metrics.horizontalAdvance(text) - defaultRoom + 2, size.height());
        // The first resize right after the window is shown is taken for the window system's
        // framing, and the window is placed again; the next one is the operator's.
        for (int attempt = 0; attempt < 2 && f_Main1->size() != wanted; ++attempt)
            f_Main1->resize(wanted);
        // Fails if the window system would not give the size asked for.
        QCOMPARE(f_Main1->size(), wanted);
    };
    // The whole summary, one ellipsis, then the end of the path.
    const QString middle = summary + QChar(0x2026) + u"/Pel-Kora/def.pkf"_s;
    widen(middle);
    // QTRY_COMPARE waits, because the label is fitted again only once the resize has been handled.
    QTRY_COMPARE(panel->text(), middle);
    // Wide enough, the whole text; back to the default size, shortened again.
    widen(whole);
    QTRY_COMPARE(panel->text(), whole);
    // Back at the first size, the text must be shortened exactly as it was at the start.
    f_Main1->resize(size);
    QTRY_COMPARE(panel->text(), shown);
    // The shortening is in the label only; the panel's own text stays whole.
    QCOMPARE(f_Main1->StatusBar1->Panels(2), whole);
}

// QTEST_MAIN makes a full QApplication, which the windows and widgets in these tests need.
QTEST_MAIN(tst_MenuState)
#include "tst_menustate.moc"
