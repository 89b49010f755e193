/*
 * Tests the main window: how it is built and placed, its status panels, its menu tree and
 * shortcuts, and how each menu command raises a request flag in the shared state m_Main1 instead
 * of acting itself. Each test gets a fresh window and a reset state from init. cleanup lets the
 * window close and checks that the global window pointer goes back to null. The helpers describe,
 * requestFlags and raisedRequests turn menus and flags into values that can be compared, and
 * menuCommands pairs each command member with its flag. focusedControl puts a focused text control
 * into the window's MDI area for the keyboard and drop-down tests.
 */
#include "windows/mainwindow.h"

#include "core/appstate.h"
#include "core/commlink.h"
#include "platform/combobox.h"
#include "platform/desktop.h"
#include "platform/platformerror.h"
#include "platform/qtdialogs.h"
#include "platform/richtextbox.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One menu's items as text: the caption, a tab and the shortcut when there is one; "-" for a
// separator; a top-level command with no drop-down is marked "(command)".
QStringList describe(const QList<QAction *> &actions)
{
    QStringList items;
    for (const QAction *a : actions) {
        if (a->isSeparator()) {
            items << u"-"_s;
            continue;
        }
        // The text keeps its & mnemonic marker, so the expected lists in menuTree_data include it.
        QString item = a->text();
        // PortableText spells a shortcut the same way on every platform, for example Ctrl+N or
        // Del.
        if (!a->shortcut().isEmpty())
            item += u'\t' + a->shortcut().toString(QKeySequence::PortableText);
        items << item;
    }
    return items;
}

// How many request flags are 1.
int raisedRequests();

// Reads the 19 request flags of m_Main1 in a fixed order. raisedRequests counts those equal to 1,
// so a test can prove that one action raised exactly one request and nothing else.
QList<int> requestFlags()
{
    const AppState &s = m_Main1;
    return {s.req_CommStart, s.req_EndP, s.req_Settei1, s.req_CommEnd, s.req_OpenNewF,
            s.req_OpenF, s.req_SaveF, s.req_SaveNewF, s.req_SndFile, s.req_RevFile,
            s.req_SaveSelText, s.req_SndSelText, s.req_SelAll, s.req_EdCut, s.req_EdCopy,
            s.req_EdPaste, s.req_EdClear, s.req_SetFont, s.req_SetGamen};
}

int raisedRequests()
{
    const QList<int> flags = requestFlags();
    return int(std::count(flags.begin(), flags.end(), 1));
}

// One menu command: the member name, which also serves as the data row tag and as the action's
// expected objectName; the window member that holds its action; and the AppState flag it must
// raise.
struct MenuCommand
{
    const char *name;
    QAction *MainWindow::*item;
    int16_t AppState::*flag;
};

// The 19 commands that raise a request. mnu_File1, mnu_Edit, mnu_Mode, mnu_SetStyle and the two
// mode items are not listed. Both clickSetsItsRequestFlag and requestTableAndMenuAgree walk this
// table.
const MenuCommand menuCommands[] = {
    {"mnu_OpenNewF", &MainWindow::mnu_OpenNewF, &AppState::req_OpenNewF},
    {"mnu_OpenF", &MainWindow::mnu_OpenF, &AppState::req_OpenF},
    {"mnu_SaveF", &MainWindow::mnu_SaveF, &AppState::req_SaveF},
    {"mnu_SaveNewF", &MainWindow::mnu_SaveNewF, &AppState::req_SaveNewF},
    {"mnu_SaveSelText", &MainWindow::mnu_SaveSelText, &AppState::req_SaveSelText},
    {"mnu_SndFile", &MainWindow::mnu_SndFile, &AppState::req_SndFile},
    {"mnu_RevFile", &MainWindow::mnu_RevFile, &AppState::req_RevFile},
    {"mnu_SndSelText", &MainWindow::mnu_SndSelText, &AppState::req_SndSelText},
    {"mnu_EndP", &MainWindow::mnu_EndP, &AppState::req_EndP},
    {"mnu_EdCut", &MainWindow::mnu_EdCut, &AppState::req_EdCut},
    {"mnu_EdCopy", &MainWindow::mnu_EdCopy, &AppState::req_EdCopy},
    {"mnu_EdPaste", &MainWindow::mnu_EdPaste, &AppState::req_EdPaste},
    {"mnu_EdClear", &MainWindow::mnu_EdClear, &AppState::req_EdClear},
    {"mnu_SelAll", &MainWindow::mnu_SelAll, &AppState::req_SelAll},
    {"mnu_CommStart", &MainWindow::mnu_CommStart, &AppState::req_CommStart},
    {"mnu_CommEnd", &MainWindow::mnu_CommEnd, &AppState::req_CommEnd},
    {"mnu_SetFont", &MainWindow::mnu_SetFont, &AppState::req_SetFont},
    {"mnu_SetGamen", &MainWindow::mnu_SetGamen, &AppState::req_SetGamen},
    {"mnu_Settei1", &MainWindow::mnu_Settei1, &AppState::req_Settei1},
};

