#include "platform/cp932codec.h"
#include "platform/cp932table.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using namespace Cp932::Table;

constexpr uint16_t unmapped = 0xFFFF;   // no pair has trail 0xFF, so this is never real bytes

bool isMarker(char16_t c)
{
    return c >= Cp932::duplicateMarker && c <= Cp932::lastDuplicateMarker;
}

// The length of the CP932 character at s[i]: 2 for a surrogate pair or a character with its
// duplicate marker, else 1.
qsizetype lengthAt(const char16_t *s, qsizetype i, qsizetype n)
{
    if (i + 1 == n || s[i + 1] < 0xDC00)   // below every low surrogate and marker
        return 1;
    const char16_t c = s[i];
    const char16_t next = s[i + 1];
    if (QChar::isSurrogate(c))
        return QChar::isHighSurrogate(c) && QChar::isLowSurrogate(next) ? 2 : 1;
    return isMarker(next) && !isMarker(c) ? 2 : 1;
}

// The encoder's side: the inverse of the decoding tables, built once on first use.
struct EncodeTables
{
    // Character -> bytes (a value below 0x100 is one byte, else lead << 8 | trail).
    std::array<uint16_t, 0x10000> bytes;
    // The duplicate pairs sorted by character and marker.
    std::vector<DuplicatePair> byCharacter;

    EncodeTables()
    {
        bytes.fill(unmapped);
        for (unsigned b = 0; b < 0x80; ++b)
            bytes[b] = uint16_t(b);
        for (unsigned b = 0xA1; b <= 0xDF; ++b)
            bytes[0xFF61 + b - 0xA1] = uint16_t(b);
        for (unsigned b = 0x80; b <= 0xFF; ++b)
            bytes[Cp932::placeholderBase + b] = uint16_t(b);
        // The characters Microsoft gives the single bytes the decoder treats as invalid.
        bytes[0x0080] = 0x80;
        bytes[0xF8F0] = 0xA0;
        bytes[0xF8F1] = 0xFD;
        bytes[0xF8F2] = 0xFE;
        bytes[0xF8F3] = 0xFF;

        byCharacter.assign(duplicates, duplicates + duplicateCount);
        std::sort(byCharacter.begin(), byCharacter.end(), [](const DuplicatePair &a, const DuplicatePair &b) {
            return a.character != b.character ? a.character < b.character : a.marker < b.marker;
        });

        std::vector<bool> other(0x10000, false);
        for (const DuplicatePair &d : byCharacter)
            other[d.bytes] = true;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(lead))
                continue;
            for (int t = 0; t < trailCount; ++t) {
                const char16_t c = doubleByte[leadIndex(lead)][t];
                const uint16_t pair = uint16_t(lead << 8 | (trailFirst + t));
                if (c != 0 && !other[pair])
                    bytes[c] = pair;
            }
        }
    }

    // The pair that `c` followed by `marker` stands for, or `unmapped`.
    uint16_t duplicate(char16_t c, char16_t marker) const
    {
        auto it = std::lower_bound(byCharacter.begin(), byCharacter.end(), std::pair(c, marker),
                                   [](const DuplicatePair &d, const std::pair<char16_t, char16_t> &key) {
                                       return d.character != key.first ? d.character < key.first
                                                                       : d.marker < key.second;
                                   });
        if (it != byCharacter.end() && it->character == c && it->marker == marker)
            return it->bytes;
        return unmapped;
    }
};

const EncodeTables &encodeTables()
{
    static const EncodeTables tables;
    return tables;
}

// The marker that follows the character of a pair that does not encode back to itself.
char16_t markerOf(uint16_t pair)
{
    const DuplicatePair *end = duplicates + duplicateCount;
    const DuplicatePair *it = std::lower_bound(duplicates, end, pair, [](const DuplicatePair &d, uint16_t p) {
        return d.bytes < p;
    });
    return it != end && it->bytes == pair ? it->marker : Cp932::duplicateMarker;
}

char16_t placeholder(unsigned b)
{
    return char16_t(Cp932::placeholderBase + b);
}

// The character a lead and trail byte decode to, 0 if they are no pair.
char16_t pairCharacter(unsigned lead, unsigned trail)
{
    return trail >= unsigned(trailFirst) && trail <= unsigned(trailLast)
        ? doubleByte[leadIndex(lead)][trail - trailFirst] : 0;
}

bool isPair(unsigned lead, unsigned trail)
{
    return isLead(lead) && pairCharacter(lead, trail) != 0;
}

