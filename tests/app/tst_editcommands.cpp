// The edit commands as the operator chooses them: from the menu bar by mouse, from the menu bar
// by keys (Alt+E, or Alt alone then E, then the item's access key) and from the right-button
// menu, on the monitor text and on the chat input box. The main loop runs the request; the command must act on the
// selection that stood when the menu was opened.
#include "appfixture.h"
#include "uitesthelpers.h"
#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/desktop.h"
#include "windows/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QWindow>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace Qt::StringLiterals;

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
    void shortcutActsOnStateWhenPressed_data();
    void shortcutActsOnStateWhenPressed();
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
    target.setText(u"abcdef"_s);
    target.select(1, 3);
    Platform::Clipboard::SetText(u"XY"_s);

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

void tst_EditCommands::shortcutActsOnStateWhenPressed_data()
{
    // The item's menu is opened by keys and closed again with the item usable or not; then that
    // changes, and the item's key is pressed on the monitor text. The key follows the state of
    // the moment it is pressed, never the one the menu last showed.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("usableWhenOpened");
    QTest::addColumn<bool>("usableWhenPressed");

    const struct { const char *name; Qt::Key key; } keys[] = {
        {"Ctrl+W", Qt::Key_W}, {"Ctrl+J", Qt::Key_J}, {"Ctrl+C", Qt::Key_C},
        {"Ctrl+X", Qt::Key_X}, {"Ctrl+V", Qt::Key_V},
    };
    for (const auto &k : keys) {
        const char *usable = k.key == Qt::Key_V ? "text on the clipboard" : "a selection";
        QTest::addRow("%s, %s made after the menu opened", k.name, usable) << int(k.key) << false << true;
        QTest::addRow("%s, %s gone after the menu opened", k.name, usable) << int(k.key) << true << false;
    }
}

void tst_EditCommands::shortcutActsOnStateWhenPressed()
{
    QFETCH(int, key);
    QFETCH(bool, usableWhenOpened);
    QFETCH(bool, usableWhenPressed);

    struct Item { QAction *MainWindow::*item; int16_t AppState::*flag; };
    const QHash<int, Item> items = {
        {Qt::Key_W, {&MainWindow::mnu_SaveSelText, &AppState::req_SaveSelText}},
        {Qt::Key_J, {&MainWindow::mnu_SndSelText, &AppState::req_SndSelText}},
        {Qt::Key_C, {&MainWindow::mnu_EdCopy, &AppState::req_EdCopy}},
        {Qt::Key_X, {&MainWindow::mnu_EdCut, &AppState::req_EdCut}},
        {Qt::Key_V, {&MainWindow::mnu_EdPaste, &AppState::req_EdPaste}},
    };

    AppFixture app;
    QVERIFY(app.openLink());   // chat mode: Ctrl+J typed on the monitor text sends nothing
    QAction *item = f_Main1->*items[key].item;
    const bool fileMenu = key == Qt::Key_W || key == Qt::Key_J;
    QMenu *menu = fileMenu ? f_Main1->fileMenu : f_Main1->editMenu;
    Platform::RichTextBox *t = f_cTxEd1->Text1;
    QVERIFY(focusWindowControl(f_Main1, t));
    t->setText(u"abcdef"_s);
    // The item is usable with "bcd" selected (the paste item: with "XY" on the clipboard).
    const auto makeUsable = [&](bool usable) {
        if (key == Qt::Key_V) {
            Platform::Clipboard::SetText(usable ? u"XY"_s : QString());
            t->setSelStart(6);
            return;
        }
        Platform::Clipboard::SetText(u"XY"_s);
        t->setSelStart(usable ? 1 : 6);
        if (usable)
            t->setSelLength(3);
    };

    makeUsable(usableWhenOpened);
    QTest::keyClick(t, fileMenu ? Qt::Key_F : Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(item->isEnabled(), usableWhenOpened);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // The offscreen platform leaves the menu's window active; a window manager gives the
    // activation back. Escape left the keys with the menu bar; a second one hands them back.
    f_Main1->activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), f_Main1->windowHandle());
    if (f_Main1->menuBar()->hasFocus())
        QTest::keyClick(f_Main1->menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(t->hasFocus());
    QCOMPARE(item->isEnabled(), usableWhenOpened);   // nothing has changed it since

    makeUsable(usableWhenPressed);
    QTest::keyClick(t, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(m_Main1.*items[key].flag, int16_t(usableWhenPressed ? 1 : 0));
    app.pass();

    switch (key) {
    case Qt::Key_W:
        // The save dialog of "選択された内容を保存(&K)" (cancelled by the script).
        QCOMPARE(app.dialogs.shown.size(), usableWhenPressed ? 1 : 0);
        if (usableWhenPressed) {
            QCOMPARE(app.dialogs.shown[0].kind, ShownDialog::Save);
            QCOMPARE(app.dialogs.shown[0].title, u"選択された内容を保存"_s);
        }
        break;
    case Qt::Key_J:
        if (usableWhenPressed)
            QCOMPARE(app.device.readUntil(3), QByteArray("bcd"));
        QCOMPARE(app.device.readFor(50), QByteArray());
        break;
    case Qt::Key_C:
        QCOMPARE(Platform::Clipboard::GetText(), usableWhenPressed ? u"bcd"_s : u"XY"_s);
        QCOMPARE(t->Text(), u"abcdef"_s);
        break;
    case Qt::Key_X:
        QCOMPARE(Platform::Clipboard::GetText(), usableWhenPressed ? u"bcd"_s : u"XY"_s);
        QCOMPARE(t->Text(), usableWhenPressed ? u"aef"_s : u"abcdef"_s);
        break;
    case Qt::Key_V:
        QCOMPARE(t->Text(), usableWhenPressed ? u"abcdefXY"_s : u"abcdef"_s);
        break;
    }
}

QTEST_MAIN(tst_EditCommands)
#include "tst_editcommands.moc"
