// The communication monitor inside a real main window: loading, layout, close requests, F2,
// direct-send keys with and without the input method, chat lines and the input box's list.
#include "core/appstate.h"
#include "core/commlink.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/desktop.h"
#include "platform/yield.h"
#include "windows/mainwindow.h"

#include "uitesthelpers.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each value sets one byte to 255: Red the lowest byte, Green the next, Blue the third, and Yellow
// the lowest two. The four values differ, so loadAppliesFontAndColours can tell every colour slot
// apart.
constexpr int32_t Red = 255;
constexpr int32_t Green = 255 * 256;
constexpr int32_t Blue = 255 * 65536;
constexpr int32_t Yellow = 255 + 255 * 256;

// Builds the Snd_Data queue expected for direct-send keys. Each text becomes a SendItem whose flag
// is false, while the chat tests expect true for the lines they send.
QList<SendItem> keys(const QStringList &texts)
{
    QList<SendItem> items;
    for (const QString &t : texts)
        items.append(SendItem{t, false});
    return items;
}

} // namespace

// Drives a real MonitorWindow inside one shared MainWindow. m_Main1 and f_cTxEd1 are not members
// of this class but shared state, so init() resets the state and loads a monitor before every
// test, and cleanup() unloads it again.
class tst_MonitorWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loadStartsNewDocument();
    void loadAppliesFontAndColours();
    void layoutFollowsResize();
    void closeRequest_data();
    void closeRequest();
    void f2AbortsTransfer_data();
    void f2AbortsTransfer();
    void directSendKeys();
    void directSendControlKeys_data();
    void directSendControlKeys();
    void chatModeKeysAreNotSent();
    void inputMethodLineSendsCommittedText();
    void inputMethodTextErasedEnterSendsCr();
    void inputMethodBackspaceTakesOffComposedText();
    void chatLinesKeepFiveNewest();
    void chatRepeatedLineKeepsOrder();
    void chatEmptyLine();
    void focusPutsCaretAtEnd_data();
    void focusPutsCaretAtEnd();
    void focusMovedToMonitorPutsCaretAtEnd();
    void typedTextTakesCharacterColour();
    void rightButtonPopsUpEditMenu_data();
    void rightButtonPopsUpEditMenu();

private:
    void typeChat(const QString &line);
    QStringList chatList() const;
    CommLink link;
    // Created once in initTestCase and kept on screen for all tests; each monitor is a subwindow
    // in its MDI area.
    MainWindow *m_main = nullptr;
};

void tst_MonitorWindow::initTestCase()
{
    // Test mode is switched on before the main window exists, so any standard path it reads or
    // writes points at test locations and not at the user's own.
    QStandardPaths::setTestModeEnabled(true);
    m_main = new MainWindow;
    m_main->show();
    // Waiting for exposure makes geometry, focus and key events behave as they do in a shown
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
}

void tst_MonitorWindow::cleanupTestCase()
{
    delete m_main;
}

void tst_MonitorWindow::init()
{
    // A fresh AppState keeps flags from the previous test from leaking into this one, and the link
    // is marked open before Load is called.
    m_Main1 = AppState();
    m_Main1.flg_CommOpen = 1;
    QVERIFY(MonitorWindow::Load());
    // Load leaves the monitor in f_cTxEd1, which the tests use directly.
    QVERIFY(f_cTxEd1);
}

void tst_MonitorWindow::cleanup()
{
    // Transfer requests are cleared and the closing flag is set first, because closeRequest shows
    // that Unload refuses to close while a transfer is requested or the link is not closing.
    m_Main1.req_SndFile = m_Main1.req_RevFile = m_Main1.req_SndSelText = 0;
    m_Main1.flg_CommClosing = 1;
    MonitorWindow::Unload();
    QVERIFY(!f_cTxEd1);
    // Pending events are processed before the MDI area is checked, so the subwindow's removal has
    // finished.
    Platform::DoEvents();
    QVERIFY(m_main->mdiArea()->subWindowList().isEmpty());
}

