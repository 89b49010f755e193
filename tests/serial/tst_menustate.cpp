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

namespace {

// "name:H" hidden (a hidden action is never enabled), else "name:V" with "+" enabled or "-"
// disabled.
QString itemState(const char *name, const QAction *a)
{
    if (!a->isVisible())
        return QString::fromLatin1(name) + QLatin1String(":H");
    return QString::fromLatin1(name) + QLatin1String(a->isEnabled() ? ":V+" : ":V-");
}

QStringList menuState()
{
    MainWindow *w = f_Main1;
    return {itemState("File1", w->mnu_File1), itemState("Edit", w->mnu_Edit), itemState("CommStart", w->mnu_CommStart),
            itemState("CommEnd", w->mnu_CommEnd), itemState("Mode", w->mnu_Mode), itemState("SetStyle", w->mnu_SetStyle),
            itemState("Settei1", w->mnu_Settei1), itemState("EndP", w->mnu_EndP), itemState("OpenF", w->mnu_OpenF),
            itemState("SndFile", w->mnu_SndFile), itemState("RevFile", w->mnu_RevFile),
            itemState("SaveSelText", w->mnu_SaveSelText), itemState("SndSelText", w->mnu_SndSelText),
            itemState("SndALetter", w->mnu_SndALetter), itemState("SndAWord", w->mnu_SndAWord)};
}

QStringList split(const char *text)
{
    return QString::fromLatin1(text).split(u' ');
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
    p_MenuSet_sub();
    p_StatusSet_sub(QString());
    QCOMPARE(menuState(), split("File1:V+ Edit:H CommStart:V+ CommEnd:H Mode:H SetStyle:H Settei1:V+ EndP:V+ "
                                "OpenF:V- SndFile:V- RevFile:V- SaveSelText:V- SndSelText:V- SndALetter:V+ SndAWord:V+"));
    QCOMPARE(f_Main1->StatusBar1->Panels(1), QString::fromUtf8("通信切断中"));
}

void tst_MenuState::openChat()
{
    AppFixture app;
    QVERIFY(app.openLink());
    QCOMPARE(menuState(), split("File1:V+ Edit:V+ CommStart:H CommEnd:V+ Mode:V+ SetStyle:V+ Settei1:V- EndP:V- "
                                "OpenF:V+ SndFile:V+ RevFile:V+ SaveSelText:V+ SndSelText:V+ SndALetter:V+ SndAWord:V-"));
    QVERIFY(f_cTxEd1->Combo1->isVisible());
    QVERIFY(f_cTxEd1->Combo1->isEnabled());
    QCOMPARE(QApplication::focusWidget() == f_cTxEd1->Combo1 || QApplication::focusWidget()->parentWidget() == f_cTxEd1->Combo1, true);
}

void tst_MenuState::directSendMode()
{
    AppFixture app;
    QVERIFY(app.openLink());
    m_Main1.Snd_LineBuf = QStringLiteral("ab");
    f_Main1->mnu_SndALetter->trigger();
    QCOMPARE(m_Main1.flg_ChatMode, int16_t(0));
    QCOMPARE(menuState(), split("File1:V+ Edit:V+ CommStart:H CommEnd:V+ Mode:V+ SetStyle:V+ Settei1:V- EndP:V- "
                                "OpenF:V+ SndFile:V+ RevFile:V+ SaveSelText:V+ SndSelText:V+ SndALetter:V- SndAWord:V+"));
    QVERIFY(!f_cTxEd1->Combo1->isVisible());
    QVERIFY(!f_cTxEd1->Combo1->isEnabled());
    QCOMPARE(QApplication::focusWidget(), f_cTxEd1->Text1);
    QCOMPARE(m_Main1.Snd_LineBuf, QString());
    QCOMPARE(f_Main1->StatusBar1->Panels(3), QString::fromUtf8("直接送信ﾓｰﾄﾞ"));

    f_Main1->mnu_SndAWord->trigger();
    QCOMPARE(m_Main1.flg_ChatMode, int16_t(1));
    QVERIFY(f_cTxEd1->Combo1->isVisible());
    QCOMPARE(f_Main1->StatusBar1->Panels(3), QString::fromUtf8("ﾁｬｯﾄﾓｰﾄﾞ"));
}

void tst_MenuState::transferRunning_data()
{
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
    int16_t *flag[] = {&m_Main1.req_SndFile, &m_Main1.req_RevFile, &m_Main1.req_SndSelText};
    *flag[which] = 1;
    p_MenuSet_sub();
    QCOMPARE(menuState(), split("File1:V- Edit:V- CommStart:H CommEnd:V+ Mode:V- SetStyle:V- Settei1:V- EndP:V- "
                                "OpenF:V+ SndFile:V+ RevFile:V+ SaveSelText:V+ SndSelText:V+ SndALetter:V+ SndAWord:V-"));
    *flag[which] = 0;
    p_MenuSet_sub();
    QVERIFY(f_Main1->mnu_File1->isEnabled());
    QVERIFY(f_Main1->mnu_Mode->isEnabled());
}

void tst_MenuState::statusLine_data()
{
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
    m_Main1.Comm_Port = QStringLiteral("3");
    m_Main1.Comm_Setting = QStringLiteral("19200,E,7,2");
    m_Main1.Comm_HndShake = handshake;
    m_Main1.Snd_Term = int16_t(sndTerm);
    m_Main1.Rcv_Term = int16_t(rcvTerm);
    m_Main1.Stng_FileName = QStringLiteral("/x/a.pkf");
    p_StatusSet_sub(QString());
    m_Main1.flg_CommOpen = 0;
    QCOMPARE(f_Main1->StatusBar1->Panels(1), QString::fromUtf8("通信接続中"));
    QCOMPARE(f_Main1->StatusBar1->Panels(2), panel2);
    QCOMPARE(f_Main1->StatusBar1->Panels(3), QString::fromUtf8("ﾁｬｯﾄﾓｰﾄﾞ"));
}

void tst_MenuState::messageKeepsPanel2()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const QString panel2 = f_Main1->StatusBar1->Panels(2);
    p_StatusSet_sub(QString::fromUtf8("通信中は終了できません"));
    QCOMPARE(f_Main1->StatusBar1->Panels(1), QString::fromUtf8("通信中は終了できません"));
    QCOMPARE(f_Main1->StatusBar1->Panels(2), panel2);
    QCOMPARE(f_Main1->StatusBar1->Panels(3), QString::fromUtf8("ﾁｬｯﾄﾓｰﾄﾞ"));
    p_StatusSet_sub(QString());
    QCOMPARE(f_Main1->StatusBar1->Panels(1), QString::fromUtf8("通信接続中"));
}

