#include "core/terminal.h"

#include "core/appstate.h"
#include "core/commlink.h"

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
    // Every character goes to the end of the monitor, through the application's link.
    m_Main1.Rcv_Data = CommLink::app().receive();
}

QString p_SndTerminate(const QString &text, int sndTerm)
{
    const qsizetype firstCr = text.indexOf(CR);
    if (firstCr >= 0 && firstCr == text.size() - 1 && !terminatorIsCr(sndTerm))
        return text + LF;
    return text;
}

void p_SndStep_sub()
{
    // Items leave the queue one by one, so a failure (reported by the caller) loses only the
    // item that failed and the rest go out on a later pass. The input box was emptied when a
    // chat line was queued; what stands in it now was typed since and stays.
    CommLink &link = CommLink::app();
    while (!m_Main1.Snd_Data.isEmpty()) {
        const SendItem item = m_Main1.Snd_Data.takeFirst();
        link.send(item, m_Main1.Snd_Term);
    }
}