// Decodes [p, end) into `out`, which has room for one unit per byte (no byte sequence decodes to
// more units than it has bytes). A lead byte at the very end goes to `*pendingLead` when that is
// given, otherwise it becomes its placeholder. Returns the end of the written units.
char16_t *decodeInto(const uchar *p, const uchar *end, char16_t *out, int *pendingLead)
{
    const std::array<uint16_t, 0x10000> &back = encodeTables().bytes;
    while (p != end) {
        const unsigned b = *p;
        if (b < 0x80) {
            *out++ = char16_t(b);
            ++p;
            continue;
        }
        if (b >= 0xA1 && b <= 0xDF) {
            *out++ = char16_t(0xFF61 + b - 0xA1);
            ++p;
            continue;
        }
        if (!isLead(b)) {
            *out++ = placeholder(b);
            ++p;
            continue;
        }
        if (p + 1 == end) {
            if (pendingLead)
                *pendingLead = int(b);
            else
                *out++ = placeholder(b);
            ++p;
            break;
        }
        const unsigned t = p[1];
        const char16_t c = pairCharacter(b, t);
        if (c == 0) {
            // Not a pair: the lead byte stands alone and the next byte starts afresh.
            *out++ = placeholder(b);
            ++p;
            continue;
        }
        *out++ = c;
        const uint16_t pair = uint16_t(b << 8 | t);
        if (back[c] != pair)
            *out++ = markerOf(pair);
        p += 2;
    }
    return out;
}

QString decodeBytes(const QByteArray &bytes, int *pendingLead)
{
    QString result;
    if (bytes.isEmpty())
        return result;
    result.resize(bytes.size());
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    char16_t *begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *end = decodeInto(p, p + bytes.size(), begin, pendingLead);
    result.truncate(end - begin);
    return result;
}

} // namespace

namespace Cp932 {

QString decode(const QByteArray &bytes)
{
    return decodeBytes(bytes, nullptr);
}

QByteArray encode(const QString &text)
{
    QByteArray result;
    const qsizetype n = text.size();
    if (n == 0)
        return result;
    // No character gives more than two bytes.
    result.resize(n * 2);
    const EncodeTables &tables = encodeTables();
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    char *out = result.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1]))
                ++i;
            *out++ = '?';
            continue;
        }
        if (isMarker(c))
            continue;   // a marker that follows no duplicated character has no bytes
        uint16_t v = unmapped;
        if (i + 1 < n && isMarker(s[i + 1])) {
            v = tables.duplicate(c, s[i + 1]);
            if (v != unmapped)
                ++i;
        }
        if (v == unmapped)
            v = tables.bytes[c];
        if (v == unmapped) {
            *out++ = '?';
        } else if (v < 0x100) {
            *out++ = char(v);
        } else {
            *out++ = char(v >> 8);
            *out++ = char(v & 0xFF);
        }
    }
    result.truncate(out - result.constData());
    if (result.capacity() - result.size() > 65536)
        result.squeeze();
    return result;
}

bool isPair(unsigned char lead, unsigned char trail)
{
    return ::isPair(lead, trail);
}

qsizetype characterLength(const QString &text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return 0;
    return lengthAt(reinterpret_cast<const char16_t *>(text.constData()), i, text.size());
}

qsizetype characterCount(const QString &text)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype count = 0;
    for (qsizetype i = 0; i < n;) {
        const qsizetype length = lengthAt(s, i, n);
        // A marker on its own encodes to nothing and is no character.
        if (length != 1 || !isMarker(s[i]))
            ++count;
        i += length;
    }
    return count;
}

} // namespace Cp932

QString Cp932Decoder::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    if (m_pending < 0)
        return decodeBytes(bytes, &m_pending);

    // The kept lead byte and this chunk's first byte: a pair, or the lead byte alone.
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    const uchar head[2] = {uchar(m_pending), p[0]};
    m_pending = -1;
    QString result;
    result.resize(bytes.size() + 1);
    char16_t *begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    if (isPair(head[0], head[1])) {
        out = decodeInto(head, head + 2, out, nullptr);
        ++p;
    } else {
        *out++ = placeholder(head[0]);
    }
    out = decodeInto(p, reinterpret_cast<const uchar *>(bytes.constEnd()), out, &m_pending);
    result.truncate(out - begin);
    return result;
}

QString Cp932Decoder::flush()
{
    if (m_pending < 0)
        return QString();
    const QString result = QChar(placeholder(unsigned(m_pending)));
    m_pending = -1;
    return result;
}
