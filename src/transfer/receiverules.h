#pragma once
// The rules of a file reception that need no window: how received text becomes the lines of
// the received file, where the end-of-file mark stops the reception, and the progress text.
// Qt Core only.
//
//   ReceiveLines                    the line being received, kept between reads.
//   splitReceived(state, chunk, rcvTerm)
//                                   takes the characters of `chunk` in order and returns what
//                                   is to be written to the file (and shown in the monitor),
//                                   piece by piece:
//                                     rcvTerm CR (every code but 0, terminatorIsCr): a line
//                                                ends at CR and is written with CR LF; LF is
//                                                dropped.
//                                     rcvTerm 0: a line ends at LF and is written exactly as it
//                                                came, CRs included (CR LF, or LF alone).
//                                   SUB (0x1A) ends the reception: the pending line is written
//                                   as it stands (a last line without line end is kept), and
//                                   the characters after the SUB are left untaken (`consumed`
//                                   says how many were taken, SUB included) for the caller to
//                                   hand back to the port. Without SUB the whole chunk is taken
//                                   and an unfinished line stays in `state`.
//                                   A line that grows past MaxPendingLine characters without a
//                                   line end is given out in pieces (never between a character
//                                   and its surrogate or duplicate marker, nor between the CR
//                                   and LF of a line end), so memory stays bounded; the pieces
//                                   put together are the line.
//   abortLine(state)                the pending line as it is written when the reception is
//                                   stopped: with CR LF, or nothing when no line is pending.
//   receiveProgressText(bytes, lines)
//                                   the status line's text while receiving.

#include <QString>
#include <QStringList>
#include <QStringView>

struct ReceiveLines
{
    QString pending;   // characters of the line not yet completed
};

struct ReceivedPieces
{
    QStringList pieces;      // text to write and show, in order
    qsizetype lines = 0;     // lines completed by this chunk
    bool endOfFile = false;  // SUB was met
    qsizetype consumed = 0;  // characters of the chunk taken
};

inline constexpr qsizetype MaxPendingLine = 64 * 1024;

ReceivedPieces splitReceived(ReceiveLines &state, QStringView chunk, int rcvTerm,
                             qsizetype maxPending = MaxPendingLine);
QString abortLine(ReceiveLines &state);
QString receiveProgressText(qint64 bytes, qint64 lines);
