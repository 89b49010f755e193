// Send selection chosen from the File menu by keys, with a pseudo-terminal as the device.

#include "appfixture.h"
#include "uitesthelpers.h"
#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/cp932codec.h"
#include "platform/platformerror.h"
#include "windows/mainwindow.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString title = u"選択された内容を送信"_s;

// Puts `before + selection + after` in the monitor with `selection` selected.
void selectInMonitor(const QString &before, const QString &selection, const QString &after)
{
    Platform::RichTextBox *t = f_cTxEd1->Text1;
    t->setText(before + selection + after);
    t->setSelStart(before.size());
    t->setSelLength(selection.size());
}

// Selects as selectInMonitor() does and chooses "選択された内容を送信(&J)" from the File menu,
// opened by keys on the monitor text.
bool chooseSendSelection(const QString &before, const QString &selection, const QString &after)
{
    Platform::RichTextBox *t = f_cTxEd1->Text1;
    if (!focusWindowControl(f_Main1, t))
        return false;
    // Focus first: the monitor puts the caret at the end when it gets the focus.
    selectInMonitor(before, selection, after);
    QMenu *menu = f_Main1->fileMenu;
    QTest::keyClick(t, Qt::Key_F, Qt::AltModifier);
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) {
        qWarning("no menu");
        return false;
    }
    QTest::keyClick(menu, Qt::Key_J);
    if (!QTest::qWaitFor([menu] { return !menu->isVisible(); }))
        return false;
    // The offscreen platform leaves a closed menu's window active; a window manager gives the
    // activation back to the main window.
    f_Main1->activateWindow();
    return m_Main1.req_SndSelText == 1;
}

// Runs `act` once, the first time the program has a character waiting in its transmit buffer
// while the device holds the line back.
class OnHeld
{
public:
    OnHeld(PtyDevice &device, std::function<void()> act) : m_device(device), m_act(std::move(act))
    {
        m_device.holdOutput(true);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_done || !f_Main1->MSComm1.PortOpen())
                return;
            try {
                if (f_Main1->MSComm1.OutBufferCount() == 0)
                    return;
            } catch (const Platform::Error &) {
                return;
            }
            m_done = true;
            m_act();
        });
        m_timer.start();
    }
    ~OnHeld()
    {
        m_timer.stop();
        m_device.holdOutput(false);
    }
    bool done() const { return m_done; }

private:
    PtyDevice &m_device;
    std::function<void()> m_act;
    QTimer m_timer;
    bool m_done = false;
};

} // namespace

class tst_SendSelection : public QObject
{
    Q_OBJECT
private slots:
    void sendsWithinLimit_data();
    void sendsWithinLimit();
    void f2StopsSending();
    void lostDeviceShowsErrorBox();
};

void tst_SendSelection::sendsWithinLimit_data()
{
    QTest::addColumn<QString>("maxLen");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QStringList>("messages");

    const QString too = u"選択した文字数が多すぎます。\r     選択文字数 > "_s;
    QString a256;
    for (int i = 0; i < 256; ++i)
        a256 += QChar(u'!' + i % 90);
    QTest::newRow("at the default limit") << "256" << a256 << true << QStringList();
    QTest::newRow("one over the default limit") << "256" << a256 + u'x' << false << QStringList{too + u"256文字"_s};
    QTest::newRow("double-byte characters count one each") << "256" << QString(256, QChar(0x3042)) << true << QStringList();
    QTest::newRow("limit shown as stored") << " 3 " << "abcd" << false << QStringList{too + u" 3 文字"_s};
    QTest::newRow("lines sent as they stand") << "256" << "a\r\nb\r\n" << true << QStringList();

    const QString notNumber = u"送信文字数の上限 \"abc\" は数値ではありません。\r既定値の 256 文字を上限として送信します。"_s;
    QTest::newRow("limit not a number: the default") << "abc" << a256 << true << QStringList{notNumber};
    QTest::newRow("limit not a number, one over the default") << "abc" << a256 + u'x' << false
                                                               << QStringList{notNumber, too + u"256文字"_s};
}

void tst_SendSelection::sendsWithinLimit()
{
    QFETCH(QString, maxLen);
    QFETCH(QString, selection);
    QFETCH(bool, sent);
    QFETCH(QStringList, messages);

    AppFixture app;
    QVERIFY(app.openLink());
    m_Main1.SndSel_MaxLen = maxLen;
    QVERIFY(chooseSendSelection(u"前の行\r\n"_s, selection, u"\r\n後"_s));
    QCOMPARE(f_cTxEd1->Text1->SelText(), selection);
    const qsizetype caret = f_cTxEd1->Text1->SelStart();

    app.pass();

    QCOMPARE(m_Main1.req_SndSelText, int16_t(0));
    QCOMPARE(app.dialogs.messageTexts(), messages);
    for (const ShownDialog &d : app.dialogs.shown)
        QCOMPARE(d.title, title);
    QCOMPARE(app.device.readFor(50), sent ? Cp932::encode(selection) : QByteArray());
    // Nothing is echoed; after a send the caret is at the end and the selection gone.
    QCOMPARE(f_cTxEd1->Text1->Text(), u"前の行\r\n"_s + selection + u"\r\n後"_s);
    QCOMPARE(f_cTxEd1->Text1->SelStart(), sent ? f_cTxEd1->Text1->Length() : caret);
    QCOMPARE(f_cTxEd1->Text1->SelLength(), sent ? 0 : selection.size());
}

void tst_SendSelection::f2StopsSending()
{
    AppFixture app;
    QVERIFY(app.openLink());
    QVERIFY(chooseSendSelection(QString(), u"abcdef"_s, u"gh"_s));
    {
        OnHeld f2(app.device, [] { QTest::keyClick(f_cTxEd1->Text1, Qt::Key_F2); });
        app.pass();
        QVERIFY(f2.done());
    }
    QCOMPARE(m_Main1.flg_Abort, int16_t(1));
    // The character already handed to the port goes out; the rest is dropped, silently.
    QCOMPARE(app.device.readFor(50), QByteArray("a"));
    QCOMPARE(app.dialogs.shown.size(), 0);
    QCOMPARE(f_cTxEd1->Text1->SelStart(), f_cTxEd1->Text1->Length());
    QCOMPARE(m_Main1.flg_CommOpen, int16_t(1));
}

void tst_SendSelection::lostDeviceShowsErrorBox()
{
    AppFixture app;
    QVERIFY(app.openLink());
    QVERIFY(chooseSendSelection(u"x"_s, u"abcdef"_s, QString()));
    {
        OnHeld gone(app.device, [&] { app.device.closeMaster(); });
        app.pass();
        QVERIFY(gone.done());
    }
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown[0].title, u"s_SndSelText_sub"_s);
    QVERIFY2(app.dialogs.shown[0].text.startsWith(u"選択されたﾌｧｲﾙ送信ｴﾗｰ\r"_s), qPrintable(app.dialogs.shown[0].text));
    QVERIFY(app.dialogs.shown[0].text.size() > u"選択されたﾌｧｲﾙ送信ｴﾗｰ\r"_s.size());
    // The caret stays where it was.
    QCOMPARE(f_cTxEd1->Text1->SelStart(), 1);
}

QTEST_MAIN(tst_SendSelection)
#include "tst_sendselection.moc"
