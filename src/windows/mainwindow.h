#pragma once
// The main window: an MDI frame holding the monitor as its only child, the menu bar, the status
// bar, the serial-port control and the common dialog. Its menu handlers only set request flags,
// except the two mode items, "閉じる(&C)" and the File and Edit drop-down handlers.
//
// Each menu item's object name is its member's name (mnu_OpenF). An item that a row of the
// request table (core/appstate.h) names sets that row's flag when chosen; which flag, the table
// alone says.

#include "platform/dialogs.h"
#include "platform/serialport.h"
#include "platform/statusbar.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QMargins>
#include <QMainWindow>
#include <QRect>
class QMdiArea;
class QMenu;
class QAction;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Creates the window hidden and runs its load steps: size and centre, caption, three panels.
    // The application's link must exist (start-up creates it before any window).
    MainWindow();
    ~MainWindow() override;

    // Caption = "Pel-Kora - Ver.1.0  " + name.
    void frmCaption(const QString &name);

    // Where the load puts a window of `window` size on a screen of `screen` size, all in twips:
    // each side larger than the screen's becomes the screen's less 10, then centred.
    static QRect loadPlacement(const QSize &window, const QSize &screen);
    // The whole window's rectangle (frame included), in pixels, for an area inside the frame of
    // `client` pixels and a frame of `frame`, on a screen of `screen` pixels: loadPlacement
    // applied to the window with its frame.
    static QRect framePlacement(const QSize &client, const QMargins &frame, const QSize &screen);

    QMdiArea *mdiArea() const { return m_mdiArea; }

    // Top-level menus are their menu actions, so every item is shown, hidden, enabled and
    // disabled the same way.
    QAction *mnu_File1 = nullptr;
    QAction *mnu_OpenNewF = nullptr;
    QAction *mnu_OpenF = nullptr;
    QAction *mnu_SaveF = nullptr;
    QAction *mnu_SaveNewF = nullptr;
    QAction *mnu_SaveSelText = nullptr;
    QAction *mnu_SndFile = nullptr;
    QAction *mnu_RevFile = nullptr;
    QAction *mnu_SndSelText = nullptr;
    QAction *mnu_EndP = nullptr;
    QAction *mnu_Edit = nullptr;
    QAction *mnu_EdCut = nullptr;
    QAction *mnu_EdCopy = nullptr;
    QAction *mnu_EdPaste = nullptr;
    QAction *mnu_EdClear = nullptr;
    QAction *mnu_SelAll = nullptr;
    QAction *mnu_CommStart = nullptr;
    QAction *mnu_CommEnd = nullptr;
    QAction *mnu_Mode = nullptr;
    QAction *mnu_SndALetter = nullptr;
    QAction *mnu_SndAWord = nullptr;
    QAction *mnu_SetStyle = nullptr;
    QAction *mnu_SetFont = nullptr;
    QAction *mnu_SetGamen = nullptr;
    QAction *mnu_Settei1 = nullptr;

    QMenu *fileMenu = nullptr;
    QMenu *editMenu = nullptr;

    Platform::StatusBar *StatusBar1 = nullptr;
    // The application link's port (core/commlink.h), offered here as the window's control.
    Platform::MSComm &MSComm1;
    Platform::CommonDialog CommonDialog1;

    // The drop-down handlers, run as the File and Edit menus open.
    void mnu_File1_Click();
    void mnu_Edit_Click();
    // Pops the Edit menu up at a global position (the monitor's right button).
    void popupEditMenu(const QPoint &globalPos);

protected:
    void closeEvent(QCloseEvent *event) override;
    // Places the window again once the window system has framed it (see place()).
    bool event(QEvent *event) override;
    // A menu shortcut runs its menu's drop-down rule first and then comes before the focused
    // control's own keys (Ctrl+C, Del, ...) when its item is usable.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using DropDownRule = void (MainWindow::*)();
    // A menu of the menu bar with a drop-down and the rule run as it opens (none when the
    // state alone decides its items).
    struct DropDownMenu
    {
        QMenu *menu;
        DropDownRule opening;
    };

    void createMenus();
    // Adds a drop-down menu to the menu bar and lists it with its rule, which runs as the menu
    // opens and before any of its items' shortcuts acts.
    QMenu *addDropDown(const QString &caption, const char *name, DropDownRule opening);
    // Adds an item to `menu` (a command on the menu bar itself when null).
    QAction *addItem(QMenu *menu, const QString &caption, const QKeySequence &shortcut, const char *name);
    // Names the item and, when a row of the request table names it, lets it set the row's flag.
    QAction *nameItem(QAction *item, const char *name);
    // "閉じる(&C)" during a file receive stops the receive (its request does the closing).
    void mnu_CommEnd_Click();
    // The item whose shortcut is `keys`, when it and its menu are shown and enabled once its
    // menu's drop-down rule has run for the state of this moment; a menu that cannot open
    // (hidden or disabled) runs no rule and offers no item.
    QAction *usableShortcut(const QKeySequence &keys);
    // Sizes and centres the window for a frame of `frame`. A window manager frames the window
    // only once it is shown, so the load places it with no frame and the first move or resize
    // that reports the real frame places it again, once.
    void place(const QMargins &frame);

    QSize m_clientSize;                // the load's size inside the frame, in pixels
    QMargins m_placedFrame;            // the frame the last placement allowed for
    bool m_placementSettled = false;
    QElapsedTimer m_shownFor;

    QMdiArea *m_mdiArea = nullptr;
    QMenu *m_modeMenu = nullptr;
    QMenu *m_styleMenu = nullptr;
    // Every drop-down menu of the menu bar, in menu bar order.
    QList<DropDownMenu> m_dropDowns;
};

// The one main window; exists from start-up's load until shutdown.
extern MainWindow *f_Main1;
