#pragma once
// Code page 932 (Microsoft Shift-JIS), byte-preserving.
//
//   decode(bytes)          bytes -> text; every byte sequence decodes, and encode() gives the
//                          same bytes back.
//   encode(text)           text -> bytes; characters CP932 cannot hold become '?'.
//   Cp932Decoder           the same decoding with state: a lead byte at the end of one chunk is
//                          joined with the trail byte at the start of the next (the port reads).
//   characterCount(text)   characters as CP932 counts them (one for each double-byte pair).
//
// Bytes that are not valid CP932 (a lone lead byte, 0x80, 0xA0, 0xFD-0xFF, a lead byte followed
// by a byte that cannot trail it) each become a placeholder character of their own, U+F780 +
// (byte - 0x80), in the private use area and never a control character, so they can never be
// taken for CR, LF or SUB. A lead byte followed by a byte that cannot trail it becomes its
// placeholder and the next byte is decoded afresh.
//
// Characters that CP932 maps twice (NEC row 13 and NEC-selected IBM extensions duplicating the
// JIS symbols and the IBM extensions) decode from their preferred pair to the plain character,
// and from the other pair to the character followed by U+FE00 (VARIATION SELECTOR-1). The
// selector is invisible and stays attached to its character in the monitor, and the encoder
// reads it to give back the other pair. Chosen over placeholders because the operator still
// sees the real character. Two characters are mapped three times (U+2235 and U+FFE2: a JIS
// symbol, its NEC row 13 or NEC-selected copy and its IBM extension copy); the second of their
// other pairs is marked with U+FE01 (VARIATION SELECTOR-2) instead.

#include <QByteArray>
#include <QString>

namespace Cp932 {

constexpr char16_t placeholderBase = 0xF700;   // placeholder of byte b is placeholderBase + b (b >= 0x80)
constexpr char16_t duplicateMarker = 0xFE00;
constexpr char16_t lastDuplicateMarker = 0xFE01;   // markers run from duplicateMarker to this

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &text);
qsizetype characterCount(const QString &text);

// Whether the decoder reads `lead` followed by `trail` as one double-byte character. Bytes
// that are not a pair never are, whatever their ranges: such a lead byte stands alone and the
// next byte is read afresh. For rules that cut raw bytes and must not cut a character.
bool isPair(unsigned char lead, unsigned char trail);

// The length in UTF-16 units of the CP932 character at text[i]: 2 when it continues into
// text[i+1] (a surrogate pair, or a character with its duplicate marker), else 1; 0 when i is
// outside the text. Used to step over text one CP932 character at a time.
qsizetype characterLength(const QString &text, qsizetype i);

} // namespace Cp932

class Cp932Decoder
{
public:
    // Decodes `bytes`, keeping a trailing lead byte for the next call.
    QString decode(const QByteArray &bytes);
    // Gives the kept lead byte, if any, as its placeholder and forgets it.
    QString flush();
    bool hasPending() const { return m_pending >= 0; }
    void reset() { m_pending = -1; }

private:
    int m_pending = -1;
};