// Types a line and Enter into the input box, after whatever is there (Enter empties it).
void tst_MonitorWindow::typeChat(const QString &line)
{
    // Combo1 keeps what it already holds, so the line is added after that text; in chat mode the
    // Return then queues the line.
    QTest::keyClicks(f_cTxEd1->Combo1, line);
    QTest::keyClick(f_cTxEd1->Combo1, Qt::Key_Return);
}

QStringList tst_MonitorWindow::chatList() const
{
    QStringList list;
    // The entries are read from index 0 down, and the chat tests expect the newest line at index
    // 0.
    for (int i = 0; i < f_cTxEd1->Combo1->ListCount(); ++i)
        list << f_cTxEd1->Combo1->List(i);
    return list;
}

void tst_MonitorWindow::loadStartsNewDocument()
{
    // The expected document is the default file name under the application path.
    const QString name = App::path(u"新規.txt"_s);
    QCOMPARE(m_Main1.Doc_FileName, name);
    // The title is a fixed caption, then " - " and the file name; frmCaption replaces only the
    // name part.
    QCOMPARE(f_cTxEd1->subWindow()->windowTitle(), u"通信モニター画面 - "_s + name);
    QVERIFY(f_cTxEd1->subWindow()->isMaximized());
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(f_cTxEd1->Text1->Text(), QString());
    QCOMPARE(f_cTxEd1->Combo1->Text(), QString());
    QCOMPARE(f_cTxEd1->Combo1->ListCount(), 0);

    f_cTxEd1->frmCaption(u"/tmp/log.txt"_s);
    QCOMPARE(f_cTxEd1->subWindow()->windowTitle(), u"通信モニター画面 - /tmp/log.txt"_s);

    // A new link gets a fresh monitor: nothing of the previous one survives.
    f_cTxEd1->Text1->AppendAtEnd(u"old\r\n"_s);
    typeChat(u"old line"_s);
    // Unload closes only while flg_CommClosing is set. The flag is cleared again so the next
    // monitor starts on a link that is not closing.
    m_Main1.flg_CommClosing = 1;
    QVERIFY(MonitorWindow::Unload());
    m_Main1.flg_CommClosing = 0;
    QVERIFY(MonitorWindow::Load());
    // The text, the chat list and the title are all back to their defaults, so Load builds new
    // state rather than reusing the old monitor's.
    QCOMPARE(f_cTxEd1->Text1->Text(), QString());
    QCOMPARE(f_cTxEd1->Combo1->ListCount(), 0);
    QCOMPARE(f_cTxEd1->subWindow()->windowTitle(), u"通信モニター画面 - "_s + name);
}

void tst_MonitorWindow::loadAppliesFontAndColours()
{
    // The monitor is unloaded first because the font and colours are expected to be applied when
    // Load runs.
    m_Main1.flg_CommClosing = 1;
    QVERIFY(MonitorWindow::Unload());
    m_Main1.flg_CommClosing = 0;
    m_Main1.Font_Name = u"DejaVu Sans Mono"_s;
    m_Main1.Font_Size = 14;
    m_Main1.Font_Bold = true;
    m_Main1.Font_Italic = true;
    // The asserts below tie the slots in order to the character colour, the monitor background,
    // the input box's text and the input box's background.
    m_Main1.Gmn_Color = {Red, Green, Blue, Yellow};
    QVERIFY(MonitorWindow::Load());

    const QFont font = f_cTxEd1->Text1->font();
    QCOMPARE(font.family(), u"DejaVu Sans Mono"_s);
    QCOMPARE(font.pointSize(), 14);
    QVERIFY(font.bold());
    QVERIFY(font.italic());
    // Only Text1 takes the configured font.
    QVERIFY(f_cTxEd1->Combo1->font() != font);   // the input box keeps its own font

    QCOMPARE(f_cTxEd1->Text1->SelColor(), Red);
    QCOMPARE(f_cTxEd1->Text1->BackColor(), Green);
    // BackColor is also written into the palette's Base role, which the widget paints as its
    // background.
    QCOMPARE(f_cTxEd1->Text1->palette().color(QPalette::Base), Platform::colorFromValue(Green));
    QCOMPARE(f_cTxEd1->Combo1->palette().color(QPalette::Text), Platform::colorFromValue(Blue));
    QCOMPARE(f_cTxEd1->Combo1->palette().color(QPalette::Base), Platform::colorFromValue(Yellow));

    f_cTxEd1->Text1->AppendAtEnd(u"received"_s);
    // Text appended after Load takes the character colour from slot 0.
    QCOMPARE(colorAt(*f_cTxEd1->Text1, 0), Red);
}

