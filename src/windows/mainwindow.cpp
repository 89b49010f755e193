#include "windows/mainwindow.h"

#include "core/appstate.h"
#include "core/commlink.h"
#include "platform/appinfo.h"
#include "platform/desktop.h"
#include "platform/focusedtext.h"
#include "platform/qtdialogs.h"
#include "platform/richtextbox.h"
#include "serial/menustate.h"
#include "windows/logo.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <utility>

MainWindow *f_Main1 = nullptr;

namespace {

// The control the menu bar took the keys from when Alt was pressed by itself; the menu bar
// gives the focus back to it when it lets the keys go.
QPointer<QWidget> keysTakenFrom;

// The text control a command chosen now acts on.
Platform::FocusedText focusedText()
{
    QWidget *w = QApplication::focusWidget();
    // A menu opened from the menu bar after Alt alone opens while the bar holds the focus; it
    // is about the control the keys came from, where the chosen command will act.
    if (qobject_cast<QMenuBar *>(w))
        w = keysTakenFrom;
    return Platform::FocusedText::of(w);
}

} // namespace

MainWindow::MainWindow()
    : MSComm1(CommLink::app().MSComm1)
{
    f_Main1 = this;
    Platform::setDialogParent(this);
    // The program's icon, also for the monitor's sub-window and the dialogs.
    QApplication::setWindowIcon(logoIcon());
    setWindowIcon(logoIcon());

    m_mdiArea = new QMdiArea(this);
    setCentralWidget(m_mdiArea);
    createMenus();
    connect(qApp, &QApplication::focusChanged, this, [](QWidget *old, QWidget *now) {
        if (qobject_cast<QMenuBar *>(now))
            keysTakenFrom = old;
    });
    StatusBar1 = new Platform::StatusBar(this);
    setStatusBar(StatusBar1);

    // Load: the client area below the menu bar is 8325 x 5490 twips; the window with its
    // frame is fitted to the screen and centred on it.
    m_clientSize = QSize(Platform::pixels(8325), Platform::pixels(5490) + menuBar()->sizeHint().height());
    place(QMargins());

    frmCaption(m_Main1.Doc_FileName);

    // The bar starts with one panel; panel 2 is the spring, panel 3 sizes to its text.
    StatusBar1->addPanel(true);
    StatusBar1->addPanel(false);

    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    if (f_Main1 == this)
        f_Main1 = nullptr;
    if (Platform::dialogParent() == this)
        Platform::setDialogParent(nullptr);
}

QRect MainWindow::loadPlacement(const QSize &window, const QSize &screen)
{
    int height = window.height();
    int width = window.width();
    if (height > screen.height())
        height = screen.height() - 10;
    if (width > screen.width())
        width = screen.width() - 10;
    const int top = screen.height() / 2 - height / 2;
    const int left = screen.width() / 2 - width / 2;
    return QRect(left, top, width, height);
}

QRect MainWindow::framePlacement(const QSize &client, const QMargins &frame, const QSize &screen)
{
    const QSize whole = client.grownBy(frame);
    const QRect place = loadPlacement(QSize(Platform::twips(whole.width()), Platform::twips(whole.height())),
                                      QSize(Platform::twips(screen.width()), Platform::twips(screen.height())));
    return QRect(Platform::pixels(place.left()), Platform::pixels(place.top()),
                 Platform::pixels(place.width()), Platform::pixels(place.height()));
}

void MainWindow::place(const QMargins &frame)
{
    const QRect whole = framePlacement(
        m_clientSize, frame,
        QSize(Platform::pixels(Platform::Screen::Width()), Platform::pixels(Platform::Screen::Height())));
    m_placedFrame = frame;
    resize(whole.size().shrunkBy(frame));
    move(whole.topLeft());   // a top-level window's position is that of its frame
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    if (m_placementSettled)
        return handled;
    switch (event->type()) {
    case QEvent::Show:
        m_shownFor.start();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (!isVisible() || !windowHandle())
            break;
        // The frame is reported by the first configure after the window manager framed the
        // window, right after it is shown; later moves are the operator's own.
        if (m_shownFor.isValid() && m_shownFor.elapsed() > 3000) {
            m_placementSettled = true;
        } else if (const QMargins frame = windowHandle()->frameMargins();
                   !frame.isNull() && frame != m_placedFrame) {
            m_placementSettled = true;
            place(frame);
        }
        break;
    default:
        break;
    }
    return handled;
}

