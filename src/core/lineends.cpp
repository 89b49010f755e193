/*
 * Maps the stored send settings to a line end and applies it; CR LF and CR reuse p_SndTerminate,
 * and LF replaces a closing CR here.
 */
#include "core/lineends.h"

#include "core/appstate.h"
#include "core/terminal.h"

SendLineEnd sendLineEnd(int sndTerm, bool txLineEndLf)
{
    if (!terminatorIsCr(sndTerm))
        return SendLineEnd::CrLf;
    return txLineEndLf ? SendLineEnd::Lf : SendLineEnd::Cr;
}

QString sndTerminate(const QString &text, SendLineEnd end)
{
    switch (end) {
    case SendLineEnd::CrLf:
        return p_SndTerminate(text, 0);
    case SendLineEnd::Cr:
        return p_SndTerminate(text, 1);
    case SendLineEnd::Lf:
        break;
    }
    // The same test as the CR LF rule: the first CR is the last character.
    const qsizetype firstCr = text.indexOf(u'\r');
    // Example: "ab\r" becomes "ab\n"; in "a\rb\r" the first CR is at 1, not 3, so that text goes
    // out unchanged.
    if (firstCr < 0 || firstCr != text.size() - 1)
        return text;
    QString line = text;
    line[firstCr] = u'\n';
    return line;
}

QString chatEchoText(const QString &text, SendLineEnd end)
{
    if (end == SendLineEnd::CrLf)
        return sndTerminate(text, end);
    return text + u'\n';
}
