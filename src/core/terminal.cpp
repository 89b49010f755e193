#include "core/terminal.h"

#include "core/appstate.h"
#include "monitor/monitorwindow.h"
#include "windows/mainwindow.h"

namespace {
constexpr QChar LF = u'\n';
constexpr QChar CR = u'\r';
constexpr QChar SUB = QChar(0x1A);
}

QString p_RcvTranslate(const QString &received)
{
    QString shown;
    shown.reserve(received.size() + received.size() / 8 + 8);
    for (const QChar c : received) {
        if (c == LF)
            continue;
        if (c == SUB)
            shown += EOF_Mark + QStringLiteral("\r\n");
        else if (c == CR)
            shown += QStringLiteral("\r\n");
        else
            shown += c;
    }
    return shown;
}

void p_RcvStep_sub()
{
    // Every character goes to the end of the monitor; appending the translated text in one
    // piece gives the same text and caret as appending it character by character.
    m_Main1.Rcv_Data = f_Main1->MSComm1.Input();
    if (f_cTxEd1 && !m_Main1.Rcv_Data.isEmpty())
        f_cTxEd1->Text1->AppendAtEnd(p_RcvTranslate(m_Main1.Rcv_Data));
}

QString p_SndTerminate(const QString &text, int sndTerm)
{
    const qsizetype firstCr = text.indexOf(CR);
    if (firstCr >= 0 && firstCr == text.size() - 1 && sndTerm == 0)
        return text + LF;
    return text;
}

void p_SndStep_sub()
{
    // Items leave the queue one by one, so a failure (reported by the caller) loses only the
    // item that failed and the rest go out on a later pass.
    while (!m_Main1.Snd_Data.isEmpty()) {
        const SendItem item = m_Main1.Snd_Data.takeFirst();
        QString text = p_SndTerminate(item.text, m_Main1.Snd_Term);
        f_Main1->MSComm1.Output(text);
        if (item.chat) {
            // The echo always ends with CR LF, whatever goes on the line.
            if (m_Main1.Snd_Term == 1)
                text += LF;
            // The input box was emptied when the line was queued; what stands in it now was
            // typed since and stays.
            if (f_cTxEd1) {
                f_cTxEd1->Text1->AppendAtEnd(text);
                f_cTxEd1->Combo1->setFocus();
            }
        }
    }
}
