// Reading back the monitor while a device sends: the view the operator holds, the scrollbar
// that counts lines, and the ways back to the end, through the program's own windows and main
// loop with a pseudo-terminal as COM1 that the test plays the device on.
#include "appfixture.h"
#include "uitesthelpers.h"
#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/combobox.h"
#include "platform/desktop.h"
#include "serial/menustate.h"
#include "windows/mainwindow.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// `count` lines "line NNNNN ..." ended by CR LF, as a device sends them.
QByteArray numberedLines(int count, int from = 0)
{
    QByteArray bytes;
    for (int i = from; i < from + count; ++i)
        bytes += "line " + QByteArray::number(i).rightJustified(5, '0') + " ...\r\n";
    return bytes;
}

Platform::RichTextBox *monitor()
{
    return f_cTxEd1->Text1;
}

// The device sends `bytes` (ASCII, CR LF line ends) and the loop runs until the monitor holds
// them.
bool receive(AppFixture &app, const QByteArray &bytes)
{
    const qsizetype expected = monitor()->Length() + bytes.size();
    return app.device.write(bytes) && app.runUntil([&] { return monitor()->Length() == expected; }, 30000);
}

// The number of the line at the top of the monitor's view.
int topNumber()
{
    return monitor()->TextMid(firstShown(*monitor()), 10).mid(5).toInt();
}

int rowHeight()
{
    return monitor()->fontMetrics().lineSpacing();
}

// The middle of the scrollbar's thumb.
QPoint thumbCentre(const QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
}

// After a menu the offscreen platform leaves the menu's window active; a window manager gives
// the activation back to the main window, as done here.
bool mainWindowActiveAgain()
{
    QCoreApplication::processEvents();
    f_Main1->activateWindow();
    return QTest::qWaitFor([] { return QGuiApplication::focusWindow() == f_Main1->windowHandle(); });
}

} // namespace

class tst_Scrollback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heldViewWhileDeviceSends();
    void scrollbarMiddleShowsMiddleLine();
    void typingInDirectSendModeFollows();
    void clickFromInputBoxLandsWhereAimed();
};

void tst_Scrollback::heldViewWhileDeviceSends()
{
    AppFixture app;
    QVERIFY(app.openLink());
    Platform::RichTextBox *text = monitor();
    QVERIFY(receive(app, numberedLines(400)));
    QVERIFY(text->following());
    QCOMPARE(topNumber(), text->TopLine());

    // The operator turns the wheel back and selects two lines with the mouse.
    for (int turn = 0; turn < 4; ++turn)
        turnWheel(text->viewport(), -5);
    QVERIFY(!text->following());
    const int row = rowHeight();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(2, 2 * row + row / 2));
    QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(2, 4 * row + row / 2));
    QVERIFY(text->hasFocus());
    const QString selected = text->SelText();
    QCOMPARE(selected.count(QStringLiteral("\r\n")), 2);
    QVERIFY(selected.startsWith(QStringLiteral("line ")));
    const qsizetype selStart = text->SelStart();
    const qint64 top = text->TopLine();
    const int number = topNumber();
    QVERIFY(number < 400 - 50);

    // The device goes on sending: the view, the caret and the selection stay.
    const QByteArray more = numberedLines(400, 400);
    QVERIFY(receive(app, more));
    QVERIFY(!text->following());
    QCOMPARE(text->heldArrivals(), more.size());
    QCOMPARE(text->TopLine(), top);
    QCOMPARE(topNumber(), number);
    QCOMPARE(text->lineScrollBar()->value(), top);
    QCOMPARE(text->SelStart(), selStart);
    QCOMPARE(text->SelText(), selected);

    // "コピー(&C)" from the Edit menu, opened with the keys, copies the selection.
    QTest::keyClick(text, Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(f_Main1->editMenu->isVisible());
    QTest::keyClick(f_Main1->editMenu, Qt::Key_C);
    QTRY_VERIFY(!f_Main1->editMenu->isVisible());
    QVERIFY(mainWindowActiveAgain());
    QVERIFY(receive(app, numberedLines(50, 800)));
    app.pass();
    QCOMPARE(Platform::Clipboard::GetText(), selected);
    QCOMPARE(text->SelText(), selected);
    QCOMPARE(topNumber(), number);

    // Back at the end, the view follows what arrives, as the receive display always did.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(text->following());
    QCOMPARE(text->heldArrivals(), 0);
    text->setSelStart(3);
    text->setSelLength(5);
    QVERIFY(receive(app, numberedLines(10, 850)));
    QCOMPARE(text->SelStart(), text->Length());
    QCOMPARE(text->SelLength(), 0);
    QCOMPARE(text->lineScrollBar()->value(), text->lineScrollBar()->maximum());
    QCOMPARE(topNumber(), text->TopLine());
}

