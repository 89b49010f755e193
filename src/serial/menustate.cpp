#include "serial/menustate.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "windows/mainwindow.h"

#include <QAction>

namespace {

QString handshakeText(const QString &code)
{
    if (code == u"0") return QStringLiteral("Non");
    if (code == u"1") return QStringLiteral("XOnOff");
    if (code == u"2") return QStringLiteral("R/Cts");
    if (code == u"3") return QStringLiteral("Both");
    return QString();
}

QString terminatorText(int16_t term)
{
    return term != 0 ? QStringLiteral("CR") : QStringLiteral("CR/LF");
}

} // namespace

void p_MenuSet_sub()
{
    MainWindow *w = f_Main1;
    if (!w)
        return;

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
    if (!chat)
        m_Main1.Snd_LineBuf.clear();
}

void p_StatusSet_sub(const QString &message)
{
    MainWindow *w = f_Main1;
    if (!w)
        return;
    Platform::StatusBar *bar = w->StatusBar1;

    const bool open = m_Main1.flg_CommOpen == 1;
    if (!message.isEmpty()) {
        bar->setPanelText(1, message);
    } else if (open) {
        bar->setPanelText(1, QString::fromUtf8("通信接続中"));
        bar->setPanelText(2, QStringLiteral("[P]") + m_Main1.Comm_Port
                                 + QStringLiteral(", [S]") + m_Main1.Comm_Setting
                                 + QStringLiteral(", [HS]") + handshakeText(m_Main1.Comm_HndShake)
                                 + QString::fromUtf8(", [送]") + terminatorText(m_Main1.Snd_Term)
                                 + QString::fromUtf8(", [受]") + terminatorText(m_Main1.Rcv_Term)
                                 + QString::fromUtf8(" ,[ﾌｧｲﾙ]") + m_Main1.Stng_FileName);
    } else {
        bar->setPanelText(1, QString::fromUtf8("通信切断中"));
        bar->setPanelText(2, QString());
    }

    if (!open)
        bar->setPanelText(3, QString());
    else if (m_Main1.flg_ChatMode != 0)
        bar->setPanelText(3, QString::fromUtf8("ﾁｬｯﾄﾓｰﾄﾞ"));
    else
        bar->setPanelText(3, QString::fromUtf8("直接送信ﾓｰﾄﾞ"));
}

void mnu_SndALetter_Click()
{
    m_Main1.flg_ChatMode = 0;
    p_MenuSet_sub();
}

void mnu_SndAWord_Click()
{
    m_Main1.flg_ChatMode = 1;
    p_MenuSet_sub();
}
