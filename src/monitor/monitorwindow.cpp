#include "monitor/monitorwindow.h"

#include "core/appstate.h"
#include "core/commlink.h"
#include "documents/documents.h"
#include "monitor/monitorrules.h"
#include "platform/desktop.h"
#include "serial/menustate.h"
#include "settings/displaysettings.h"
#include "windows/mainwindow.h"

#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

MonitorWindow *f_cTxEd1 = nullptr;

namespace {

constexpr QChar CR = u'\r';

// The program's layout keeps 4 twips between the text and the input box; that is less than a
// pixel, so one pixel keeps the two controls from touching.
constexpr int Gap = 1;

} // namespace

void dropUnsentInput()
{
    m_Main1.Snd_Data.clear();
    if (f_cTxEd1)
        f_cTxEd1->dropHeldInput();
}

MonitorWindow::MonitorWindow(QWidget *parent)
    : QWidget(parent)
{
    Text1 = new Platform::RichTextBox(this);
    Text1->setObjectName(u"Text1"_s);
    // The right button pops up the main window's Edit menu instead of the box's own menu.
    Text1->setContextMenuPolicy(Qt::PreventContextMenu);
    Combo1 = new Platform::ComboBox(this);
    Combo1->setObjectName(u"Combo1"_s);
    // The input box offers the same Edit menu, in the program's language, as the monitor.
    Combo1->lineEdit()->setContextMenuPolicy(Qt::PreventContextMenu);

    // Keys are seen here before the controls act on them (F2, direct send, chat lines). The
    // window itself takes no focus, so the keys it gets are the ones its controls passed on,
    // already seen here. Mouse presses arrive at the text box's viewport.
    Text1->installEventFilter(this);
    Text1->viewport()->installEventFilter(this);
    Combo1->installEventFilter(this);
    Combo1->lineEdit()->installEventFilter(this);

    // Whatever is typed or inserted at the caret takes the character colour. Only the
    // insertion colour is reset: the text in a selection already has that colour, and
    // recolouring a large selection on every mouse move would cost its whole length.
    const auto resetInsertColor = [this] { Text1->setInsertColor(m_Main1.Gmn_Color[0]); };
    connect(Text1, &QPlainTextEdit::cursorPositionChanged, this, resetInsertColor);
    connect(Text1, &QPlainTextEdit::selectionChanged, this, resetInsertColor);

    // A device that never stops sending fills the monitor to its limit; from then on its
    // oldest lines make way, and the status line says so.
    connect(Text1, &Platform::RichTextBox::oldTextDropped, this,
            [] { p_StatusSet_sub(u"古い受信ﾃﾞｰﾀを削除しました"_s); });
}

MonitorWindow::~MonitorWindow()
{
    detach();
}

void MonitorWindow::detach()
{
    if (f_cTxEd1 == this)
        f_cTxEd1 = nullptr;
    if (CommLink::exists() && CommLink::app().textSink() == this)
        CommLink::app().setTextSink(nullptr);
}

void MonitorWindow::appendAtEnd(const QString &text)
{
    Text1->AppendAtEnd(text);
}

void MonitorWindow::chatLineEchoed()
{
    Combo1->setFocus();
}

MonitorWindow *MonitorWindow::Load()
{
    if (f_cTxEd1)
        return f_cTxEd1;

    auto *window = new MonitorWindow;
    auto *sub = new QMdiSubWindow;
    sub->setWidget(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    f_Main1->mdiArea()->addSubWindow(sub);
    window->m_subWindow = sub;
    // The window's own menu gives its Close the platform's keys, Ctrl+W among them, which is
    // the key of the File menu's "選択された内容を保存(&K)"; two owners would leave the key doing
    // nothing. The monitor closes only with the link anyway.
    if (QMenu *menu = sub->systemMenu()) {
        const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
        for (QAction *action : menu->actions()) {
            QList<QKeySequence> keys = action->shortcuts();
            if (keys.removeAll(ctrlW) > 0)
                action->setShortcuts(keys);
        }
    }
    f_cTxEd1 = window;
    CommLink::app().setTextSink(window);

    sub->showMaximized();
    window->layoutControls(false);
    p_OpenNewF_sub();
    window->Text1->setText(QString());
    window->Combo1->clear();
    window->Combo1->setText(QString());
    p_FontApply_sub();
    p_ColorApply_sub();
    return window;
}

bool MonitorWindow::Unload()
{
    if (!f_cTxEd1)
        return true;
    // The sub-window passes the close on to the monitor, whose handler decides.
    f_cTxEd1->m_subWindow->close();
    return f_cTxEd1 == nullptr;
}

void MonitorWindow::frmCaption(const QString &name)
{
    const QString caption = u"通信モニター画面"_s + u" - "_s + name;
    setWindowTitle(caption);
    if (m_subWindow)
        m_subWindow->setWindowTitle(caption);
}

void MonitorWindow::layoutControls(bool checkHeight)
{
    const int innerWidth = width();
    const int innerHeight = height();
    const int comboHeight = Combo1->sizeHint().height();

    Text1->move(0, 0);
    // A window lower than the input box (minimised, or dragged very low) keeps its layout.
    if (checkHeight && !(comboHeight - Gap < innerHeight))
        return;
    const int textHeight = qMax(0, innerHeight - comboHeight - Gap);
    Text1->resize(innerWidth, textHeight);
    Combo1->setGeometry(0, textHeight + Gap, innerWidth, comboHeight);
}

void MonitorWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls(true);
}

