#include "serial/portcontrol.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "serial/menustate.h"
#include "windows/mainwindow.h"

using Platform::MsgBox;

namespace {

// Decimal digits with an optional sign (blanks around them are allowed, as in the conversion).
bool isWholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype start = (t.startsWith(u'+') || t.startsWith(u'-')) ? 1 : 0;
    if (t.size() <= start)
        return false;
    for (qsizetype i = start; i < t.size(); ++i) {
        if (t.at(i) < u'0' || t.at(i) > u'9')
            return false;
    }
    return true;
}

int16_t toPortNumber(const QString &text)
{
    bool ok = false;
    const int16_t value = text.toShort(&ok);
    if (ok)
        return value;
    // A number too large for the port field is a number all the same: it is out of range,
    // said as the port control says it for numbers that fit the field.
    if (isWholeNumber(text))
        throw Platform::Error(Platform::errOverflow,
                              QString::fromUtf8("ポート番号 %1 は使用できません。").arg(Platform::shortened(text.trimmed())));
    throw Platform::Error(Platform::errTypeMismatch,
                          QString::fromUtf8("ポート番号 \"%1\" は数値ではありません。").arg(Platform::shortened(text)));
}

int32_t toHandshakeCode(const QString &text)
{
    bool ok = false;
    const int32_t value = text.toInt(&ok);
    if (!ok)
        throw Platform::Error(Platform::errTypeMismatch,
                              QString::fromUtf8("ハンドシェイク \"%1\" は数値ではありません。").arg(Platform::shortened(text)));
    return value;
}

} // namespace

void p_Comm_Start_sub()
{
    auto &port = f_Main1->MSComm1;
    try {
        if (!p_Comm_Set_sub())
            return;
        port.setPortOpen(true);
        m_Main1.flg_CommOpen = 1;
        MonitorWindow::Load();
        p_MenuSet_sub();
    } catch (const Platform::Error &e) {
        // A link is open only with its monitor: if the window could not come up, the port
        // goes down again so the program stays in the closed state.
        if (!f_cTxEd1) {
            m_Main1.flg_CommOpen = 0;
            if (port.PortOpen()) {
                try { port.setPortOpen(false); } catch (const Platform::Error &) {}
            }
        }
        MsgBox(e.description(), Platform::MsgOkOnly, QString::fromUtf8("通信の開始"));
    }
}

bool p_Comm_Set_sub()
{
    auto &port = f_Main1->MSComm1;
    try {
        port.setCommPort(toPortNumber(m_Main1.Comm_Port));
        port.setInBufferSize(3000);
        port.setSettings(m_Main1.Comm_Setting);
        port.setHandshaking(toHandshakeCode(m_Main1.Comm_HndShake));
        return true;
    } catch (const Platform::Error &e) {
        MsgBox(e.description(), Platform::MsgOkOnly, QString::fromUtf8("通信設定のｾｯﾄ"));
        return false;
    }
}

void p_Comm_End_sub()
{
    m_Main1.flg_CommClosing = 1;
    try {
        f_Main1->MSComm1.setPortOpen(false);
    } catch (const Platform::Error &e) {
        // The close completes all the same; the operator is told what went wrong.
        MsgBox(e.description(), Platform::MsgOkOnly, QString::fromUtf8("通信の終了"));
    }
    p_MenuSet_sub();
    MonitorWindow::Unload();
    m_Main1.Doc_FileName.clear();
    // What was typed for this link does not go out on the next one.
    m_Main1.Snd_Data.clear();
}
