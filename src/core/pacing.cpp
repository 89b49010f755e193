#include "core/pacing.h"

#include "platform/cp932codec.h"

#include <algorithm>

namespace {

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';

bool isMarker(char16_t c)
{
    return c >= Cp932::duplicateMarker && c <= Cp932::lastDuplicateMarker;
}

// A duplicate marker that follows no character it could mark: it has no bytes. A marker
// right after a character is part of that character's length and never seen here.
bool isLoneMarker(const QString &text, qsizetype i)
{
    return isMarker(text.at(i).unicode()) && Cp932::characterLength(text, i) == 1;
}

} // namespace

PacingCursor::PacingCursor(const QString &text, PacingDelays delays, PacedTail before)
    : m_text(text)
    , m_delays{std::clamp(delays.charMs, 0, MaxCharDelayMs), std::clamp(delays.lineMs, 0, MaxLineDelayMs)}
    , m_tail(before)
{
}

int PacingCursor::waitBefore() const
{
    if (isLoneMarker(m_text, m_position))
        return 0;
    const int afterLineEnd = std::max(m_delays.charMs, m_delays.lineMs);
    switch (m_tail) {
    case PacedTail::Nothing:
        return 0;
    case PacedTail::Character:
        return m_delays.charMs;
    case PacedTail::Cr:
        return m_text.at(m_position) == LF ? m_delays.charMs : afterLineEnd;
    case PacedTail::Lf:
        return afterLineEnd;
    }
    return 0;
}

void PacingCursor::take()
{
    // The first unit says what the character is: a marker after a CR has no bytes.
    const char16_t c = m_text.at(m_position).unicode();
    m_tail = c == CR ? PacedTail::Cr : c == LF ? PacedTail::Lf : PacedTail::Character;
    m_position += Cp932::characterLength(m_text, m_position);
    while (!atEnd() && isLoneMarker(m_text, m_position))
        ++m_position;
}

PacedPiece PacingCursor::next()
{
    PacedPiece piece;
    const qsizetype start = m_position;
    // Lone markers at the start have no bytes: they ride with the first character.
    while (!atEnd() && isLoneMarker(m_text, m_position))
        ++m_position;
    if (!atEnd()) {
        piece.waitMs = waitBefore();
        take();
        while (!atEnd() && waitBefore() == 0)
            take();
    }
    piece.text = m_text.mid(start, m_position - start);
    return piece;
}

QList<PacedPiece> pacingSchedule(const QString &text, PacingDelays delays, PacedTail before)
{
    QList<PacedPiece> pieces;
    PacingCursor cursor(text, delays, before);
    while (!cursor.atEnd())
        pieces.append(cursor.next());
    return pieces;
}

PacedTail pacedTail(const QString &text, PacedTail before)
{
    PacingCursor cursor(text, PacingDelays{}, before);
    cursor.next();
    return cursor.tail();
}