void tst_MonitorWindow::layoutFollowsResize()
{
    MonitorWindow *w = f_cTxEd1;
    // The monitor's subwindow is maximized, so resizing the main window resizes the monitor too.
    m_main->resize(700, 500);
    Platform::DoEvents();
    const int comboHeight = w->Combo1->height();
    QVERIFY(comboHeight > 0);
    QVERIFY(w->width() > 0);
    // Combo1 spans the full width at the bottom at its own height, and Text1 fills the space above
    // with a one-pixel gap. With a height of 400 and a combo height of 24, Text1 is 375 high and
    // Combo1 starts at y 376.
    QCOMPARE(w->Text1->geometry(), QRect(0, 0, w->width(), w->height() - comboHeight - 1));
    QCOMPARE(w->Combo1->geometry(), QRect(0, w->height() - comboHeight, w->width(), comboHeight));

    // A second size checks that the layout is worked out again on each resize, not only once.
    m_main->resize(640, 420);
    Platform::DoEvents();
    QCOMPARE(w->Text1->geometry(), QRect(0, 0, w->width(), w->height() - comboHeight - 1));
    QCOMPARE(w->Combo1->geometry(), QRect(0, w->height() - comboHeight, w->width(), comboHeight));

    // Lower than the input box: nothing moves.
    const QRect text = w->Text1->geometry();
    const QRect combo = w->Combo1->geometry();
    // Half the combo height leaves no room for Text1, and the previous geometry is kept instead.
    w->resize(300, comboHeight / 2);
    QCOMPARE(w->Text1->geometry(), text);
    QCOMPARE(w->Combo1->geometry(), combo);

    // The strip for the input box stays when direct-send mode hides it.
    w->Combo1->setVisible(false);
    // The monitor is resized directly with no event processing, so the layout has to follow inside
    // the resize itself. With a combo height of 24, Text1 is 275 high.
    w->resize(400, 300);
    QCOMPARE(w->Text1->geometry(), QRect(0, 0, 400, 300 - comboHeight - 1));
}

void tst_MonitorWindow::closeRequest_data()
{
    // Each row sets the transfer request, the closing flag and the route (the subwindow's close
    // box or Unload), then gives the expected result: closed or not, beeps, flg_Abort and
    // req_CommEnd.
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<int>("closing");
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<int>("abort");
    QTest::addColumn<int>("commEnd");
    // An idle link that is not closing stays open and only asks for the link to end.
    QTest::newRow("idle: ask to end the link") << "" << 0 << false << false << 0 << 0 << 1;
    QTest::newRow("idle, close box") << "" << 0 << true << false << 0 << 0 << 1;
    // Any transfer gives one beep, sets flg_Abort and asks for the link to end, while the monitor
    // stays open.
    QTest::newRow("file send") << "SndFile" << 0 << false << false << 1 << 1 << 1;
    QTest::newRow("file send, close box") << "SndFile" << 0 << true << false << 1 << 1 << 1;
    QTest::newRow("file receive") << "RevFile" << 0 << false << false << 1 << 1 << 1;
    QTest::newRow("send selection") << "SndSelText" << 0 << true << false << 1 << 1 << 1;
    // Only a link that is closing with no transfer lets the monitor close, and then nothing else
    // is set.
    QTest::newRow("link closing") << "" << 1 << false << true << 0 << 0 << 0;
    QTest::newRow("link closing, close box") << "" << 1 << true << true << 0 << 0 << 0;
    // A transfer outranks closing: the monitor stays open and the transfer is aborted.
    QTest::newRow("transfer while closing") << "SndFile" << 1 << false << false << 1 << 1 << 1;
}

