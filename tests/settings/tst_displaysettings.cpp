// The monitor's font and colours, chosen from the 書式 menu by keys as an operator would, with
// the font and colour dialogs answered from a script and the display settings dialog driven by
// clicks while it runs modally.

#include "appfixture.h"
#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/combobox.h"
#include "platform/desktop.h"
#include "settings/displaysettingsdialog.h"
#include "uitesthelpers.h"
#include "windows/mainwindow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Drives the monitor's 書式 menu by keys to change the display font and colours, then checks the
// state in memory, the monitor widgets and the settings file on disk. chooseStyleCommand opens the
// menu and picks an item, which only raises a request flag. The fixture's main-loop pass then acts
// on that flag and opens the dialog. The display dialog runs modally inside that pass, so
// runDisplayDialog reaches it through a timer, runs the test's steps and makes sure it closes.
// Each test builds its own AppFixture with the link open and queues the scripted font or colour
// answers before choosing the command.
const int32_t red = 255;
// Each colour takes one byte, with red lowest: 255 is red, 255 * 256 green and 255 * 65536 blue,
// so red + green is 65535.
const int32_t blue = 255 * 65536;
const int32_t green = 255 * 256;

// Returns the settings file as lines without their CR LF ends, so "a\r\nb\r\n" gives ["a", "b"].
// The empty piece after the last LF is dropped, so the count matches the file's lines.
QList<QByteArray> settingsLines()
{
    QList<QByteArray> lines = readBytes(m_Main1.Stng_FileName).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// Opens the 書式 menu with Alt+I on the monitor text and chooses the item whose accelerator is
// `key`; true when the item's request is set.
bool chooseStyleCommand(Qt::Key key, int16_t AppState::*request)
{
    Platform::RichTextBox *t = f_cTxEd1->Text1;
    if (!focusWindowControl(f_Main1, t))
        return false;
    QMenu *menu = f_Main1->mnu_SetStyle->menu<QMenu *>();
    QTest::keyClick(t, Qt::Key_I, Qt::AltModifier);
    // The menu pops up asynchronously. Waiting until it is visible keeps the item key from going
    // to the text box.
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) {
        qWarning("no menu");
        return false;
    }
    QTest::keyClick(menu, key);
    if (!QTest::qWaitFor([menu] { return !menu->isVisible(); }))
        return false;
    f_Main1->activateWindow();
    // Choosing the item only raises the request, and nothing acts on it until the next main-loop
    // pass. A 1 here shows that the right item was reached.
    return m_Main1.*request == 1;
}

// Chooses "画面の表示(&L)" and runs the main loop's pass that shows the dialog; `act` runs on
// the dialog once it is shown, and must close it. False when the dialog never showed.
bool runDisplayDialog(AppFixture &app, const std::function<void(GmnStDialog &)> &act)
{
    if (!chooseStyleCommand(Qt::Key_L, &AppState::req_SetGamen))
        return false;
    bool shown = false;
    // The dialog runs its own modal loop inside app.pass(), so the test cannot act after pass
    // returns. A 5 ms timer keeps firing inside that loop and acts once the dialog is the active
    // modal widget.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!f_GmnSt || !f_GmnSt->isVisible() || QApplication::activeModalWidget() != f_GmnSt)
            return;
        poll.stop();
        shown = true;
        act(*f_GmnSt);
        // A check that failed inside `act` returned early; close the dialog anyway.
        if (f_GmnSt && f_GmnSt->isVisible())
            f_GmnSt->reject();
    });
    poll.start();
    app.pass();
    poll.stop();
    // Success needs three things: `act` ran, the pass cleared the request, and f_GmnSt was reset
    // after the dialog closed.
    return shown && m_Main1.req_SetGamen == 0 && !f_GmnSt;
}

// Chooses `entry` of the dialog's list by keys and clicks "色の選択".
void chooseColour(GmnStDialog &dlg, int entry)
{
    dlg.Combo1->setFocus();
    // Home selects entry 0 and each Down moves one entry, so `entry` is the index in the colour
    // list; entry 3 takes three presses.
    QTest::keyClick(dlg.Combo1, Qt::Key_Home);
    for (int i = 0; i < entry; ++i)
        QTest::keyClick(dlg.Combo1, Qt::Key_Down);
    // The scripted colour dialog answers with the next queued colour, or cancels when cancelNext
    // was queued.
    QTest::mouseClick(dlg.Command2, Qt::LeftButton);
}

