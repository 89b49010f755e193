#pragma once
// The pacing of a send: which characters go out together and how long to wait between them,
// for a slow device that drops characters sent back to back. Qt Core and the codec only; the
// queue that drains the schedule on a timer lives with the link's send path.
//
// Two delays, in milliseconds:
//   charMs   between two characters, 0 to MaxCharDelayMs;
//   lineMs   after a line end, 0 to MaxLineDelayMs. A line end is the LF of CR LF, a CR that
//            no LF follows, or an LF that no CR comes before. The wait after it is the larger
//            of the two delays (the character delay holds between every two characters, a
//            line end included); between the CR and the LF of a pair it is the character delay.
// Values outside their range are taken as the nearest end of it (a negative one as 0), so
// the schedule never holds a negative or runaway wait.
//
// Characters are CP932 characters, stepped with Cp932::characterLength: a double-byte character
// (and a character with its duplicate marker, or a surrogate pair) is one character and its
// bytes always go out in one piece. A duplicate marker standing alone has no bytes and rides
// with the character before it (or the piece it starts) without a wait of its own.
//
//   PacingCursor(text, delays, before)
//            walks `text` piece by piece. A piece is the longest run of characters with no wait
//            between them: with both delays 0 the whole text is one piece; with a character
//            delay every character is a piece of its own; with only a line delay each piece
//            runs up to and including a line end.
//   next()   the next piece and how long to wait before it goes out: the wait counts from the
//            moment the piece before it went out (the caller's clock; a piece due in the past
//            goes out at once). The first piece's wait comes from `before`, the last character
//            that went out before this text (Nothing: no wait). A text may be walked as far
//            as wanted and the cursor dropped (F2); tail() then says what went out last.
//   tail()   the kind of the last character taken so far, `before` while nothing was taken.
//            Hand it to the cursor of the next text (the next queued item, the next file
//            block), so a line end at the end of one text delays the first character of the
//            next, and a CR at the end of one block and the LF at the start of the next are
//            still one pair.
//   pacingSchedule(text, delays, before)
//            every piece of a text, in order (what draining a cursor gives).
//   pacedTail(text, before)
//            the tail after `text` goes out in one piece, for what is sent without pacing (a
//            macro), so the wait before the next paced character still counts from it.

#include <QList>
#include <QString>

inline constexpr int MaxCharDelayMs = 1000;
inline constexpr int MaxLineDelayMs = 10000;

struct PacingDelays
{
    int charMs = 0;
    int lineMs = 0;
    // Whether any wait can arise; without one the queue may send a text in one write.
    bool paced() const { return charMs > 0 || lineMs > 0; }
    bool operator==(const PacingDelays &) const = default;
};

// What the last character that went out was.
enum class PacedTail { Nothing, Character, Cr, Lf };

struct PacedPiece
{
    QString text;     // whole characters, handed to the port in one write
    int waitMs = 0;   // wait before this piece, from the moment the previous one went out
    bool operator==(const PacedPiece &) const = default;
};

class PacingCursor
{
public:
    PacingCursor() = default;
    PacingCursor(const QString &text, PacingDelays delays, PacedTail before = PacedTail::Nothing);

    bool atEnd() const { return m_position >= m_text.size(); }
    // The next piece; an empty piece with no wait at the end.
    PacedPiece next();
    PacedTail tail() const { return m_tail; }
    // UTF-16 units of the text taken so far, and left.
    qsizetype position() const { return m_position; }
    qsizetype remaining() const { return m_text.size() - m_position; }

private:
    // The wait before the character at m_position, after m_tail.
    int waitBefore() const;
    // Takes the character at m_position and any lone duplicate markers after it.
    void take();

    QString m_text;
    PacingDelays m_delays;
    qsizetype m_position = 0;
    PacedTail m_tail = PacedTail::Nothing;
};

QList<PacedPiece> pacingSchedule(const QString &text, PacingDelays delays,
                                 PacedTail before = PacedTail::Nothing);
PacedTail pacedTail(const QString &text, PacedTail before = PacedTail::Nothing);