void tst_MonitorWindow::closeRequest()
{
    QFETCH(QString, transfer);
    QFETCH(int, closing);
    QFETCH(bool, closeBox);
    QFETCH(bool, closed);
    QFETCH(int, beeps);
    QFETCH(int, abort);
    QFETCH(int, commEnd);

    // Each request flag comes from the row's name, so at most one of them is set per row.
    m_Main1.req_SndFile = transfer == u"SndFile"_s;
    m_Main1.req_RevFile = transfer == u"RevFile"_s;
    m_Main1.req_SndSelText = transfer == u"SndSelText"_s;
    m_Main1.flg_CommClosing = int16_t(closing);
    // The beep count builds up across tests, so only the difference from this point is compared.
    const int beepsBefore = Platform::beepCount();

    // The close box has to give exactly the same results as Unload, since both are checked against
    // the same row.
    if (closeBox)
        f_cTxEd1->subWindow()->close();
    else
        QCOMPARE(MonitorWindow::Unload(), closed);

    // f_cTxEd1 is null exactly when the monitor closed.
    QCOMPARE(f_cTxEd1 == nullptr, closed);
    QCOMPARE(Platform::beepCount() - beepsBefore, beeps);
    QCOMPARE(int(m_Main1.flg_Abort), abort);
    QCOMPARE(int(m_Main1.req_CommEnd), commEnd);
    if (closed) {
        Platform::DoEvents();
        QVERIFY(m_main->mdiArea()->subWindowList().isEmpty());
        m_Main1.flg_CommClosing = 0;
        QVERIFY(MonitorWindow::Load());   // cleanup() expects a monitor
    } else {
        // A refused close leaves the monitor visible.
        QVERIFY(f_cTxEd1->isVisible());
    }
}

void tst_MonitorWindow::f2AbortsTransfer_data()
{
    // F2 with a send request pending beeps once and sets flg_Abort, from either widget; without a
    // request it does nothing.
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("beeps");
    QTest::newRow("transfer, monitor text") << true << "Text1" << 1;
    QTest::newRow("transfer, input box") << true << "Combo1" << 1;
    QTest::newRow("no transfer, monitor text") << false << "Text1" << 0;
    QTest::newRow("no transfer, input box") << false << "Combo1" << 0;
}

void tst_MonitorWindow::f2AbortsTransfer()
{
    QFETCH(bool, transfer);
    QFETCH(QString, target);
    QFETCH(int, beeps);

    m_Main1.req_SndFile = transfer ? 1 : 0;
    // In direct-send mode a typed key would land in Snd_Data, which lets the test check that F2
    // types nothing.
    m_Main1.flg_ChatMode = 0;
    QWidget *widget = target == u"Text1"_s ? static_cast<QWidget *>(f_cTxEd1->Text1)
                                                       : static_cast<QWidget *>(f_cTxEd1->Combo1);
    const int beepsBefore = Platform::beepCount();
    QTest::keyClick(widget, Qt::Key_F2);
    QCOMPARE(Platform::beepCount() - beepsBefore, beeps);
    // The expected beep count, 0 or 1, also serves as the expected flg_Abort value.
    QCOMPARE(int(m_Main1.flg_Abort), beeps);
    // F2 never asks for the link to end.
    QCOMPARE(int(m_Main1.req_CommEnd), 0);
    QVERIFY(m_Main1.Snd_Data.isEmpty());   // F2 types nothing
}

void tst_MonitorWindow::directSendKeys()
{
    m_Main1.flg_ChatMode = 0;
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    QTest::keyClick(text, Qt::Key_A);
    QTest::keyClick(text, Qt::Key_B);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_C);
    // Each key is queued, none replaces another.
    QCOMPARE(m_Main1.Snd_Data, keys({u"a"_s, u"b"_s, u"\b"_s, u"c"_s}));
    QCOMPARE(m_Main1.Snd_LineBuf, u"ac"_s);
    QCOMPARE(text->Text(), u"ac"_s);

    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(m_Main1.Snd_Data.last(), (SendItem{u"\r"_s, false}));
    QCOMPARE(m_Main1.Snd_LineBuf, QString());
    // Enter queues a CR, empties the line buffer and shows CR LF in the monitor.
    QCOMPARE(text->Text(), u"ac\r\n"_s);

    // Backspace on an empty line buffer: still sent, the buffer stays empty.
    QTest::keyClick(text, Qt::Key_Backspace);
    QCOMPARE(m_Main1.Snd_Data.last(), (SendItem{u"\b"_s, false}));
    QCOMPARE(m_Main1.Snd_LineBuf, QString());
    // Six items in all: a, b, \b, c, \r and this last \b.
    QCOMPARE(m_Main1.Snd_Data.size(), 6);
}