// The kind of control focusedControl builds; None means no control and no focus at all.
enum class Focus { None, RichTextBox, ComboBox, LineEdit, PlainTextEdit };

} // namespace

// Registers Focus with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(Focus)

class tst_MainWindow : public QObject
{
    Q_OBJECT

private:
    CommLink link;
    // Created anew by init for each test and destroyed by cleanup.
    std::unique_ptr<MainWindow> window;

    // Shows the window and makes it active, as shortcuts and the input focus need.
    void showActive()
    {
        window->show();
        window->activateWindow();
        // Fails the test at once if the window never becomes active, since key clicks would
        // otherwise go nowhere.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // A control of the given kind in the window, holding `text` with its first `selected`
    // characters selected, and the input focus.
    QWidget *focusedControl(Focus kind, const QString &text, int selected)
    {
        QWidget *w = nullptr;
        switch (kind) {
        case Focus::None:
            // Clears whatever focus an earlier step left, so the edit rule sees no focused
            // control.
            if (QWidget *f = QApplication::focusWidget())
                f->clearFocus();
            return nullptr;
        case Focus::RichTextBox: {
            auto *t = new Platform::RichTextBox;
            t->setText(text);
            // The selection starts at 0, so selected is both its length and its end; 0 leaves a
            // bare caret at the start.
            t->setSelStart(0);
            t->setSelLength(selected);
            w = t;
            break;
        }
        case Focus::ComboBox: {
            auto *c = new Platform::ComboBox;
            c->setText(text);
            c->lineEdit()->setSelection(0, selected);
            w = c;
            break;
        }
        case Focus::LineEdit: {
            auto *e = new QLineEdit(text);
            e->setSelection(0, selected);
            w = e;
            break;
        }
        case Focus::PlainTextEdit: {
            auto *p = new QPlainTextEdit(text);
            QTextCursor c = p->textCursor();
            c.setPosition(0);
            // KeepAnchor keeps the anchor at 0 and moves the position, which selects the first
            // `selected` characters.
            c.setPosition(selected, QTextCursor::KeepAnchor);
            p->setTextCursor(c);
            w = p;
            break;
        }
        }
        // The MDI sub-window takes ownership of the control, so the control is deleted with the
        // window in cleanup.
        window->mdiArea()->addSubWindow(w)->show();
        w->setFocus();
        return w;
    }

private slots:
    void init()
    {
        // Resets every flag of the shared state, since the window and earlier tests write to it.
        m_Main1 = AppState();
        // An empty clipboard, so paste stays off unless a test puts text there.
        Platform::Clipboard::Clear();
        window = std::make_unique<MainWindow>();
    }

    void cleanup()
    {
        // The window accepts a close only while flg_Quit is set, as closeDuringShutdownIsAccepted
        // shows.
        m_Main1.flg_Quit = 1;   // let the window go
        window.reset();
        // Destroying the window must reset the global pointer it set when it was built.
        QCOMPARE(f_Main1, nullptr);
    }

    void loadSetsThePointerCaptionAndPanels()
    {
        // Building the window alone registers it in f_Main1, makes it the parent for dialogs and
        // leaves it hidden. With no document, the caption ends in two spaces.
        QCOMPARE(f_Main1, window.get());
        QVERIFY(!window->isVisible());
        QCOMPARE(window->windowTitle(), u"Pel-Kora - Ver.1.0  "_s);
        QCOMPARE(window->StatusBar1->panelCount(), 3);
        QCOMPARE(window->centralWidget(), static_cast<QWidget *>(window->mdiArea()));
        QCOMPARE(Platform::dialogParent(), static_cast<QWidget *>(window.get()));
        QVERIFY(!window->windowIcon().isNull());
    }

    void loadSizesAndCentresTheWindow()
    {
        // The client area below the menu bar is 8325 x 5490 twips; the default offscreen
        // screen is larger than that.
        QCOMPARE(window->width(), 8325 / 15);
        // At 15 twips a pixel, 8325 / 15 = 555 and 5490 / 15 = 366; only the height adds the menu
        // bar.
        QCOMPARE(window->height() - window->menuBar()->sizeHint().height(), 5490 / 15);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(screen.width() > window->width() && screen.height() > window->height());
        // Centred within one pixel, since halving an odd size rounds down.
        QVERIFY(qAbs(window->x() + window->width() / 2 - screen.width() / 2) <= 1);
        QVERIFY(qAbs(window->y() + window->height() / 2 - screen.height() / 2) <= 1);
    }

    void statusPanelsShareTheBar()
    {
        showActive();
        const int width = window->width();
        Platform::StatusBar *bar = window->StatusBar1;
        // Panels are numbered from 1.
        bar->setPanelText(1, u"通信接続中"_s);
        // The 300 extra characters make this text far wider than the bar.
        bar->setPanelText(2, u"[P]1, [S]9600,N,8,1, [HS]Non ,[ﾌｧｲﾙ]"_s + QString(300, u'x'));
        bar->setPanelText(3, u"ﾁｬｯﾄﾓｰﾄﾞ"_s);
        QCOMPARE(bar->Panels(3), u"ﾁｬｯﾄﾓｰﾄﾞ"_s);
        // Lets the layout settle before any widths are read.
        QApplication::processEvents();
        // A long settings summary is cut, it never widens the window.
        QCOMPARE(window->width(), width);
        // The checks below rely on the labels coming back in panel order, 1 to 3.
        const auto panels = bar->findChildren<QLabel *>();
        QCOMPARE(panels.size(), 3);
        // Panels 1 and 3 show their whole text; panel 2 takes the rest of the bar.
        for (QLabel *panel : {panels[0], panels[2]})
            QVERIFY(panel->width() >= panel->sizeHint().width());
        QVERIFY(panels[1]->width() > panels[0]->width());
        QVERIFY(panels[1]->width() > panels[2]->width());
        QVERIFY(panels[0]->x() < panels[1]->x() && panels[1]->x() < panels[2]->x());
        // Only panels 1 to 3 exist; asking for panel 4 throws Platform::Error.
        QVERIFY_THROWS_EXCEPTION(Platform::Error, bar->setPanelText(4, QString()));
    }

    void loadPlacement_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QRect>("expected");
        // Sizes are in twips. 8325 / 2 rounds down to 4162, so a window that fits lands at (5438,
        // 4200), centred on the screen.
        QTest::newRow("fits: centred") << QSize(8325, 6000) << QSize(19200, 14400)
                                       << QRect(9600 - 4162, 7200 - 3000, 8325, 6000);
        // A window larger than the screen on an axis shrinks to leave 5 twips on each side: 6000 -
        // 10 = 5990 and 4500 - 10 = 4490, placed at 5.
        QTest::newRow("smaller screen both ways") << QSize(8325, 6000) << QSize(6000, 4500)
                                                  << QRect(5, 5, 5990, 4490);
        // Each axis is fitted on its own: only the width shrinks, to 7200 - 10, while the height
        // stays centred.
        QTest::newRow("too wide only") << QSize(8325, 6000) << QSize(7200, 14400)
                                       << QRect(5, 7200 - 3000, 7190, 6000);
        QTest::newRow("too high only") << QSize(8325, 6000) << QSize(19200, 5000)
                                       << QRect(9600 - 4162, 5, 8325, 4990);
    }