void MonitorWindow::closeEvent(QCloseEvent *event)
{
    // The monitor closes only while the link is being closed; any other close request
    // becomes a request to end the link (stopping a running transfer first).
    if (m_Main1.transferRunning()) {
        Platform::Beep();
        m_Main1.flg_Abort = 1;
        m_Main1.req_CommEnd = 1;
        event->ignore();
        return;
    }
    if (m_Main1.flg_CommClosing == 0) {
        m_Main1.req_CommEnd = 1;
        event->ignore();
        return;
    }
    event->accept();
    // The sub-window is deleted later; from now on nothing is written into it.
    detach();
}

bool MonitorWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != Text1 && watched != Combo1)
            break;   // the input box's edit field: its keys were seen at the box
        auto *key = static_cast<QKeyEvent *>(event);
        // F2 stops a running transfer; the key goes on to the control either way.
        if (key->key() == Qt::Key_F2 && m_Main1.transferRunning()) {
            Platform::Beep();
            m_Main1.flg_Abort = 1;
        }
        if (watched == Text1)
            directSendKey(key);
        else if (watched == Combo1)
            return chatKey(key);
        break;
    }
    case QEvent::InputMethod:
        if (watched == Text1)
            directSendInputMethod(static_cast<QInputMethodEvent *>(event));
        break;
    case QEvent::FocusIn:
        // Only a change of focus inside the window (Tab, a click, a command) moves the caret.
        // A menu or pop-up closing, and the window becoming active again, hand the focus back
        // with the selection the edit commands and the selection commands then act on. A view
        // the operator holds stays on the text it shows: a click that gives the box the focus
        // lands on the text it was aimed at.
        if (watched == Text1 && !Platform::isFocusReturn(static_cast<QFocusEvent *>(event)->reason()))
            Text1->caretToEndInPlace();
        break;
    case QEvent::MouseButtonPress:
        if (watched == Text1->viewport() || watched == Combo1->lineEdit()) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton && !m_Main1.transferRunning() && f_Main1)
                f_Main1->popupEditMenu(mouse->globalPosition().toPoint());
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Direct-send mode. Keys that arrive as key presses are typed with the input method off: each
// character is queued to be sent by itself. Text that an input method commits is typed with
// it on: it is shown but not sent key by key; it is held until Enter, which sends exactly the
// held text followed by CR. Keys typed while text is held stand after it on the screen, so
// they join it and go out with it. With nothing held, Enter is sent as any other key.
void MonitorWindow::directSendKey(QKeyEvent *event)
{
    if (m_Main1.flg_ChatMode != 0)
        return;
    const QString typed = typedCharacters(event->key(), event->modifiers(), event->text());
    // Typing to the line brings a held view back to the end of what arrived.
    if (!typed.isEmpty())
        Text1->follow();
    for (const QChar c : typed) {
        if (!m_imLine.isEmpty()) {
            if (c == CR) {
                m_Main1.Snd_Data.append(SendItem{m_imLine + CR, false});
                m_imLine.clear();
                m_Main1.Snd_LineBuf.clear();
            } else if (c == QChar(8)) {
                m_imLine.chop(1);
            } else if (c.isPrint() || c == u'\t') {
                m_imLine += c;
            }
            // Other control codes are not sent while composed text waits for its Enter.
            continue;
        }
        m_Main1.Snd_Data.append(SendItem{QString(c), false});
        if (c == CR)
            m_Main1.Snd_LineBuf.clear();
        else if (c == QChar(8))
            m_Main1.Snd_LineBuf.chop(1);
        else
            m_Main1.Snd_LineBuf += c;
    }
}

void MonitorWindow::directSendInputMethod(QInputMethodEvent *event)
{
    if (m_Main1.flg_ChatMode != 0)
        return;
    if (!event->commitString().isEmpty())
        Text1->follow();
    m_imLine += event->commitString();
}

// Chat mode: Enter sends the input box's line and records it in the list, newest first, at
// most five distinct lines. Qt itself never adds to the list.
bool MonitorWindow::chatKey(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The box is emptied as the line is queued, so a line typed before the send step has run
    // starts afresh and every queued item is exactly the line that was typed.
    const QString line = Combo1->Text();
    m_Main1.Snd_Data.append(SendItem{line + CR, true});
    Combo1->setText(QString());

    QStringList history;
    for (int i = 0; i < Combo1->ListCount(); ++i)
        history.append(Combo1->List(i));
    const QStringList next = chatHistoryWith(history, line);
    if (next != history) {
        Combo1->AddItem(line, 0);
        while (Combo1->ListCount() > next.size())
            Combo1->RemoveItem(Combo1->ListCount() - 1);
    }
    return true;
}