void tst_MonitorWindow::directSendControlKeys_data()
{
    // Key events as the window system delivers them, with the text it gives each key.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("lineBuf");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << u"\r"_s << QStringList{u"\r"_s} << u""_s;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << u"\r"_s << QStringList{u"\r"_s} << u""_s;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << u"\t"_s << QStringList{u"\t"_s} << u"xy\t"_s;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << u"\x1b"_s << QStringList{u"\x1b"_s} << u"xy\x1b"_s;
    QTest::newRow("Ctrl+B") << int(Qt::Key_B) << int(Qt::ControlModifier) << u"\x02"_s << QStringList{u"\x02"_s} << u"xy\x02"_s;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << u"\x1a"_s << QStringList{u"\x1a"_s} << u"xy\x1a"_s;
    QTest::newRow("Shift+a") << int(Qt::Key_A) << int(Qt::ShiftModifier) << u"A"_s << QStringList{u"A"_s} << u"xyA"_s;
    QTest::newRow("kana key") << int(Qt::Key_unknown) << int(Qt::NoModifier) << u"ｱ"_s
                              << QStringList{u"ｱ"_s} << u"xyｱ"_s;
    // Both characters of one event go out as separate queue items.
    QTest::newRow("two characters in one event") << int(Qt::Key_P) << int(Qt::NoModifier) << "pq"
                                                 << QStringList{u"p"_s, u"q"_s} << u"xypq"_s;
    QTest::newRow("arrow sends nothing") << int(Qt::Key_Left) << int(Qt::NoModifier) << "" << QStringList{} << "xy";
    QTest::newRow("Delete sends nothing") << int(Qt::Key_Delete) << int(Qt::NoModifier) << "\x7f" << QStringList{} << "xy";
    QTest::newRow("F5 sends nothing") << int(Qt::Key_F5) << int(Qt::NoModifier) << "" << QStringList{} << "xy";
}

void tst_MonitorWindow::directSendControlKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);
    QFETCH(QString, lineBuf);

    m_Main1.flg_ChatMode = 0;
    // The line buffer starts as "xy" so each row shows its effect on it. Enter empties it, Tab,
    // Esc and Ctrl chords are appended as characters, and keys that send nothing leave it as it
    // is.
    m_Main1.Snd_LineBuf = u"xy"_s;
    // The events are built by hand rather than with keyClick, so each row's exact text reaches the
    // widget: empty for arrows and F5, DEL for Delete.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCoreApplication::sendEvent(f_cTxEd1->Text1, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
    QCoreApplication::sendEvent(f_cTxEd1->Text1, &release);
    QCOMPARE(m_Main1.Snd_Data, keys(sent));
    QCOMPARE(m_Main1.Snd_LineBuf, lineBuf);
}

void tst_MonitorWindow::chatModeKeysAreNotSent()
{
    m_Main1.flg_ChatMode = 1;
    // In chat mode keys in Text1 are edited only locally: nothing is queued, the line buffer stays
    // untouched and Enter just breaks the line.
    QTest::keyClicks(f_cTxEd1->Text1, u"ab"_s);
    QTest::keyClick(f_cTxEd1->Text1, Qt::Key_Return);
    QVERIFY(m_Main1.Snd_Data.isEmpty());
    QCOMPARE(m_Main1.Snd_LineBuf, QString());
    QCOMPARE(f_cTxEd1->Text1->Text(), u"ab\r\n"_s);   // edited locally
}

