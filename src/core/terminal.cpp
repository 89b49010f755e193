/*
 * Pure string rules for the terminal: how received text is shown in the monitor, and when a line
 * to send gains an LF.
 */
#include "core/terminal.h"

#include "core/appstate.h"

using namespace Qt::StringLiterals;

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
            shown += EOF_Mark + u"\r\n"_s;
        else if (c == CR)
            shown += u"\r\n"_s;
        else
            shown += c;
    }
    return shown;
}

QString p_SndTerminate(const QString &text, int sndTerm)
{
    const qsizetype firstCr = text.indexOf(CR);
    // "AB\r" gains an LF and becomes "AB\r\n", while "A\rB\r" is returned unchanged because its
    // first CR is not its last character.
    if (firstCr >= 0 && firstCr == text.size() - 1 && !terminatorIsCr(sndTerm))
        return text + LF;
    return text;
}
