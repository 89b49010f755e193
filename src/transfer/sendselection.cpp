// Send selection: the text selected in the monitor goes out one character per empty transmit
// buffer, up to the limit SndSel_MaxLen.

#include "transfer/sendselection.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "platform/cp932codec.h"
#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "platform/serialport.h"
#include "transfer/sendrules.h"
#include "transfer/transmitwait.h"
#include "windows/mainwindow.h"

using namespace Qt::StringLiterals;

using Platform::MsgBox;

void s_SndSelText_sub()
{
    AppState &s = m_Main1;
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    const QString title = u"選択された内容を送信"_s;

    const QString selection = text->SelText();
    const qsizetype n = Cp932::characterCount(selection);

    // A limit that is not a number is reported, and the default takes its place.
    const SndSelLimit limit = sndSelLimit(s.SndSel_MaxLen);
    if (!limit.valid)
        MsgBox(sndSelLimitInvalidText(s.SndSel_MaxLen), Platform::MsgOkOnly, title);
    if (n > limit.limit) {
        MsgBox(sndSelTooManyText(limit.valid ? s.SndSel_MaxLen : QString::number(limit.limit)),
               Platform::MsgOkOnly, title);
        return;
    }

    s.flg_Abort = 0;
    try {
        Platform::MSComm &comm = f_Main1->MSComm1;
        comm.setOutBufferCount(0);
        for (qsizetype i = 0; i < selection.size();) {
            const qsizetype length = qMax<qsizetype>(1, Cp932::characterLength(selection, i));
            const QString character = selection.mid(i, length);
            i += length;
            if (!waitTransmitEmpty(comm, s.flg_Abort))
                break;
            comm.Output(character);
        }
        text->setSelStart(text->Length());
    } catch (const Platform::Error &e) {
        MsgBox(u"選択されたﾌｧｲﾙ送信ｴﾗｰ"_s + QChar(u'\r') + e.description(), Platform::MsgOkOnly,
               u"s_SndSelText_sub"_s);
    }
}