void tst_MonitorWindow::inputMethodLineSendsCommittedText()
{
    m_Main1.flg_ChatMode = 0;
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    text->AppendAtEnd(u"OK\r\n"_s);
    QTest::keyClick(text, Qt::Key_A);
    QTest::keyClick(text, Qt::Key_B);
    // commitText comes from uitesthelpers. The committed text is shown at once but held back
    // instead of being sent.
    commitText(text, u"漢字"_s);
    QCOMPARE(text->Text(), u"OK\r\nab漢字"_s);
    QCOMPARE(m_Main1.Snd_Data, keys({u"a"_s, u"b"_s}));   // the committed text is not sent key by key

    QTest::keyClick(text, Qt::Key_Return);
    // "a" and "b" already went out key by key, so Enter sends only the composed part with its CR,
    // as a single item.
    QCOMPARE(m_Main1.Snd_Data, keys({u"a"_s, u"b"_s, u"漢字\r"_s}));
    QCOMPARE(m_Main1.Snd_LineBuf, QString());
    QCOMPARE(text->Text(), u"OK\r\nab漢字\r\n"_s);

    // The Enter ended the input method's line: the next keys are sent one by one again.
    QTest::keyClick(text, Qt::Key_X);
    QCOMPARE(m_Main1.Snd_Data.last(), (SendItem{u"x"_s, false}));
    QCOMPARE(m_Main1.Snd_LineBuf, u"x"_s);

    // A whole line composed with the input method goes out in one piece.
    m_Main1.Snd_Data.clear();
    // With no composed text pending, this Enter goes out as a lone CR.
    QTest::keyClick(text, Qt::Key_Return);
    commitText(text, u"日本"_s);
    commitText(text, u"語"_s);
    QTest::keyClick(text, Qt::Key_Return);
    // Two commits on one line are joined and sent as one piece.
    QCOMPARE(m_Main1.Snd_Data, keys({u"\r"_s, u"日本語\r"_s}));

    // Received text before the keys on the same line (a prompt) is not sent back.
    m_Main1.Snd_Data.clear();
    text->AppendAtEnd(u"login: "_s);
    QTest::keyClick(text, Qt::Key_A);
    QTest::keyClick(text, Qt::Key_B);
    commitText(text, u"漢字"_s);
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(m_Main1.Snd_Data, keys({u"a"_s, u"b"_s, u"漢字\r"_s}));

    // Keys typed after the composed text stand after it on the line and go out with it.
    m_Main1.Snd_Data.clear();
    commitText(text, u"字"_s);
    QTest::keyClick(text, Qt::Key_X);
    // While composed text is pending, plain keys are held back too, and nothing goes out until
    // Enter.
    QVERIFY(m_Main1.Snd_Data.isEmpty());
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(m_Main1.Snd_Data, keys({u"字x\r"_s}));
}

void tst_MonitorWindow::inputMethodTextErasedEnterSendsCr()
{
    // Composed text erased again leaves nothing of the input method's: Enter is a plain key.
    m_Main1.flg_ChatMode = 0;
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    commitText(text, u"字"_s);
    // Backspace takes the composed character off, and nothing is sent because the device never had
    // it.
    QTest::keyClick(text, Qt::Key_Backspace);
    QCOMPARE(text->Text(), QString());
    QVERIFY(m_Main1.Snd_Data.isEmpty());
    QTest::keyClick(text, Qt::Key_Return);
    // With nothing composed left, Enter sends a plain CR.
    QCOMPARE(m_Main1.Snd_Data, keys({u"\r"_s}));
    QCOMPARE(text->Text(), u"\r\n"_s);
}

void tst_MonitorWindow::inputMethodBackspaceTakesOffComposedText()
{
    m_Main1.flg_ChatMode = 0;
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    QTest::keyClicks(text, u"abc"_s);
    commitText(text, u"漢字"_s);
    // The queue is cleared so only what the Backspaces send is counted.
    m_Main1.Snd_Data.clear();
    // Backspaces take off composed text, which the device never saw: nothing is sent.
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Backspace);
    QVERIFY(m_Main1.Snd_Data.isEmpty());
    // The line buffer is still "abc" because composed text never entered it.
    QCOMPARE(m_Main1.Snd_LineBuf, u"abc"_s);
    QCOMPARE(text->Text(), u"abc"_s);
    // With the composed text gone, Backspace takes off a character the device has.
    QTest::keyClick(text, Qt::Key_Backspace);
    QCOMPARE(m_Main1.Snd_Data, keys({u"\b"_s}));
    QCOMPARE(m_Main1.Snd_LineBuf, u"ab"_s);
    QCOMPARE(text->Text(), u"ab"_s);
}