int32_t paletteValue(const QWidget *w, QPalette::ColorRole role)
{
    // Converts to the same packed integer form as Gmn_Color, so the value compares directly with
    // red, green and blue.
    return Platform::colorToValue(w->palette().color(role));
}

} // namespace

class tst_DisplaySettings : public QObject
{
    Q_OBJECT
private slots:
    void fontChoice_data();
    void fontChoice();
    void fontCancelChangesNothing();
    void dialogShowsTheColours();
    void redTextColour();
    void cancelChangesNothing();
    void twoColourChoices();
    void okWithoutChoiceRewritesFile();
};

void tst_DisplaySettings::fontChoice_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("stored");
    // Both rows check half-to-even rounding of the chosen size. The result must appear in
    // Font_Size, in the monitor font and in the file.
    QTest::newRow("10.5 rounds down to even") << 10.5 << 10;
    QTest::newRow("11.5 rounds up to even") << 11.5 << 12;
}

void tst_DisplaySettings::fontChoice()
{
    QFETCH(double, points);
    QFETCH(int, stored);

    AppFixture app;
    QVERIFY(app.openLink());
    // Confirmed in the settings dialog but not saved yet: the font change writes it too.
    m_Main1.Comm_Setting = u"19200,E,7,2"_s;
    const QString before = f_cTxEd1->Text1->font().family();
    // Queues the font dialog's answer: the family, the point size, bold on and italic off.
    app.dialogs.answerFont(u"DejaVu Sans Mono"_s, points, true, false);

    QVERIFY(chooseStyleCommand(Qt::Key_F, &AppState::req_SetFont));
    app.pass();

    QCOMPARE(m_Main1.req_SetFont, int16_t(0));
    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(app.dialogs.shown[0].kind, ShownDialog::Font);
    QCOMPARE(app.dialogs.shown[0].title, u"ﾌｫﾝﾄの指定"_s);
    QCOMPARE(app.dialogs.shown[0].text, before);   // starts from the monitor's font
    QCOMPARE(m_Main1.Font_Name, u"DejaVu Sans Mono"_s);
    QCOMPARE(int(m_Main1.Font_Size), stored);
    QVERIFY(m_Main1.Font_Bold);
    QVERIFY(!m_Main1.Font_Italic);
    QCOMPARE(f_cTxEd1->Text1->font().pointSize(), stored);
    QVERIFY(f_cTxEd1->Text1->font().bold());

    const QList<QByteArray> lines = settingsLines();
    // The save rewrites the whole 14-line file. Index 1 holds the communication setting, and 4 to
    // 7 hold the font name, the size, and bold and italic as T or F.
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines[1], QByteArray("19200,E,7,2"));
    QCOMPARE(lines[4], QByteArray("DejaVu Sans Mono"));
    QCOMPARE(lines[5], QByteArray::number(stored));
    QCOMPARE(lines[6], QByteArray("T"));
    QCOMPARE(lines[7], QByteArray("F"));
    // Every line ends with CR LF, the last one included.
    QVERIFY(readBytes(m_Main1.Stng_FileName).endsWith("\r\n"));
}

void tst_DisplaySettings::fontCancelChangesNothing()
{
    AppFixture app;
    QVERIFY(app.openLink());
    const QByteArray file = readBytes(m_Main1.Stng_FileName);
    const QFont font = f_cTxEd1->Text1->font();
    // The next scripted dialog is cancelled, so the font dialog returns without a choice.
    app.dialogs.cancelNext();

    QVERIFY(chooseStyleCommand(Qt::Key_F, &AppState::req_SetFont));
    app.pass();

    QCOMPARE(m_Main1.req_SetFont, int16_t(0));
    QCOMPARE(app.dialogs.shown.size(), 1);
    QVERIFY(app.dialogs.messageTexts().isEmpty());
    // The name and size stay at the defaults the fixture set.
    QCOMPARE(m_Main1.Font_Name, u"MSｺﾞｼｯｸ"_s);
    QCOMPARE(int(m_Main1.Font_Size), 9);
    QCOMPARE(f_cTxEd1->Text1->font(), font);
    // A cancelled choice writes nothing, so the file keeps its bytes.
    QCOMPARE(readBytes(m_Main1.Stng_FileName), file);
}

