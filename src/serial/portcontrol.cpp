#include "serial/portcontrol.h"

#include "core/appstate.h"
#include "core/commlink.h"
#include "monitor/monitorwindow.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "serial/menustate.h"
#include "serial/portassign.h"
#include "serial/statustext.h"
#include "windows/mainwindow.h"

using namespace Qt::StringLiterals;

using Platform::MsgBox;

void p_Comm_Start_sub()
{
    CommLink &link = CommLink::app();
    // An adapter plugged in just now has its number before the port is opened.
    Serial::assignPortNumbers();
    try {
        if (!p_Comm_Set_sub())
            return;
        link.open();
        m_Main1.flg_CommOpen = 1;
        MonitorWindow::Load();
        p_MenuSet_sub();
        // A device that kept a framing of its own is open all the same; the operator hears
        // which settings the line really has, after the refreshes that end the open.
        const QString notTaken = settingsNotTakenText(link.MSComm1.settingsNotTaken());
        if (!notTaken.isEmpty())
            holdStatusNote(notTaken);
    } catch (const Platform::Error &e) {
        // A link is open only with its monitor: if the window could not come up, the port
        // goes down again so the program stays in the closed state.
        if (!f_cTxEd1) {
            m_Main1.flg_CommOpen = 0;
            link.closeQuietly();
        }
        MsgBox(e.description(), Platform::MsgOkOnly, u"通信の開始"_s);
    }
}

bool p_Comm_Set_sub()
{
    try {
        CommLink::app().configure(m_Main1.Comm_Port, m_Main1.Comm_Setting, m_Main1.Comm_HndShake);
        return true;
    } catch (const Platform::Error &e) {
        MsgBox(e.description(), Platform::MsgOkOnly, u"通信設定のｾｯﾄ"_s);
        return false;
    }
}

void p_Comm_End_sub()
{
    m_Main1.flg_CommClosing = 1;
    try {
        CommLink::app().close();
    } catch (const Platform::Error &e) {
        // The close completes all the same; the operator is told what went wrong.
        MsgBox(e.description(), Platform::MsgOkOnly, u"通信の終了"_s);
    }
    // What was typed for this link does not go out on the next one.
    dropUnsentInput();
    p_MenuSet_sub();
    MonitorWindow::Unload();
    m_Main1.Doc_FileName.clear();
}