void tst_MonitorWindow::chatLinesKeepFiveNewest()
{
    m_Main1.flg_ChatMode = 1;
    const QStringList lines = {u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s};
    for (const QString &line : lines)
        typeChat(line);
    // Only the five newest lines are listed, newest first, so "one" has been dropped.
    QCOMPARE(chatList(), (QStringList{u"six"_s, u"five"_s, u"four"_s, u"three"_s, u"two"_s}));
    QCOMPARE(m_Main1.Snd_Data.size(), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(m_Main1.Snd_Data[i], (SendItem{lines[i] + u"\r"_s, true}));
    QCOMPARE(f_cTxEd1->Combo1->Text(), QString());   // emptied as each line was queued
}

void tst_MonitorWindow::chatRepeatedLineKeepsOrder()
{
    m_Main1.flg_ChatMode = 1;
    typeChat(u"AT"_s);
    typeChat(u"ATZ"_s);
    typeChat(u"ATI"_s);
    typeChat(u"ATZ"_s);
    // The repeated "ATZ" is not moved to the top of the list.
    QCOMPARE(chatList(), (QStringList{u"ATI"_s, u"ATZ"_s, u"AT"_s}));
    typeChat(u"at"_s);   // case matters
    QCOMPARE(chatList(), (QStringList{u"at"_s, u"ATI"_s, u"ATZ"_s, u"AT"_s}));
    QCOMPARE(m_Main1.Snd_Data.size(), 5);
    // The repeated "ATZ" is still sent: it is the fourth queued item of five.
    QCOMPARE(m_Main1.Snd_Data[3], (SendItem{u"ATZ\r"_s, true}));
}

void tst_MonitorWindow::chatEmptyLine()
{
    m_Main1.flg_ChatMode = 1;
    typeChat(u"first"_s);
    typeChat(QString());
    // An empty line sends a lone CR, which is queued as a chat item.
    QCOMPARE(m_Main1.Snd_Data.last(), (SendItem{u"\r"_s, true}));
    QCOMPARE(chatList(), (QStringList{u""_s, u"first"_s}));
    typeChat(QString());
    // A second empty line adds no new entry.
    QCOMPARE(chatList(), (QStringList{u""_s, u"first"_s}));
}

void tst_MonitorWindow::focusPutsCaretAtEnd_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("toEnd");
    // Focus that arrives fresh puts the caret at the end and clears the selection.
    QTest::newRow("click") << int(Qt::MouseFocusReason) << true;
    QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason) << true;
    QTest::newRow("a command sets the focus") << int(Qt::OtherFocusReason) << true;
    QTest::newRow("access key") << int(Qt::ShortcutFocusReason) << true;
    // The focus only comes back from where it was borrowed: the selection stays.
    QTest::newRow("menu or pop-up closed") << int(Qt::PopupFocusReason) << false;
    QTest::newRow("menu bar left") << int(Qt::MenuBarFocusReason) << false;
    QTest::newRow("window active again") << int(Qt::ActiveWindowFocusReason) << false;
}

void tst_MonitorWindow::focusPutsCaretAtEnd()
{
    QFETCH(int, reason);
    QFETCH(bool, toEnd);
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    text->setText(u"abc\r\ndef"_s);
    text->setSelStart(1);
    text->setSelLength(5);   // "bc" CR LF "d"
    // A FocusOut is sent before the FocusIn, both with the row's reason, as a real move of focus
    // would do.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::FocusReason(reason));
    QCoreApplication::sendEvent(text, &focusOut);
    QFocusEvent focusIn(QEvent::FocusIn, Qt::FocusReason(reason));
    QCoreApplication::sendEvent(text, &focusIn);
    // 8 is the text length: 3 for "abc", 2 for CR LF and 3 for "def".
    QCOMPARE(text->SelStart(), toEnd ? 8 : 1);
    QCOMPARE(text->SelLength(), toEnd ? 0 : 5);
}