void tst_MenuState::settingsPanelKeepsTheFileName()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const QString summary = QString::fromUtf8("[P]1, [S]9600,N,8,1, [HS]Non, [送]CR/LF, [受]CR/LF ,[ﾌｧｲﾙ]");
    const QString whole = summary + app.folder() + QStringLiteral("/def.pkf");
    QVERIFY(app.folder().endsWith(QStringLiteral("/Pel-Kora")));
    QCOMPARE(f_Main1->StatusBar1->Panels(2), whole);
    auto *panel = f_Main1->StatusBar1->findChildren<Platform::FittedLabel *>().value(1);
    QVERIFY(panel);
    QCOMPARE(panel->toolTip(), whole);
    const QFontMetrics metrics = panel->fontMetrics();
    const auto room = [panel] { return panel->contentsRect().width() - 2 * panel->margin() - panel->indent(); };
    const auto ellipses = [](const QString &text) { return text.count(QChar(0x2026)); };

    // At the window's default size: the front of the settings, "…", the file's name.
    QVERIFY2(metrics.horizontalAdvance(whole) > room(), "the window's default size is wide enough for the whole text");
    const QString shown = panel->text();
    QVERIFY2(shown.startsWith(QStringLiteral("[P]1, [S]9600,N,8,1")), qPrintable(shown));
    QVERIFY2(shown.endsWith(QChar(0x2026) + QStringLiteral("/def.pkf")), qPrintable(shown));
    QCOMPARE(ellipses(shown), 1);
    QVERIFY(metrics.horizontalAdvance(shown) <= room());

    // Wider: the whole summary and the end of the path, shortened in its middle.
    const QSize size = f_Main1->size();
    const int defaultRoom = room();
    const auto widen = [&](const QString &text) {
        const QSize wanted(size.width() + metrics.horizontalAdvance(text) - defaultRoom + 2, size.height());
        // The first resize right after the window is shown is taken for the window system's
        // framing, and the window is placed again; the next one is the operator's.
        for (int attempt = 0; attempt < 2 && f_Main1->size() != wanted; ++attempt)
            f_Main1->resize(wanted);
        QCOMPARE(f_Main1->size(), wanted);
    };
    const QString middle = summary + QChar(0x2026) + QStringLiteral("/Pel-Kora/def.pkf");
    widen(middle);
    QTRY_COMPARE(panel->text(), middle);
    // Wide enough, the whole text; back to the default size, shortened again.
    widen(whole);
    QTRY_COMPARE(panel->text(), whole);
    f_Main1->resize(size);
    QTRY_COMPARE(panel->text(), shown);
    QCOMPARE(f_Main1->StatusBar1->Panels(2), whole);
}

QTEST_MAIN(tst_MenuState)
#include "tst_menustate.moc"