void tst_Scrollback::scrollbarMiddleShowsMiddleLine()
{
    // 20,000 lines: the thumb dragged to the middle of its groove shows the middle lines, and
    // its size is the share of the lines in view.
    AppFixture app;
    QVERIFY(app.openLink());
    Platform::RichTextBox *text = monitor();
    QVERIFY(receive(app, numberedLines(20000)));
    QScrollBar *bar = text->lineScrollBar();
    QCOMPARE(text->LineCount(), 20001);   // the empty line after the last break counts too
    QVERIFY(qAbs(bar->maximum() + bar->pageStep() - text->LineCount()) <= 1);

    // The thumb stands at the bottom; it is dragged up to the middle of the bar.
    const QPoint grab = thumbCentre(bar);
    const QPoint middle(grab.x(), bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, middle);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, middle);
    QVERIFY2(qAbs(bar->value() - bar->maximum() / 2) <= bar->maximum() / 100,
             qPrintable(QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum())));
    QVERIFY(!text->following());
    QVERIFY2(qAbs(topNumber() - 10000) <= 200, qPrintable(QString::number(topNumber())));
    QCOMPARE(topNumber(), bar->value());
    QVERIFY(qAbs(bar->maximum() + bar->pageStep() - text->LineCount()) <= 1);
    QVERIFY(qAbs(bar->pageStep() - text->viewport()->height() / rowHeight()) <= 1);

    // Ctrl+Home and Ctrl+End go to the first and the last lines; PgDn turns a page.
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(topNumber(), 0);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(text, Qt::Key_PageDown);
    QVERIFY(qAbs(topNumber() - bar->pageStep()) <= 1);
    QCOMPARE(bar->value(), topNumber());
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(text->following());
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(topNumber(), bar->maximum());
}

void tst_Scrollback::typingInDirectSendModeFollows()
{
    AppFixture app;
    QVERIFY(app.openLink());
    mnu_SndALetter_Click();
    Platform::RichTextBox *text = monitor();
    QVERIFY(receive(app, numberedLines(300)));
    // A click puts the caret in the middle of the text and holds the view; more arrives.
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(2, rowHeight() / 2));
    QVERIFY(!text->following());
    const qsizetype clicked = text->SelStart();
    QVERIFY(clicked < text->Length() - 100);
    QVERIFY(receive(app, numberedLines(100, 300)));
    QCOMPARE(text->SelStart(), clicked);

    // A key typed to the line: the view follows, and the key goes where the arrivals would
    // have put the caret, at the end.
    QTest::keyClick(text, Qt::Key_X);
    QVERIFY(text->following());
    QVERIFY(text->Text().endsWith(QStringLiteral("line 00399 ...\r\nx")));
    QCOMPARE(text->SelStart(), text->Length());
    QCOMPARE(text->lineScrollBar()->value(), text->lineScrollBar()->maximum());
    app.pass();
    QCOMPARE(app.device.readUntil(1), QByteArray("x"));
}

void tst_Scrollback::clickFromInputBoxLandsWhereAimed()
{
    // Chat mode, the input box has the focus, the view is held on older lines: a click in the
    // text gives it the focus and puts the caret where it was aimed, on the text in view.
    AppFixture app;
    QVERIFY(app.openLink());
    Platform::RichTextBox *text = monitor();
    QVERIFY(receive(app, numberedLines(300)));
    QVERIFY(focusWindowControl(f_Main1, f_cTxEd1->Combo1));
    text->lineScrollBar()->setValue(100);
    QVERIFY(!text->following());
    QCOMPARE(topNumber(), 100);

    const QPoint at(2, 3 * rowHeight() + rowHeight() / 2);
    const qsizetype aimed = text->fromDocPos(text->cursorForPosition(at).position());
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(text->hasFocus());
    QCOMPARE(text->SelStart(), aimed);
    QCOMPARE(text->TextMid(aimed, 10), QStringLiteral("line 00103"));
    QCOMPARE(topNumber(), 100);
    QVERIFY(!text->following());
}

QTEST_MAIN(tst_Scrollback)
#include "tst_scrollback.moc"