void tst_DisplaySettings::dialogShowsTheColours()
{
    AppFixture app;
    QVERIFY(app.openLink());
    // Four different values, one per list entry, show which preview property each entry feeds.
    m_Main1.Gmn_Color = {red, green, blue, red + green};

    QVERIFY(runDisplayDialog(app, [](GmnStDialog &dlg) {
        QCOMPARE(dlg.windowTitle(), u"画面の設定"_s);
        QCOMPARE(dlg.Frame1->title(), u"サンプル"_s);
        QCOMPARE(dlg.Label1->text(), QString());
        QCOMPARE(dlg.Label2->text(), u"ABCDEFG . : ; /"_s);
        QCOMPARE(dlg.Label3->text(), u"ABCDEFG . : ; /"_s);
        QCOMPARE(dlg.Combo1->count(), 4);
        QCOMPARE(dlg.Combo1->itemText(2), u" 入力ﾎﾞｯｸｽの文字  "_s);
        QCOMPARE(dlg.Combo1->currentIndex(), 0);
        QCOMPARE(dlg.Command2->text(), u"色の選択"_s);
        QCOMPARE(dlg.Command1[0]->text(), u"OK"_s);
        QCOMPARE(dlg.Command1[1]->text(), u"ｷｬﾝｾﾙ "_s);
        // Entry 0 colours Label2's text and entry 1 Label1's background. Entries 2 and 3 colour
        // the text and background of Label3.
        QCOMPARE(paletteValue(dlg.Label2, QPalette::WindowText), red);
        QCOMPARE(paletteValue(dlg.Label1, QPalette::Window), green);
        QCOMPARE(paletteValue(dlg.Label3, QPalette::WindowText), blue);
        QCOMPARE(paletteValue(dlg.Label3, QPalette::Window), red + green);
        // Label2 sits inside Label1 and does not fill its own background, so its text is drawn
        // over Label1's colour.
        QVERIFY(dlg.Label2->parentWidget() == dlg.Label1);
        QVERIFY(!dlg.Label2->autoFillBackground());
        QTest::mouseClick(dlg.Command1[1], Qt::LeftButton);
    }));
}

void tst_DisplaySettings::redTextColour()
{
    AppFixture app;
    QVERIFY(app.openLink());
    Platform::RichTextBox *t = f_cTxEd1->Text1;
    QVERIFY(app.device.write("before\r\n"));
    QVERIFY(app.runUntil([t] { return t->Text() == u"before\r\n"_s; }));
    // Text received before the change starts in colour 0.
    QCOMPARE(colorAt(*t, 0), 0);
    app.dialogs.answerColor(red);

    QVERIFY(runDisplayDialog(app, [](GmnStDialog &dlg) {
        chooseColour(dlg, 0);
        // The preview changes as soon as a colour is chosen, before OK.
        QCOMPARE(paletteValue(dlg.Label2, QPalette::WindowText), red);
        QTest::mouseClick(dlg.Command1[0], Qt::LeftButton);
    }));

    QCOMPARE(app.dialogs.shown.size(), 1);
    QCOMPARE(m_Main1.Gmn_Color[0], red);
    // OK recolours text already shown, here positions 0 and 5 of "before", and leaves the caret at
    // the end.
    QCOMPARE(colorAt(*t, 0), red);
    QCOMPARE(colorAt(*t, 5), red);
    QCOMPARE(t->SelStart(), t->Length());
    // Index 8 of the file is the first colour entry, written as its decimal value.
    QCOMPARE(settingsLines().value(8), QByteArray("255"));
    QCOMPARE(settingsLines().size(), 14);

    QVERIFY(app.device.write("after"));
    QVERIFY(app.runUntil([t] { return t->Text() == u"before\r\nafter"_s; }));
    // Text arriving after the change takes the new colour too. "before\r\n" is 8 characters long,
    // so positions 8 and 12 are the first and last letters of "after".
    QCOMPARE(colorAt(*t, 8), red);
    QCOMPARE(colorAt(*t, 12), red);
}

