#include "transfer/receiverules.h"

#include "core/appstate.h"
#include "platform/cp932codec.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t CR = 0x0D;
constexpr char16_t LF = 0x0A;
constexpr char16_t SUB = 0x1A;

// A character that belongs to the one before it: the low half of a surrogate pair, or the
// marker of a duplicate CP932 pair. A piece never ends before one, so each piece encodes to
// the same bytes as it would inside the whole line.
bool continuesPrevious(char16_t c)
{
    return QChar::isLowSurrogate(c) || (c >= Cp932::duplicateMarker && c <= Cp932::lastDuplicateMarker);
}

} // namespace

ReceivedPieces splitReceived(ReceiveLines &state, QStringView chunk, int rcvTerm, qsizetype maxPending)
{
    const bool endsAtCr = terminatorIsCr(rcvTerm);
    ReceivedPieces out;
    QString &line = state.pending;
    const auto complete = [&] {
        out.pieces << std::exchange(line, QString());
        ++out.lines;
    };
    const auto append = [&](QChar c) {
        // A runaway line goes out in pieces. LF is never appended here (it ends a line), so a
        // piece may end in CR: the LF that would pair with it cannot follow in the same line.
        if (line.size() >= maxPending && !continuesPrevious(c.unicode()))
            out.pieces << std::exchange(line, QString());
        line += c;
    };

    const qsizetype n = chunk.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = chunk[i];
        switch (c.unicode()) {
        case CR:
            if (endsAtCr) {
                line += u"\r\n"_s;
                complete();
            } else {
                append(c);
            }
            break;
        case LF:
            if (!endsAtCr) {
                line += c;
                complete();
            }
            break;
        case SUB:
            // The end of the file: the pending line is part of it even without a line end.
            if (!line.isEmpty())
                out.pieces << std::exchange(line, QString());
            out.endOfFile = true;
            out.consumed = i + 1;
            return out;
        default:
            append(c);
            break;
        }
    }
    out.consumed = n;
    return out;
}

QString abortLine(ReceiveLines &state)
{
    if (state.pending.isEmpty())
        return QString();
    return std::exchange(state.pending, QString()) + u"\r\n"_s;
}

QString receiveProgressText(qint64 bytes, qint64 lines)
{
    return u"ﾌｧｲﾙ受信中  %1 ﾊﾞｲﾄ  %2 行"_s.arg(bytes).arg(lines);
}
