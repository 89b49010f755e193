#pragma once
// The rules of file send and send selection that need no window.
//
//   sndLineText(block, sndTerm)   what goes out on the line for a block read from the file:
//                                 the block itself when sndTerm is 0, else the block with every
//                                 LF removed (other characters kept in order).
//   sndLineText(block, end)       the same for the three send line ends (core/lineends.h):
//                                 CrLf the block itself, Cr every LF removed (as above), Lf
//                                 every CR removed, so CR LF goes out as LF. Every LF (Cr) or
//                                 CR (Lf) goes, not only the one of a CR LF pair: a pair split
//                                 between two blocks gives the same bytes as one inside a
//                                 block, and a file whose lines end in lone CRs loses its line
//                                 ends with Lf as one with lone LFs does with Cr. The monitor
//                                 still shows the block as read.
//   sndSelLimit(stored)           the send-selection limit from SndSel_MaxLen as stored: a
//                                 decimal integer of 32 bits, blanks around it and a sign
//                                 allowed. Anything else is not valid and gives the default.
//   sndSelLimitInvalidText(stored) the message for a limit that is not valid: what was stored,
//                                 why it cannot be used, and that the default is used.
//   sndSelTooManyText(limitText)  the message for a selection longer than the limit.
//   sendProgressText(sent, total, elapsedMs)
//                                 the status line during a file send: bytes sent of the file's
//                                 size, the percentage and the rate so far.
//
// Only Qt Core and the codec: these are free of the window system.

#include "core/lineends.h"
#include "platform/decimal.h"

#include <QString>
#include <cstdint>
#include <limits>

inline constexpr int SndBlockSize = 512;          // characters of one file-send block
inline constexpr int32_t SndSelDefaultLimit = 256;

QString sndLineText(const QString &block, int16_t sndTerm);
QString sndLineText(const QString &block, SendLineEnd end);

// How SndSel_MaxLen is read: any blanks around it (QString::trimmed's), a sign, 32 bits.
inline constexpr Platform::DecimalRules SndSelLimitRules{
    Platform::DecimalRules::AnyBlanks, true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};

struct SndSelLimit
{
    int32_t limit = SndSelDefaultLimit;
    bool valid = true;
};
SndSelLimit sndSelLimit(const QString &stored);

QString sndSelLimitInvalidText(const QString &stored);
QString sndSelTooManyText(const QString &limitText);

QString sendProgressText(qint64 sent, qint64 total, qint64 elapsedMs);