    void loadPlacement()
    {
        QFETCH(QSize, window);
        QFETCH(QSize, screen);
        QFETCH(QRect, expected);
        // A static function, so it is tested without a window or a real screen.
        QCOMPARE(MainWindow::loadPlacement(window, screen), expected);
    }

    void framePlacement_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QRect>("expected");
        // The window with its frame is what is centred and fitted, not the area inside it.
        QTest::newRow("no frame") << QSize(555, 400) << QMargins() << QSize(1280, 1024)
                                  << QRect(362, 312, 555, 400);
        // A 555 x 400 client plus frame widths 4 + 4 and 30 + 4 gives 563 x 434; (1280 - 563) / 2
        // = 358 and (1024 - 434) / 2 = 295.
        QTest::newRow("framed, centred as a whole")
            << QSize(555, 400) << QMargins(4, 30, 4, 4) << QSize(1280, 1024) << QRect(358, 295, 563, 434);
        // On a 500 x 380 screen the whole window becomes 499 x 379 at the origin. This leaves one
        // pixel on the right and at the bottom, which still passes the one-pixel centring check.
        QTest::newRow("framed, screen smaller than the window")
            << QSize(555, 400) << QMargins(4, 30, 4, 4) << QSize(500, 380) << QRect(0, 0, 499, 379);
    }

    void framePlacement()
    {
        QFETCH(QSize, client);
        QFETCH(QMargins, frame);
        QFETCH(QSize, screen);
        QFETCH(QRect, expected);
        const QRect whole = MainWindow::framePlacement(client, frame, screen);
        QCOMPARE(whole, expected);
        // In every row, the whole framed window must lie on the screen.
        QVERIFY(QRect(QPoint(), screen).contains(whole));
        // Centred to the pixel: the space left and right (above and below) differs by one at most.
        QVERIFY(qAbs(whole.left() - (screen.width() - whole.right() - 1)) <= 1);
        QVERIFY(qAbs(whole.top() - (screen.height() - whole.bottom() - 1)) <= 1);
    }

    void caption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // An empty name still leaves the two trailing spaces after the version.
        QTest::newRow("no name") << QString() << u"Pel-Kora - Ver.1.0  "_s;
        QTest::newRow("document") << u"/home/op/新規.txt"_s
                                  << u"Pel-Kora - Ver.1.0  /home/op/新規.txt"_s;
    }

    void caption()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // frmCaption appends the document name unchanged, path included.
        window->frmCaption(name);
        QCOMPARE(window->windowTitle(), expected);
    }

    void menuTree_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("items");
        // An empty menu name selects the bar itself, compared item by item in bar order.
        QTest::newRow("menu bar")
            << QString() << QStringList{u"ﾌｧｲﾙ(&F)"_s, u"編集(&E)"_s, u"開始(&O)"_s, u"閉じる(&C)"_s,
                                        u"ﾓｰﾄﾞ(&M)"_s, u"書式(&I)"_s, u"設定(&S)"_s};
        // A shortcut follows a tab after the text, as describe writes it.
        QTest::newRow("file") << u"ﾌｧｲﾙ(&F)"_s
                              << QStringList{u"新規作成(&N)\tCtrl+N"_s, u"開く(&O)\tCtrl+O"_s,
                                             u"上書き保存（&S)\tCtrl+S"_s, u"名前を付けて保存(&A)"_s,
                                             u"-"_s, u"選択された内容を保存(&K)\tCtrl+W"_s, u"-"_s,
                                             u"ﾌｧｲﾙ送信(&U)"_s, u"ﾌｧｲﾙ受信(&D)"_s,
                                             u"選択された内容を送信(&J)\tCtrl+J"_s, u"-"_s,
                                             u"終了(&X)\tCtrl+Q"_s};
        QTest::newRow("edit") << u"編集(&E)"_s
                              << QStringList{u"切り取り(&T)\tCtrl+X"_s, u"コピー(&C)\tCtrl+C"_s,
                                             u"貼り付け(&P)\tCtrl+V"_s, u"削除(&D)\tDel"_s, u"-"_s,
                                             u"すべて選択(&A)\tCtrl+A"_s};
        QTest::newRow("mode") << u"ﾓｰﾄﾞ(&M)"_s
                              << QStringList{u"直接入力する(&T)"_s, u"ﾁｬｯﾄする(&C)"_s};
        QTest::newRow("style") << u"書式(&I)"_s << QStringList{u"ﾌｫﾝﾄ(&F)"_s, u"画面の表示(&L)"_s};
        // An empty list marks a top-level command, which the test then expects to have no
        // drop-down.
        QTest::newRow("open command") << u"開始(&O)"_s << QStringList();
        QTest::newRow("close command") << u"閉じる(&C)"_s << QStringList();
        QTest::newRow("settings command") << u"設定(&S)"_s << QStringList();
    }

    void menuTree()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, items);
        const QList<QAction *> top = window->menuBar()->actions();
        if (menu.isEmpty()) {
            QCOMPARE(describe(top), items);
            return;
        }
        QAction *found = nullptr;
        // If two entries share a text, the last one wins.
        for (QAction *a : top) {
            if (a->text() == menu)
                found = a;
        }
        QVERIFY(found);
        if (items.isEmpty()) {
            QCOMPARE(found->menu(), nullptr);   // a command on the bar, no drop-down
            return;
        }
        QVERIFY(found->menu());
        QCOMPARE(describe(found->menu()->actions()), items);
    }

    void topLevelMembersAreTheMenuBarEntries()
    {
        const QList<QAction *> top = window->menuBar()->actions();
        const QList<QAction *> members{window->mnu_File1, window->mnu_Edit, window->mnu_CommStart,
                                       window->mnu_CommEnd, window->mnu_Mode, window->mnu_SetStyle,
                                       window->mnu_Settei1};
        // Order matters: the bar's actions must equal these members in exactly this order.
        QCOMPARE(top, members);
        // The File and Edit members are the actions that open those menus, so disabling or hiding
        // one of them acts on the whole menu, which the shortcut tests use.
        QCOMPARE(window->fileMenu->menuAction(), window->mnu_File1);
        QCOMPARE(window->editMenu->menuAction(), window->mnu_Edit);
    }

    void clickSetsItsRequestFlag_data()
    {
        QTest::addColumn<int>("row");
        // One data row for each table entry, tagged with the member name; the row carries only the
        // index.
        for (int i = 0; i < int(std::size(menuCommands)); ++i)
            QTest::newRow(menuCommands[i].name) << i;
    }

    void clickSetsItsRequestFlag()
    {
        QFETCH(int, row);
        const MenuCommand &command = menuCommands[row];
        // init cleared the state, so nothing is raised before the trigger.
        QCOMPARE(raisedRequests(), 0);
        // The beep count is taken first, so a beep caused by the trigger shows up as a difference.
        const int beeps = Platform::beepCount();

        ((*window).*command.item)->trigger();

        // Exactly one flag is raised, and it is this command's own; the command sets no abort and
        // does not beep.
        QCOMPARE(m_Main1.*command.flag, int16_t(1));
        QCOMPARE(raisedRequests(), 1);
        QCOMPARE(m_Main1.flg_Abort, int16_t(0));
        QCOMPARE(Platform::beepCount(), beeps);
    }

    // Every item of the menu bar, chosen, sets the flags of the request table's rows that name
    // it and no other; every row's item is on the menu bar under its member's name.
    void requestTableAndMenuAgree()
    {
        // Collects the bar's entries and the items of their drop-downs, one level deep.
        QList<QAction *> items;
        for (QAction *top : window->menuBar()->actions()) {
            items << top;
            if (top->menu())
                items << top->menu()->actions();
        }
        QSet<QString> names;
        for (QAction *item : std::as_const(items)) {
            if (item->isSeparator())
                continue;
            // Each item that is not a separator needs an objectName, since the request table
            // refers to items by that name; its text is printed on failure.
            QVERIFY2(!item->objectName().isEmpty(), qPrintable(item->text()));
            names << item->objectName();
            // All request flags are cleared before each trigger, so only this item's flags can be
            // 1 afterwards.
            for (const Request &request : Requests)
                m_Main1.*request.flag = 0;
            // QAction::trigger does nothing on a disabled action, so the item is enabled first.
            item->setEnabled(true);
            item->trigger();
            for (const Request &request : Requests) {
                const auto setsIt = [&](const Request &row) {
                    return row.flag == request.flag && row.menuItem
                           && item->objectName() == QLatin1StringView(row.menuItem);
                };
                // A flag must be 1 exactly when some row with that flag names this item. Several
                // rows may share a flag, so the whole table is searched, not only the current row.
                const bool expected = std::any_of(std::begin(Requests), std::end(Requests), setsIt);
                QVERIFY2((m_Main1.*request.flag == 1) == expected,
                         qPrintable(item->objectName() + u' ' + QLatin1StringView(request.name)));
            }
        }
        // The check in the other direction: each menuItem the table names must be among the items
        // seen.
        for (const Request &request : Requests) {
            if (request.menuItem)
                QVERIFY2(names.contains(QLatin1StringView(request.menuItem)), request.menuItem);
        }
        // The objectNames must also match the member names in menuCommands.
        for (const MenuCommand &command : menuCommands)
            QCOMPARE(((*window).*command.item)->objectName(), QLatin1StringView(command.name));
        // Clears the flags the last trigger raised.
        m_Main1 = AppState();
    }

    void closeCommandDuringFileReceiveAborts()
    {
        // A pending file receive makes the close command abort it as well, with one beep.
        m_Main1.req_RevFile = 1;
        const int beeps = Platform::beepCount();
        window->mnu_CommEnd->trigger();
        QCOMPARE(m_Main1.req_CommEnd, int16_t(1));
        QCOMPARE(m_Main1.flg_Abort, int16_t(1));
        QCOMPARE(Platform::beepCount(), beeps + 1);
    }

    void closeCommandDuringFileSendDoesNotAbort()
    {
        // A pending file send is not aborted by the close command.
        m_Main1.req_SndFile = 1;
        window->mnu_CommEnd->trigger();
        QCOMPARE(m_Main1.req_CommEnd, int16_t(1));
        QCOMPARE(m_Main1.flg_Abort, int16_t(0));
    }

    void modeItemsSwitchTheMode()
    {
        m_Main1.flg_CommOpen = 1;
        // A pending line in the buffer lets the test show that switching to letter mode discards
        // it.
        m_Main1.Snd_LineBuf = u"AT"_s;
        window->mnu_SndALetter->trigger();
        QCOMPARE(m_Main1.flg_ChatMode, int16_t(0));
        QCOMPARE(m_Main1.Snd_LineBuf, QString());
        QVERIFY(!window->mnu_SndALetter->isEnabled());
        // The two items switch each other: the current mode's item is disabled and the other one
        // enabled.
        QVERIFY(window->mnu_SndAWord->isEnabled());
        window->mnu_SndAWord->trigger();
        QCOMPARE(m_Main1.flg_ChatMode, int16_t(1));
        QVERIFY(window->mnu_SndALetter->isEnabled());
        QVERIFY(!window->mnu_SndAWord->isEnabled());
        // Mode changes take effect at once and raise no request flag.
        QCOMPARE(raisedRequests(), 0);
    }

    void shortcutWorksOnlyWhileItsItemAndMenuAreUsable_data()
    {
        // The state is a string tag the test branches on, one row for each way of making an item
        // or its menu unusable.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("fires");
        QTest::newRow("usable, menu closed") << u"usable"_s << true;
        QTest::newRow("item disabled") << u"item disabled"_s << false;
        QTest::newRow("item hidden") << u"item hidden"_s << false;
        QTest::newRow("menu disabled") << u"menu disabled"_s << false;
        QTest::newRow("menu hidden") << u"menu hidden"_s << false;
        QTest::newRow("menu disabled, then enabled again") << u"menu re-enabled"_s << true;
    }

    void shortcutWorksOnlyWhileItsItemAndMenuAreUsable()
    {
        QFETCH(QString, state);
        QFETCH(bool, fires);
        showActive();
        // A text to select, so that the Edit menu's rule offers "すべて選択(&A)".
        QWidget *text = focusedControl(Focus::RichTextBox, u"abc"_s, 0);
        QTRY_VERIFY(text->hasFocus());

        // One item of the File menu and one of the Edit menu. The Edit menu's rule decides its
        // items afresh as the key is pressed, so an item disabled before does not stay so.
        struct Case { QAction *item; QAction *menu; int key; int16_t AppState::*flag; bool ruled; };
        const Case cases[] = {
            {window->mnu_OpenNewF, window->mnu_File1, Qt::Key_N, &AppState::req_OpenNewF, false},
            {window->mnu_SelAll, window->mnu_Edit, Qt::Key_A, &AppState::req_SelAll, true},
        };
        int raised = 0;
        for (const Case &c : cases) {
            if (state == u"item disabled") c.item->setEnabled(false);
            if (state == u"item hidden") c.item->setVisible(false);
            if (state == u"menu disabled") c.menu->setEnabled(false);
            if (state == u"menu hidden") c.menu->setVisible(false);
            // A menu that is disabled and then enabled again must get its shortcuts back.
            if (state == u"menu re-enabled") { c.menu->setEnabled(false); c.menu->setEnabled(true); }

            QTest::keyClick(text, Qt::Key(c.key), Qt::ControlModifier);
            // The rule re-enabling the item helps only in the item disabled row. A hidden item or
            // an unusable menu still blocks the key, so item disabled expects 0 for File but 1 for
            // Edit.
            const bool expected = fires || (c.ruled && state == u"item disabled");
            QCOMPARE(m_Main1.*c.flag, int16_t(expected ? 1 : 0));
            raised += expected ? 1 : 0;
        }
        // Shortcuts act without opening the drop-down.
        QVERIFY(!window->fileMenu->isVisible());
        // No other flag was raised along the way.
        QCOMPARE(raisedRequests(), raised);
    }

    void deleteKeyClearsWhenUsable()
    {
        showActive();
        QWidget *text = focusedControl(Focus::RichTextBox, u"abc"_s, 1);
        QTRY_VERIFY(text->hasFocus());
        // A one-character selection lets the Edit rule offer the delete item, so Del raises
        // req_EdClear.
        QTest::keyClick(text, Qt::Key_Delete);
        QCOMPARE(m_Main1.req_EdClear, int16_t(1));
        m_Main1.req_EdClear = 0;
        // Hiding the Edit menu switches off its Del shortcut, even with a selection.
        window->mnu_Edit->setVisible(false);
        QTest::keyClick(text, Qt::Key_Delete);
        QCOMPARE(m_Main1.req_EdClear, int16_t(0));
    }

    void menuShortcutsComeBeforeTheTextBoxsOwnKeys_data()
    {
        QTest::addColumn<bool>("editMenuUsable");
        QTest::newRow("edit menu usable: the menu command") << true;
        QTest::newRow("edit menu disabled: the text box's own keys") << false;
    }

    void menuShortcutsComeBeforeTheTextBoxsOwnKeys()
    {
        QFETCH(bool, editMenuUsable);
        showActive();
        auto *text = static_cast<Platform::RichTextBox *>(
            focusedControl(Focus::RichTextBox, u"abcdef"_s, 2));
        QTRY_VERIFY(text->hasFocus());
        // A disabled Edit menu switches off its shortcuts, so Ctrl+A and Del fall through to the
        // text box.
        window->mnu_Edit->setEnabled(editMenuUsable);

        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_Delete);
        // When usable, both keys only raise flags and abcdef stays. When disabled, Ctrl+A selects
        // all and Del deletes it, leaving the text empty.
        const int expected = editMenuUsable ? 1 : 0;
        QCOMPARE(m_Main1.req_SelAll, int16_t(expected));
        QCOMPARE(m_Main1.req_EdClear, int16_t(expected));
        // Either the menu will act on the text or the text box already has.
        QCOMPARE(text->Text(), editMenuUsable ? u"abcdef"_s : QString());

        // Keys that are no menu shortcut still reach the text box.
        QTest::keyClick(text, Qt::Key_End);
        // End moves the caret past the last character, so SelStart equals Length.
        QCOMPARE(text->SelStart(), text->Length());
    }

    void closeWhileLinkClosedAsksTheLoopToQuit()
    {
        showActive();
        // close() returns false: the window stays open and only raises req_EndP.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QCOMPARE(m_Main1.req_EndP, int16_t(1));
        // No message appears in panel 1.
        QCOMPARE(window->StatusBar1->Panels(1), QString());
    }

    void closeWhileLinkOpenIsRefusedWithBeepAndMessage()
    {
        showActive();
        m_Main1.flg_CommOpen = 1;
        // A known text in panel 2 lets the test show that the refusal leaves it alone.
        window->StatusBar1->setPanelText(2, u"[P]1"_s);
        const int beeps = Platform::beepCount();
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QCOMPARE(Platform::beepCount(), beeps + 1);
        QCOMPARE(window->StatusBar1->Panels(1), u"通信中は終了できません"_s);
        QCOMPARE(window->StatusBar1->Panels(2), u"[P]1"_s);
        // A refused close does not ask for the end either.
        QCOMPARE(m_Main1.req_EndP, int16_t(0));
    }

    void closeDuringShutdownIsAccepted()
    {
        showActive();
        // With flg_Quit set, the close goes through and raises no new request.
        m_Main1.flg_Quit = 1;
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QCOMPARE(m_Main1.req_EndP, int16_t(0));
    }

    void fileDropDownFollowsTheSelection_data()
    {
        QTest::addColumn<int>("commOpen");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("expected");
        // With the link open, the two selection items follow whether text is selected. With it
        // closed they keep their earlier state, so before is set opposite to what a selection
        // would give.
        QTest::newRow("open, selection") << 1 << 3 << false << true;
        QTest::newRow("open, no selection") << 1 << 0 << true << false;
        QTest::newRow("closed: left as they are (enabled)") << 0 << 0 << true << true;
        QTest::newRow("closed: left as they are (disabled)") << 0 << 3 << false << false;
    }

    void fileDropDownFollowsTheSelection()
    {
        QFETCH(int, commOpen);
        QFETCH(int, selected);
        QFETCH(bool, before);
        QFETCH(bool, expected);
        showActive();
        m_Main1.flg_CommOpen = int16_t(commOpen);
        focusedControl(Focus::RichTextBox, u"abc\r\ndef"_s, selected);
        window->mnu_SaveSelText->setEnabled(before);
        window->mnu_SndSelText->setEnabled(before);

        window->fileMenu->popup(window->mapToGlobal(QPoint(0, 0)));   // the drop-down opens
        // The states are set before the drop-down opens, so matching expected proves that opening
        // it updates them.
        QCOMPARE(window->mnu_SaveSelText->isEnabled(), expected);
        QCOMPARE(window->mnu_SndSelText->isEnabled(), expected);
        window->fileMenu->hide();
    }

    void editDropDownFollowsFocusAndClipboard_data()
    {
        QTest::addColumn<Focus>("focus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("selectionItems");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<bool>("selectAll");
        const QString t = u"受信データ"_s;
        // selectionItems covers cut, copy and delete together; paste follows the clipboard; select
        // all needs a text. For example, an empty monitor text with clipboard x enables only
        // paste.
        QTest::newRow("monitor text, selection, clipboard") << Focus::RichTextBox << t << 2 << "x" << true << true << true;
        QTest::newRow("monitor text, no selection, empty clipboard") << Focus::RichTextBox << t << 0 << "" << false << false << true;
        QTest::newRow("empty monitor text") << Focus::RichTextBox << QString() << 0 << "x" << false << true << false;
        QTest::newRow("input box, selection") << Focus::ComboBox << t << 1 << "" << true << false << true;
        QTest::newRow("empty input box") << Focus::ComboBox << QString() << 0 << "" << false << false << false;
        // Other editors are no text control of the program: the edit commands leave them
        // alone, so the menu offers only what follows the clipboard.
        QTest::newRow("line edit, selection") << Focus::LineEdit << t << 5 << "" << false << false << false;
        // A non-empty clipboard enables paste whatever has the focus, even nothing, while cut,
        // copy, delete and select all stay off for editors other than the program's text controls.
        QTest::newRow("plain text edit, no selection") << Focus::PlainTextEdit << t << 0 << "y" << false << true << false;
        QTest::newRow("no focused control") << Focus::None << QString() << 0 << "x" << false << true << false;
    }

    void editDropDownFollowsFocusAndClipboard()
    {
        QFETCH(Focus, focus);
        QFETCH(QString, text);
        QFETCH(int, selected);
        QFETCH(QString, clipboard);
        QFETCH(bool, selectionItems);
        QFETCH(bool, paste);
        QFETCH(bool, selectAll);
        showActive();
        m_Main1.flg_CommOpen = 1;
        Platform::Clipboard::SetText(clipboard);
        QWidget *control = focusedControl(focus, text, selected);
        // With no control, the focus must really be gone, or the edit rule could see a leftover
        // editor.
        if (control)
            QTRY_VERIFY(control->hasFocus());
        else
            QVERIFY(!QApplication::focusWidget());

        window->editMenu->popup(window->mapToGlobal(QPoint(0, 0)));
        QCOMPARE(window->mnu_EdCut->isEnabled(), selectionItems);
        QCOMPARE(window->mnu_EdCopy->isEnabled(), selectionItems);
        QCOMPARE(window->mnu_EdClear->isEnabled(), selectionItems);
        QCOMPARE(window->mnu_EdPaste->isEnabled(), paste);
        QCOMPARE(window->mnu_SelAll->isEnabled(), selectAll);
        window->editMenu->hide();
    }

    void popupEditMenuAdjustsAndShowsTheEditMenu()
    {
        showActive();
        m_Main1.flg_CommOpen = 1;
        focusedControl(Focus::RichTextBox, u"abc"_s, 0);
        Platform::Clipboard::SetText(u"x"_s);
        // Both items start opposite to what the rule gives, so the checks prove popupEditMenu
        // updated them: no selection turns copy off, and clipboard x turns paste on.
        window->mnu_EdCopy->setEnabled(true);
        window->mnu_EdPaste->setEnabled(false);

        window->popupEditMenu(window->mapToGlobal(QPoint(40, 60)));
        QVERIFY(window->editMenu->isVisible());
        QVERIFY(!window->mnu_EdCopy->isEnabled());
        QVERIFY(window->mnu_EdPaste->isEnabled());
        window->editMenu->hide();
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
