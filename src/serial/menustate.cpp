/*
 * Sets the menus, the input box's combo and focus, and the status panels from m_Main1's transfer,
 * link and chat-mode flags, through f_Main1, and does nothing while that is null. p_MenuSet_sub
 * ends by refreshing the panels with an empty message, so a note held by holdStatusNote stays in
 * panel 1 until a non-empty message or dropStatusNote clears it. The mode switches drop the note
 * and the held input before rebuilding the menus.
 */
#include "serial/menustate.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "serial/statustext.h"
#include "windows/mainwindow.h"

#include <QAction>

namespace {

QString heldNote;   // shown in panel 1 in place of the link state while not empty

} // namespace

void p_MenuSet_sub()
{
    MainWindow *w = f_Main1;
    if (!w)
        return;

    // During a transfer only the four top-level menus are disabled; the items under them keep
    // their last state.
    if (m_Main1.transferRunning()) {
        w->mnu_File1->setEnabled(false);
        w->mnu_Mode->setEnabled(false);
        w->mnu_Edit->setEnabled(false);
        w->mnu_SetStyle->setEnabled(false);
        return;
    }

    w->mnu_File1->setEnabled(true);
    w->mnu_Mode->setEnabled(true);
    w->mnu_Edit->setEnabled(true);
    w->mnu_SetStyle->setEnabled(true);

    // A link still closing (flg_CommClosing non-zero) counts as not open.
    const bool open = m_Main1.flg_CommClosing == 0 && m_Main1.flg_CommOpen == 1;

    w->mnu_EndP->setEnabled(!open);
    w->mnu_CommStart->setVisible(!open);
    w->mnu_CommEnd->setVisible(open);
    w->mnu_Settei1->setEnabled(!open);
    w->mnu_SetStyle->setVisible(open);
    for (QAction *item : {w->mnu_OpenNewF, w->mnu_OpenF, w->mnu_SaveF, w->mnu_SaveNewF,
                          w->mnu_SndFile, w->mnu_RevFile})
        item->setEnabled(open);
    w->mnu_Mode->setVisible(open);
    w->mnu_SaveSelText->setEnabled(open);
    w->mnu_Edit->setVisible(open);
    if (!open) {
        w->mnu_SndSelText->setEnabled(false);
        return;
    }

    const bool chat = m_Main1.flg_ChatMode == 1;
    w->mnu_SndSelText->setEnabled(true);
    w->mnu_SndALetter->setEnabled(chat);
    w->mnu_SndAWord->setEnabled(!chat);
    if (f_cTxEd1) {
        if (chat) {
            f_cTxEd1->Combo1->setVisible(true);
            f_cTxEd1->Combo1->setEnabled(true);
            f_cTxEd1->Combo1->setFocus();
        } else {
            f_cTxEd1->Combo1->setEnabled(false);
            f_cTxEd1->Combo1->setVisible(false);
            f_cTxEd1->Text1->setFocus();
        }
    }
    p_StatusSet_sub(QString());
    // Outside mode 1 the send line buffer is emptied.
    if (!chat)
        m_Main1.Snd_LineBuf.clear();
}

void p_StatusSet_sub(const QString &message)
{
    MainWindow *w = f_Main1;
    if (!w)
        return;
    if (!message.isEmpty())
        heldNote.clear();
    const StatusPanels panels = statusPanels(m_Main1, message);
    // A held note wins over the computed panel 1 text; panel 2 is set only when statusPanels gives
    // one.
    w->StatusBar1->setPanelText(1, heldNote.isEmpty() ? panels.panel1 : heldNote);
    if (panels.panel2)
        w->StatusBar1->setPanelText(2, *panels.panel2, panels.panel2Shorter, panels.panel2KeepEnd);
    w->StatusBar1->setPanelText(3, panels.panel3);
}

void holdStatusNote(const QString &note)
{
    p_StatusSet_sub(note);
    // Set after the refresh, because p_StatusSet_sub clears the held note whenever its message is
    // non-empty.
    heldNote = note;
}

void dropStatusNote()
{
    heldNote.clear();
}

namespace {

// Text the input method committed in one mode is never sent by an Enter in the other.
void switchMode(int16_t chat)
{
    dropStatusNote();
    m_Main1.flg_ChatMode = chat;
    if (f_cTxEd1)
        f_cTxEd1->dropHeldInput();
    p_MenuSet_sub();
}

} // namespace

void mnu_SndALetter_Click()
{
    switchMode(0);
}

void mnu_SndAWord_Click()
{
    switchMode(1);
}