void tst_DisplaySettings::cancelChangesNothing()
{
    AppFixture app;
    QVERIFY(app.openLink());
    Platform::RichTextBox *t = f_cTxEd1->Text1;
    // The text is set directly, without the device, so there is something to recolour.
    t->setText(u"text\r\n"_s);
    const auto colours = m_Main1.Gmn_Color;
    const QByteArray file = readBytes(m_Main1.Stng_FileName);
    app.dialogs.answerColor(red);
    app.dialogs.answerColor(blue);

    QVERIFY(runDisplayDialog(app, [](GmnStDialog &dlg) {
        chooseColour(dlg, 0);
        chooseColour(dlg, 1);
        QTest::mouseClick(dlg.Command1[1], Qt::LeftButton);
    }));

    // Both colour dialogs were shown, yet Cancel drops both choices. The state, the text colour,
    // the background and the file all stay as they were.
    QCOMPARE(app.dialogs.shown.size(), 2);
    QCOMPARE(m_Main1.Gmn_Color, colours);
    QCOMPARE(colorAt(*t, 0), 0);
    QCOMPARE(t->BackColor(), 16777215);
    QCOMPARE(readBytes(m_Main1.Stng_FileName), file);
}

void tst_DisplaySettings::twoColourChoices()
{
    AppFixture app;
    QVERIFY(app.openLink());
    app.dialogs.answerColor(red);
    app.dialogs.answerColor(blue);

    QVERIFY(runDisplayDialog(app, [](GmnStDialog &dlg) {
        chooseColour(dlg, 0);
        chooseColour(dlg, 3);
        // The list keeps the last entry chosen.
        QCOMPARE(dlg.Combo1->currentIndex(), 3);
        QTest::mouseClick(dlg.Command1[0], Qt::LeftButton);
    }));

    // Entries 1 and 2 keep their defaults, 16777215 and 0.
    QCOMPARE(m_Main1.Gmn_Color, (std::array<int32_t, 4>{red, 16777215, 0, blue}));
    // Entry 3 becomes the base colour of the monitor's input box.
    QCOMPARE(paletteValue(f_cTxEd1->Combo1, QPalette::Base), blue);
    const QList<QByteArray> lines = settingsLines();
    QCOMPARE(lines.size(), 14);
    QCOMPARE(lines[8], QByteArray::number(red));
    QCOMPARE(lines[11], QByteArray::number(blue));
    // The colour dialog starts from the colour last chosen in it, in this dialog or the next.
    QCOMPARE(app.dialogs.shown[1].color, red);
    // The third colour dialog, opened in the next display dialog, is cancelled.
    app.dialogs.cancelNext();
    QVERIFY(runDisplayDialog(app, [](GmnStDialog &dlg) {
        chooseColour(dlg, 2);
        QCOMPARE(paletteValue(dlg.Label3, QPalette::WindowText), 0);   // cancelled: unchanged
        QTest::mouseClick(dlg.Command1[1], Qt::LeftButton);
    }));
    QCOMPARE(app.dialogs.shown.size(), 3);
    // That third dialog started from blue, the colour chosen last in the run before.
    QCOMPARE(app.dialogs.shown[2].color, blue);
    QVERIFY(app.dialogs.messageTexts().isEmpty());
}

void tst_DisplaySettings::okWithoutChoiceRewritesFile()
{
    AppFixture app;
    QVERIFY(app.openLink());
    {
        // Spoils the settings file, so the check below can show that OK writes it again.
        QFile stale(m_Main1.Stng_FileName);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("stale\r\n");
    }

    QVERIFY(runDisplayDialog(app, [](GmnStDialog &dlg) {
        QTest::mouseClick(dlg.Command1[0], Qt::LeftButton);
    }));

    // OK with no choice opens no colour dialog.
    QVERIFY(app.dialogs.shown.isEmpty());
    // OK alone rewrites the whole file from the current state, which here is still the defaults.
    QCOMPARE(readBytes(m_Main1.Stng_FileName), defaultSettingsFile);
}

QTEST_MAIN(tst_DisplaySettings)
#include "tst_displaysettings.moc"