void tst_MonitorWindow::focusMovedToMonitorPutsCaretAtEnd()
{
    m_main->activateWindow();
    // The window has to be active for setFocus to give the widget focus. The QTRY checks wait
    // because focus changes can arrive through the event loop.
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    text->setText(u"abc\r\ndef"_s);

    // From the input box by a command, by a click and by Shift+Tab.
    const auto fromInputBox = [&] {
        f_cTxEd1->Combo1->setFocus();
        QTRY_VERIFY(f_cTxEd1->Combo1->hasFocus());
        text->setSelStart(1);
        text->setSelLength(3);
    };
    fromInputBox();
    text->setFocus();
    QTRY_VERIFY(text->hasFocus());
    QCOMPARE(text->SelStart(), 8);
    QCOMPARE(text->SelLength(), 0);

    fromInputBox();
    // A right-click both focuses Text1 and pops up the edit menu, and the caret still moves to the
    // end.
    QTest::mousePress(text->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QTRY_VERIFY(m_main->editMenu->isVisible());
    QVERIFY(text->hasFocus());
    QCOMPARE(text->SelStart(), 8);
    // The menu is hidden so the next case does not start with a pop-up open.
    m_main->editMenu->hide();

    fromInputBox();
    // Shift+Tab from the input box moves focus back to Text1.
    QTest::keyClick(f_cTxEd1->Combo1, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(text->hasFocus());
    QCOMPARE(text->SelStart(), 8);
    QCOMPARE(text->SelLength(), 0);
}

void tst_MonitorWindow::typedTextTakesCharacterColour()
{
    m_Main1.flg_ChatMode = 0;
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    m_Main1.Gmn_Color[0] = Red;
    // The character colour is red, so "abc" is appended in red.
    text->setSelColor(Red);
    text->AppendAtEnd(u"abc"_s);
    // The configured colour changes; every caret or selection change picks it up, so text
    // typed over a selection takes it, not the colour of what it replaces.
    m_Main1.Gmn_Color[0] = Blue;
    text->setSelStart(1);
    text->setSelLength(1);
    // The selection covers "b", which is still red.
    QCOMPARE(colorAt(*text, 1), Red);
    // "z" replaces "b" in blue while its neighbours stay red.
    QTest::keyClick(text, Qt::Key_Z);
    QCOMPARE(text->Text(), u"azc"_s);
    QCOMPARE(colorAt(*text, 0), Red);
    QCOMPARE(colorAt(*text, 1), Blue);
    QCOMPARE(colorAt(*text, 2), Red);
    // The caret sits after "z", so the composed character goes in at index 2 and is also blue.
    commitText(text, u"字"_s);
    QCOMPARE(colorAt(*text, 2), Blue);
}

void tst_MonitorWindow::rightButtonPopsUpEditMenu_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<bool>("shown");
    QTest::newRow("right button") << int(Qt::RightButton) << false << true;
    // A right-click during a receive shows no menu, and the left button never shows it.
    QTest::newRow("right button during a transfer") << int(Qt::RightButton) << true << false;
    QTest::newRow("left button") << int(Qt::LeftButton) << false << false;
}

void tst_MonitorWindow::rightButtonPopsUpEditMenu()
{
    QFETCH(int, button);
    QFETCH(bool, transfer);
    QFETCH(bool, shown);

    m_Main1.req_RevFile = transfer ? 1 : 0;
    QVERIFY(!m_main->editMenu->isVisible());
    QTest::mousePress(f_cTxEd1->Text1->viewport(), Qt::MouseButton(button), {}, QPoint(10, 10));
    QTest::mouseRelease(f_cTxEd1->Text1->viewport(), Qt::MouseButton(button), {}, QPoint(10, 10));
    QCOMPARE(m_main->editMenu->isVisible(), shown);
    // The menu is hidden so the next row starts with it closed, as the check before the press
    // requires.
    m_main->editMenu->hide();
}

// Widgets need a full application object, so this test uses QTEST_MAIN rather than the guiless
// main.
QTEST_MAIN(tst_MonitorWindow)
#include "tst_monitorwindow.moc"
