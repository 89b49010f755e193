// The edit commands as the operator chooses them: from the menu bar by mouse, from the menu bar
// by keys (Alt+E, or Alt alone then E, then the item's access key) and from the right-button
// menu, on the monitor text and on the chat input box. The main loop runs the request; the command must act on the
// selection that stood when the menu was opened.
#include "appfixture.h"
#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/desktop.h"
#include "windows/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QWindow>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// The monitor text or the chat input box, seen through the properties the commands use.
struct Target
{
    bool monitor = true;

    // The input box holds the focus for its edit field.
    QWidget *focusWidget() const
    {
        return monitor ? static_cast<QWidget *>(f_cTxEd1->Text1) : f_cTxEd1->Combo1;
    }
    // Where the right button is pressed.
    QWidget *mouseWidget() const
    {
        return monitor ? f_cTxEd1->Text1->viewport() : f_cTxEd1->Combo1->lineEdit();
    }
    QString text() const { return monitor ? f_cTxEd1->Text1->Text() : f_cTxEd1->Combo1->Text(); }
    void setText(const QString &t) const
    {
        if (monitor)
            f_cTxEd1->Text1->setText(t);
        else
            f_cTxEd1->Combo1->setText(t);
    }
    qsizetype selStart() const { return monitor ? f_cTxEd1->Text1->SelStart() : f_cTxEd1->Combo1->SelStart(); }
    qsizetype selLength() const { return monitor ? f_cTxEd1->Text1->SelLength() : f_cTxEd1->Combo1->SelLength(); }
    void select(qsizetype start, qsizetype length) const
    {
        if (monitor) {
            f_cTxEd1->Text1->setSelStart(start);
            f_cTxEd1->Text1->setSelLength(length);
        } else {
            f_cTxEd1->Combo1->setSelStart(start);
            f_cTxEd1->Combo1->setSelLength(length);
        }
    }
};

void sendFocus(QWidget *w, QEvent::Type type, Qt::FocusReason reason)
{
    QFocusEvent event(type, reason);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

class tst_EditCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void chosenFromMenu_data();
    void chosenFromMenu();
};

void tst_EditCommands::chosenFromMenu_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("monitor");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");

    // "bcd" of "abcdef" is selected; the clipboard holds "XY".
    struct Result { const char *item; const char *clipboard; const char *text; int selStart; int selLength; };
    const Result results[] = {
        {"コピー", "bcd", "abcdef", 1, 3},
        {"切り取り", "bcd", "aef", 1, 0},
        {"貼り付け", "XY", "aXYef", 3, 0},
        {"削除", "XY", "aef", 1, 0},
    };
    for (const bool monitor : {true, false}) {
        for (const char *way : {"menu bar by mouse", "menu bar by keys", "Alt alone, then keys", "right-button menu"}) {
            for (const Result &r : results) {
                const QString item = QString::fromUtf8(r.item);
                QTest::addRow("%s, %s, %s", r.item, way, monitor ? "monitor" : "chat input box")
                    << item << QString::fromUtf8(way) << monitor << QString::fromUtf8(r.clipboard)
                    << QString::fromUtf8(r.text) << r.selStart << r.selLength;
            }
        }
    }
}

void tst_EditCommands::chosenFromMenu()
{
    QFETCH(QString, item);
    QFETCH(QString, way);
    QFETCH(bool, monitor);
    QFETCH(QString, clipboard);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);

    AppFixture app;
    f_Main1->activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), f_Main1->windowHandle());
    QVERIFY(app.openLink());   // chat mode: the input box is shown
    const Target target{monitor};
    QWidget *focus = target.focusWidget();
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
    target.setText(QStringLiteral("abcdef"));
    target.select(1, 3);
    Platform::Clipboard::SetText(QStringLiteral("XY"));

    // The window losing and regaining activation (a dialog closed, the operator switched
    // back) hands the focus back with the selection as it was.
    sendFocus(focus, QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    sendFocus(focus, QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCOMPARE(target.selStart(), 1);
    QCOMPARE(target.selLength(), 3);

    QMenu *menu = f_Main1->editMenu;
    QAction *action = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text().startsWith(item))
            action = a;
    }
    QVERIFY(action);

    if (way == u"menu bar by mouse") {
        QMenuBar *bar = f_Main1->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(f_Main1->mnu_Edit).center());
    } else if (way == u"menu bar by keys") {
        QTest::keyClick(focus, Qt::Key_E, Qt::AltModifier);
    } else if (way == u"Alt alone, then keys") {
        // Alt pressed and released by itself hands the keys to the menu bar.
        QTest::keyClick(focus, Qt::Key_Alt);
        QTRY_VERIFY(f_Main1->menuBar()->hasFocus());
        QTest::keyClick(f_Main1->menuBar(), Qt::Key_E);
    } else {
        QTest::mouseClick(target.mouseWidget(), Qt::RightButton, {}, QPoint(5, 5));
    }
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(action->isEnabled());
    if (way != u"menu bar by mouse" && way != u"right-button menu") {
        const QKeyCombination access = QKeySequence::mnemonic(action->text())[0];
        QTest::keyClick(menu, access.key());
    } else {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }
    QTRY_VERIFY(!menu->isVisible());
    // The offscreen platform activates a menu's window and leaves it active once the menu has
    // gone; a window manager gives the activation back to the main window, as done here.
    QCoreApplication::processEvents();
    f_Main1->activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), f_Main1->windowHandle());
    QCOMPARE(QApplication::focusWidget(), focus);

    app.pass();
    QCOMPARE(Platform::Clipboard::GetText(), clipboard);
    QCOMPARE(target.text(), text);
    QCOMPARE(target.selStart(), selStart);
    QCOMPARE(target.selLength(), selLength);
}

QTEST_MAIN(tst_EditCommands)
#include "tst_editcommands.moc"