void MainWindow::frmCaption(const QString &name)
{
    setWindowTitle(App::Title + QLatin1String(" - ") + QLatin1String("Ver.")
                   + QString::number(App::Major) + QLatin1Char('.') + QString::number(App::Minor)
                   + QLatin1String("  ") + name);
}

QMenu *MainWindow::addDropDown(const char *caption, DropDownRule opening)
{
    QMenu *menu = menuBar()->addMenu(QString::fromUtf8(caption));
    if (opening)
        connect(menu, &QMenu::aboutToShow, this, opening);
    m_dropDowns.append({menu, opening});
    return menu;
}

QAction *MainWindow::addItem(QMenu *menu, const char *caption, const QKeySequence &shortcut,
                             RequestFlag flag)
{
    QAction *item = menu->addAction(QString::fromUtf8(caption));
    // Qt lets a shortcut act only while its item and the item's menu are shown and enabled,
    // and also while the menu is closed.
    item->setShortcut(shortcut);
    if (flag)
        connect(item, &QAction::triggered, this, [flag] { m_Main1.*flag = 1; });
    return item;
}

void MainWindow::createMenus()
{
    QMenuBar *bar = menuBar();

    fileMenu = addDropDown("ﾌｧｲﾙ(&F)", &MainWindow::mnu_File1_Click);
    mnu_File1 = fileMenu->menuAction();
    mnu_OpenNewF = addItem(fileMenu, "新規作成(&N)", QKeySequence(Qt::CTRL | Qt::Key_N), &AppState::req_OpenNewF);
    mnu_OpenF = addItem(fileMenu, "開く(&O)", QKeySequence(Qt::CTRL | Qt::Key_O), &AppState::req_OpenF);
    mnu_SaveF = addItem(fileMenu, "上書き保存（&S)", QKeySequence(Qt::CTRL | Qt::Key_S), &AppState::req_SaveF);
    mnu_SaveNewF = addItem(fileMenu, "名前を付けて保存(&A)", {}, &AppState::req_SaveNewF);
    fileMenu->addSeparator();
    mnu_SaveSelText = addItem(fileMenu, "選択された内容を保存(&K)", QKeySequence(Qt::CTRL | Qt::Key_W), &AppState::req_SaveSelText);
    fileMenu->addSeparator();
    mnu_SndFile = addItem(fileMenu, "ﾌｧｲﾙ送信(&U)", {}, &AppState::req_SndFile);
    mnu_RevFile = addItem(fileMenu, "ﾌｧｲﾙ受信(&D)", {}, &AppState::req_RevFile);
    mnu_SndSelText = addItem(fileMenu, "選択された内容を送信(&J)", QKeySequence(Qt::CTRL | Qt::Key_J), &AppState::req_SndSelText);
    fileMenu->addSeparator();
    mnu_EndP = addItem(fileMenu, "終了(&X)", QKeySequence(Qt::CTRL | Qt::Key_Q), &AppState::req_EndP);

    editMenu = addDropDown("編集(&E)", &MainWindow::mnu_Edit_Click);
    mnu_Edit = editMenu->menuAction();
    mnu_EdCut = addItem(editMenu, "切り取り(&T)", QKeySequence(Qt::CTRL | Qt::Key_X), &AppState::req_EdCut);
    mnu_EdCopy = addItem(editMenu, "コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C), &AppState::req_EdCopy);
    mnu_EdPaste = addItem(editMenu, "貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V), &AppState::req_EdPaste);
    mnu_EdClear = addItem(editMenu, "削除(&D)", QKeySequence(Qt::Key_Delete), &AppState::req_EdClear);
    editMenu->addSeparator();
    mnu_SelAll = addItem(editMenu, "すべて選択(&A)", QKeySequence(Qt::CTRL | Qt::Key_A), &AppState::req_SelAll);

    // Commands on the menu bar itself, without a drop-down.
    mnu_CommStart = bar->addAction(QString::fromUtf8("開始(&O)"));
    connect(mnu_CommStart, &QAction::triggered, this, [] { m_Main1.req_CommStart = 1; });
    mnu_CommEnd = bar->addAction(QString::fromUtf8("閉じる(&C)"));
    connect(mnu_CommEnd, &QAction::triggered, this, &MainWindow::mnu_CommEnd_Click);

    m_modeMenu = addDropDown("ﾓｰﾄﾞ(&M)", nullptr);
    mnu_Mode = m_modeMenu->menuAction();
    mnu_SndALetter = addItem(m_modeMenu, "直接入力する(&T)", {}, nullptr);
    connect(mnu_SndALetter, &QAction::triggered, this, [] { mnu_SndALetter_Click(); });
    mnu_SndAWord = addItem(m_modeMenu, "ﾁｬｯﾄする(&C)", {}, nullptr);
    connect(mnu_SndAWord, &QAction::triggered, this, [] { mnu_SndAWord_Click(); });

    m_styleMenu = addDropDown("書式(&I)", nullptr);
    mnu_SetStyle = m_styleMenu->menuAction();
    mnu_SetFont = addItem(m_styleMenu, "ﾌｫﾝﾄ(&F)", {}, &AppState::req_SetFont);
    mnu_SetGamen = addItem(m_styleMenu, "画面の表示(&L)", {}, &AppState::req_SetGamen);

    mnu_Settei1 = bar->addAction(QString::fromUtf8("設定(&S)"));
    connect(mnu_Settei1, &QAction::triggered, this, [] { m_Main1.req_Settei1 = 1; });
}

QAction *MainWindow::usableShortcut(const QKeySequence &keys)
{
    if (keys.isEmpty())
        return nullptr;
    for (const DropDownMenu &dropDown : std::as_const(m_dropDowns)) {
        const QAction *top = dropDown.menu->menuAction();
        if (!top->isVisible() || !top->isEnabled())
            continue;
        const auto items = dropDown.menu->actions();
        const auto owner = std::find_if(items.cbegin(), items.cend(),
                                        [&keys](const QAction *item) { return item->shortcut() == keys; });
        if (owner == items.cend())
            continue;
        // The key acts on the state of this moment, as when the menu is opened and the item
        // chosen: the menu's rule runs first (the selection, the clipboard), then the item
        // decides.
        if (dropDown.opening)
            (this->*dropDown.opening)();
        QAction *item = *owner;
        return item->isVisible() && item->isEnabled() ? item : nullptr;
    }
    return nullptr;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Before a key becomes a shortcut, the focused control is asked whether it wants the key
    // itself; text boxes claim Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+A and Del. That question comes
    // before Qt looks for the shortcut, so this is where the item's menu runs its drop-down
    // rule; a usable menu item's shortcut then wins over the control, so those keys run the
    // menu command whenever it applies, and otherwise reach the control.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (usableShortcut(QKeySequence(key->keyCombination()))) {
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::mnu_CommEnd_Click()
{
    if (m_Main1.req_RevFile == 1) {
        // A file receive is running: stop it; the link closes once it has ended.
        Platform::Beep();
        m_Main1.flg_Abort = 1;
    }
    m_Main1.req_CommEnd = 1;
}

void MainWindow::mnu_File1_Click()
{
    if (m_Main1.flg_CommOpen != 1)
        return;
    const bool selected = focusedText().SelLength() != 0;
    mnu_SaveSelText->setEnabled(selected);
    mnu_SndSelText->setEnabled(selected);
}

void MainWindow::mnu_Edit_Click()
{
    mnu_EdPaste->setEnabled(!Platform::Clipboard::GetText().isEmpty());
    const Platform::FocusedText focus = focusedText();
    const bool selected = focus.SelLength() != 0;
    mnu_EdCut->setEnabled(selected);
    mnu_EdCopy->setEnabled(selected);
    mnu_EdClear->setEnabled(selected);
    mnu_SelAll->setEnabled(focus.Length() != 0);
}

void MainWindow::popupEditMenu(const QPoint &globalPos)
{
    mnu_Edit_Click();
    editMenu->popup(globalPos);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_Main1.flg_CommOpen == 1) {
        event->ignore();
        Platform::Beep();
        p_StatusSet_sub(QString::fromUtf8("通信中は終了できません"));
        return;
    }
    if (m_Main1.flg_Quit == 0) {
        // The main loop quits on its next pass and then unloads the window.
        event->ignore();
        m_Main1.req_EndP = 1;
        return;
    }
    event->accept();
}
