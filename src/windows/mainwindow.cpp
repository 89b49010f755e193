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

using namespace Qt::StringLiterals;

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
    setWindowTitle(App::Title + u" - "_s + u"Ver."_s
                   + QString::number(App::Major) + u'.' + QString::number(App::Minor)
                   + u"  "_s + name);
}

QMenu *MainWindow::addDropDown(const QString &caption, const char *name, DropDownRule opening)
{
    QMenu *menu = menuBar()->addMenu(caption);
    nameItem(menu->menuAction(), name);
    if (opening)
        connect(menu, &QMenu::aboutToShow, this, opening);
    m_dropDowns.append({menu, opening});
    return menu;
}

QAction *MainWindow::addItem(QMenu *menu, const QString &caption, const QKeySequence &shortcut, const char *name)
{
    QAction *item = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
    // Qt lets a shortcut act only while its item and the item's menu are shown and enabled,
    // and also while the menu is closed.
    item->setShortcut(shortcut);
    return nameItem(item, name);
}

QAction *MainWindow::nameItem(QAction *item, const char *name)
{
    item->setObjectName(QLatin1StringView(name));
    if (const Request *request = requestOfMenuItem(name))
        connect(item, &QAction::triggered, this, [flag = request->flag] { m_Main1.*flag = 1; });
    return item;
}

void MainWindow::createMenus()
{
    fileMenu = addDropDown(u"ﾌｧｲﾙ(&F)"_s, "mnu_File1", &MainWindow::mnu_File1_Click);
    mnu_File1 = fileMenu->menuAction();
    mnu_OpenNewF = addItem(fileMenu, u"新規作成(&N)"_s, QKeySequence(Qt::CTRL | Qt::Key_N), "mnu_OpenNewF");
    mnu_OpenF = addItem(fileMenu, u"開く(&O)"_s, QKeySequence(Qt::CTRL | Qt::Key_O), "mnu_OpenF");
    mnu_SaveF = addItem(fileMenu, u"上書き保存（&S)"_s, QKeySequence(Qt::CTRL | Qt::Key_S), "mnu_SaveF");
    mnu_SaveNewF = addItem(fileMenu, u"名前を付けて保存(&A)"_s, {}, "mnu_SaveNewF");
    fileMenu->addSeparator();
    mnu_SaveSelText = addItem(fileMenu, u"選択された内容を保存(&K)"_s, QKeySequence(Qt::CTRL | Qt::Key_W), "mnu_SaveSelText");
    fileMenu->addSeparator();
    mnu_SndFile = addItem(fileMenu, u"ﾌｧｲﾙ送信(&U)"_s, {}, "mnu_SndFile");
    mnu_RevFile = addItem(fileMenu, u"ﾌｧｲﾙ受信(&D)"_s, {}, "mnu_RevFile");
    mnu_SndSelText = addItem(fileMenu, u"選択された内容を送信(&J)"_s, QKeySequence(Qt::CTRL | Qt::Key_J), "mnu_SndSelText");
    fileMenu->addSeparator();
    mnu_EndP = addItem(fileMenu, u"終了(&X)"_s, QKeySequence(Qt::CTRL | Qt::Key_Q), "mnu_EndP");

    editMenu = addDropDown(u"編集(&E)"_s, "mnu_Edit", &MainWindow::mnu_Edit_Click);
    mnu_Edit = editMenu->menuAction();
    mnu_EdCut = addItem(editMenu, u"切り取り(&T)"_s, QKeySequence(Qt::CTRL | Qt::Key_X), "mnu_EdCut");
    mnu_EdCopy = addItem(editMenu, u"コピー(&C)"_s, QKeySequence(Qt::CTRL | Qt::Key_C), "mnu_EdCopy");
    mnu_EdPaste = addItem(editMenu, u"貼り付け(&P)"_s, QKeySequence(Qt::CTRL | Qt::Key_V), "mnu_EdPaste");
    mnu_EdClear = addItem(editMenu, u"削除(&D)"_s, QKeySequence(Qt::Key_Delete), "mnu_EdClear");
    editMenu->addSeparator();
    mnu_SelAll = addItem(editMenu, u"すべて選択(&A)"_s, QKeySequence(Qt::CTRL | Qt::Key_A), "mnu_SelAll");

    // Commands on the menu bar itself, without a drop-down.
    mnu_CommStart = addItem(nullptr, u"開始(&O)"_s, {}, "mnu_CommStart");
    // During a file receive "閉じる(&C)" stops the receive first; its request closes the link
    // once the receive has ended.
    mnu_CommEnd = menuBar()->addAction(u"閉じる(&C)"_s);
    connect(mnu_CommEnd, &QAction::triggered, this, &MainWindow::mnu_CommEnd_Click);
    nameItem(mnu_CommEnd, "mnu_CommEnd");

    m_modeMenu = addDropDown(u"ﾓｰﾄﾞ(&M)"_s, "mnu_Mode", nullptr);
    mnu_Mode = m_modeMenu->menuAction();
    mnu_SndALetter = addItem(m_modeMenu, u"直接入力する(&T)"_s, {}, "mnu_SndALetter");
    connect(mnu_SndALetter, &QAction::triggered, this, [] { mnu_SndALetter_Click(); });
    mnu_SndAWord = addItem(m_modeMenu, u"ﾁｬｯﾄする(&C)"_s, {}, "mnu_SndAWord");
    connect(mnu_SndAWord, &QAction::triggered, this, [] { mnu_SndAWord_Click(); });

    m_styleMenu = addDropDown(u"書式(&I)"_s, "mnu_SetStyle", nullptr);
    mnu_SetStyle = m_styleMenu->menuAction();
    mnu_SetFont = addItem(m_styleMenu, u"ﾌｫﾝﾄ(&F)"_s, {}, "mnu_SetFont");
    mnu_SetGamen = addItem(m_styleMenu, u"画面の表示(&L)"_s, {}, "mnu_SetGamen");

    mnu_Settei1 = addItem(nullptr, u"設定(&S)"_s, {}, "mnu_Settei1");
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
        p_StatusSet_sub(u"通信中は終了できません"_s);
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
