/*
 * Lays out the hex monitor's rows and keeps them in HexRing, a store of sent and received reads
 * with a limit on its rows. append() records each read as a Read entry and copies its bytes into
 * 64 KiB blocks, first dropping the oldest rows whenever the limit would be passed. row() rebuilds
 * one row from those entries on demand, and hexCopyText() joins rebuilt rows. A row's serial only
 * grows, so row k is serial m_firstSerial + k. A per-row flag, kept aligned with the rows, marks
 * rows that begin with the trail byte of a double-byte CP932 character, so that character is shown
 * whole on the row before.
 */
#include "monitor/hexrules.h"

#include "core/receivedisplay.h"
#include "platform/cp932bytes.h"
#include "platform/cp932codec.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes are stored at positions that only grow, and a position p sits in block p / BlockSize at p
// % BlockSize.
constexpr qint64 BlockSize = 64 * 1024;
// Flags in the low two bits of Read::timeAndFlags; the time in milliseconds plus one sits above
// them, so 0 there means no time.
constexpr quint32 SentFlag = 1;
constexpr quint32 CutFlag = 2;

constexpr char16_t hexDigits[] = u"0123456789ABCDEF";

// Which two bytes CP932 decodes as one double-byte character: one bit for each pair, found by
// the codec itself once.
class PairTable
{
public:
    PairTable()
    {
        // Only leads 0x81 to 0xFC and trails 0x40 to 0xFC are tried; the bits of all other bytes
        // stay 0, so isPair is false for them.
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const char both[2] = {char(lead), char(trail)};
                const QString c = Cp932::decode(QByteArray::fromRawData(both, 2));
                if (Cp932::byteLength(c.at(0).unicode()) == 2)
                    m_bits[lead << 2 | trail >> 6] |= quint64(1) << (trail & 63);
            }
        }
    }
    // Each lead byte owns four 64-bit words, chosen by the trail's top two bits; lead 0x82 with
    // trail 0xA0 is word 0x20A, bit 32.
    bool isPair(uchar lead, uchar trail) const { return m_bits[lead << 2 | trail >> 6] >> (trail & 63) & 1; }

private:
    quint64 m_bits[256 * 4] = {};
};

const PairTable &pairTable()
{
    // Built once, on first use, by decoding every candidate pair.
    static const PairTable table;
    return table;
}

qint64 rowsOf(qint64 bytes)
{
    // Rounds up: one byte more than a row gives two rows, and zero bytes give none.
    return (bytes + HexBytesPerRow - 1) / HexBytesPerRow;
}

// The text column of the bytes `chars`, which begin and end at characters of their read (or at
// its ends); `trailFirst`: the row begins with the trail byte of the character before it.
QString textColumn(QByteArrayView chars, bool trailFirst)
{
    QString text;
    text.reserve(HexBytesPerRow + 2);
    // The leading space stands in for the trail byte, whose character is shown on the row before,
    // so the text stays in step with the byte column.
    if (trailFirst)
        text += u' ';
    const QString decoded = Cp932::decode(QByteArray::fromRawData(chars.data(), chars.size()));
    for (const QChar c : decoded) {
        const char16_t u = c.unicode();
        // Characters in the Cp932::duplicateMarker range are left out of the column.
        if (u >= Cp932::duplicateMarker && u <= Cp932::lastDuplicateMarker)
            continue;
        const bool invalid = u >= Cp932::placeholderBase + 0x80 && u <= Cp932::placeholderBase + 0xFF;
        // Control characters, 0x7F and the codec's placeholders for bytes 0x80 to 0xFF are shown
        // as '.'.
        text += u < 0x20 || u == 0x7F || invalid ? QChar(u'.') : c;
    }
    return text;
}

void appendHexByte(QString &out, uchar b)
{
    out += QChar(hexDigits[b >> 4]);
    out += QChar(hexDigits[b & 15]);
}

} // namespace

QString hexTimeColumn(const HexRow &row)
{
    // Rows after a read's first row have blank time, 12 spaces, the same width as the other two
    // cases.
    if (!row.startsRead)
        return QString(12, u' ');
    if (!row.time.isValid())
        return QStringLiteral("--:--:--.---");
    return LineStamper::timestamp(row.time).sliced(1, 12);
}

QString hexMark(HexDirection direction)
{
    return direction == HexDirection::Sent ? QStringLiteral("送") : QStringLiteral("受");
}

QString hexOffsetColumn(qint64 offset)
{
    // At least eight upper-case digits, so 0x1A2B gives "00001A2B"; larger offsets simply get
    // wider.
    return QStringLiteral("%1").arg(offset, 8, 16, QChar(u'0')).toUpper();
}

QString hexBytesColumn(QByteArrayView bytes)
{
    QString out;
    out.reserve(HexBytesPerRow * 3);
    // A short last row is padded with spaces to the full width, so the text column lines up; the
    // middle gap is two spaces, and the width is three characters per byte.
    for (int i = 0; i < HexBytesPerRow; ++i) {
        if (i > 0)
            out += i == HexBytesPerRow / 2 ? QStringLiteral("  ") : QStringLiteral(" ");
        if (i < bytes.size())
            appendHexByte(out, uchar(bytes[i]));
        else
            out += QStringLiteral("  ");
    }
    return out;
}

QString hexRowLine(const HexRow &row)
{
    return hexTimeColumn(row) + u' ' + hexMark(row.direction) + u' ' + hexOffsetColumn(row.offset)
         + QStringLiteral("  ") + hexBytesColumn(row.bytes) + QStringLiteral("  ") + row.text;
}

// ---------------------------------------------------------------------------------------------

HexRing::HexRing(qsizetype maxRows)
    : m_maxRows(std::clamp<qsizetype>(maxRows, 1, qsizetype(1) << 26))
{
}

// Also resets the per-direction byte counts, so offsets start again at 0.
void HexRing::clear()
{
    m_reads.clear();
    m_trailFirst.clear();
    m_blocks.clear();
    m_firstBlock = 0;
    m_byteStart = m_byteEnd = 0;
    m_firstSerial = m_nextSerial = 0;
    m_seen[0] = m_seen[1] = 0;
}

void HexRing::append(HexDirection direction, QByteArrayView bytes, const QTime &time)
{
    const qsizetype n = bytes.size();
    if (n == 0)
        return;
    // The offset counts every byte of this direction seen so far, skipped or dropped bytes
    // included.
    const qint64 offset = m_seen[int(direction)];
    m_seen[int(direction)] += n;

    // A write longer than the ring keeps its last rows only.
    const qint64 rows = rowsOf(n);
    // If the write alone has more rows than the ring holds, its leading rows are skipped; for a
    // limit of 10 and a 12-row write, 2 rows are skipped and 10 kept. Skipping whole rows keeps
    // the kept bytes aligned to rows.
    const qint64 skipRows = std::max<qint64>(0, rows - m_maxRows);
    const qint64 keptRows = rows - skipRows;
    const qsizetype skip = qsizetype(skipRows * HexBytesPerRow);
    if (rowCount() + keptRows > m_maxRows)
        dropRows(rowCount() + keptRows - m_maxRows);
    // Every earlier row was just dropped, so the first row is the first kept one, and the skipped
    // serials never exist.
    if (skipRows > 0)
        m_firstSerial = m_nextSerial + skipRows;

    // Which rows begin with the trail byte of a character whose lead byte ends the row before:
    // the read is walked character by character as the decoder would.
    const qsizetype flagsAt = qsizetype(m_trailFirst.size());
    m_trailFirst.resize(m_trailFirst.size() + size_t(keptRows), 0);
    // A read of one row has no row boundary inside it. The walk starts at byte 0 even when rows
    // are skipped, so pairs line up as the decoder sees them.
    if (n > HexBytesPerRow) {
        const PairTable &pairs = pairTable();
        const uchar *p = reinterpret_cast<const uchar *>(bytes.data());
        for (qsizetype i = 0; i + 1 < n;) {
            if (!pairs.isPair(p[i], p[i + 1])) {
                ++i;
                continue;
            }
            const qsizetype trailRow = (i + 1) / HexBytesPerRow;
            // A pair whose trail byte lands exactly on a row start flags that row; flags for
            // skipped rows are thrown away.
            if ((i + 1) % HexBytesPerRow == 0 && trailRow >= skipRows)
                m_trailFirst[size_t(flagsAt + trailRow - skipRows)] = 1;
            i += 2;
        }
    }

    const quint32 timeBits = time.isValid() ? quint32(time.msecsSinceStartOfDay() + 1) : 0;
    // Serial and position are stored modulo 2^32; readIndexOf and row() recover them relative to
    // m_firstSerial and m_byteStart.
    m_reads.push_back(Read{offset + skip, quint32(m_nextSerial + skipRows), quint32(m_byteEnd), quint32(n - skip),
                           timeBits << 2 | (skipRows > 0 ? CutFlag : 0) | (direction == HexDirection::Sent ? SentFlag : 0)});
    storeBytes(bytes.data() + skip, n - skip);
    // Advanced by all rows, skipped ones included, so serials stay consistent with the trimming
    // above.
    m_nextSerial += rows;
}

void HexRing::dropRows(qint64 count)
{
    // Rows are taken only from the front read. A partly dropped read is trimmed by whole rows and
    // marked cut, so its new first row shows no time.
    while (count > 0 && !m_reads.empty()) {
        Read &r = m_reads.front();
        const qint64 rows = rowsOf(r.length);
        const qint64 drop = std::min(rows, count);
        // Erasing from the front keeps m_trailFirst indexed by row k, as row() needs.
        m_trailFirst.erase(m_trailFirst.begin(), m_trailFirst.begin() + drop);
        m_firstSerial += drop;
        count -= drop;
        if (drop == rows) {
            m_byteStart += r.length;
            m_reads.pop_front();
        } else {
            const quint32 bytes = quint32(drop * HexBytesPerRow);
            r.serial += quint32(drop);
            r.position += bytes;
            r.offset += bytes;
            r.length -= bytes;
            r.timeAndFlags |= CutFlag;
            m_byteStart += bytes;
        }
    }
    if (m_reads.empty()) {
        m_firstSerial = m_nextSerial;
        m_byteStart = m_byteEnd;
    }
    // A block is freed only when all of its bytes lie before m_byteStart.
    while (!m_blocks.empty() && (m_firstBlock + 1) * BlockSize <= m_byteStart) {
        m_blocks.pop_front();
        ++m_firstBlock;
    }
}

void HexRing::storeBytes(const char *from, qsizetype n)
{
    while (n > 0) {
        const qint64 block = m_byteEnd / BlockSize;
        const qsizetype at = qsizetype(m_byteEnd % BlockSize);
        // When no block is held, numbering restarts at the block of the current end position.
        if (m_blocks.empty())
            m_firstBlock = block;
        // A new block is added only when the write reaches the block just after the last one.
        if (block - m_firstBlock == qint64(m_blocks.size()))
            m_blocks.push_back(std::make_unique<char[]>(size_t(BlockSize)));
        const qsizetype part = std::min<qsizetype>(n, BlockSize - at);
        std::memcpy(m_blocks[size_t(block - m_firstBlock)].get() + at, from, size_t(part));
        from += part;
        n -= part;
        m_byteEnd += part;
    }
}

void HexRing::copyBytes(qint64 position, qsizetype n, char *to) const
{
    // The caller must ask only for bytes between m_byteStart and m_byteEnd, whose blocks are still
    // held.
    while (n > 0) {
        const qint64 block = position / BlockSize;
        const qsizetype at = qsizetype(position % BlockSize);
        const qsizetype part = std::min<qsizetype>(n, BlockSize - at);
        std::memcpy(to, m_blocks[size_t(block - m_firstBlock)].get() + at, size_t(part));
        to += part;
        n -= part;
        position += part;
    }
}

qsizetype HexRing::readIndexOf(qint64 serial) const
{
    // The reads' first serials relative to the ring's first row grow from 0.
    const quint32 base = quint32(m_firstSerial);
    // The unsigned difference works across quint32 wraparound. upper_bound finds the first read
    // starting after `wanted`; the read before it holds the row. For starts 0, 3 and 5, wanted 4
    // gives index 1.
    const quint32 wanted = quint32(serial) - base;
    const auto after = std::upper_bound(m_reads.begin(), m_reads.end(), wanted,
                                        [base](quint32 w, const Read &r) { return w < quint32(r.serial - base); });
    return qsizetype(after - m_reads.begin()) - 1;
}

HexRow HexRing::row(qsizetype k) const
{
    HexRow row;
    // An index outside the rows gives a default HexRow.
    if (k < 0 || k >= rowCount())
        return row;
    const qint64 serial = m_firstSerial + k;
    const Read &r = m_reads[size_t(readIndexOf(serial))];
    const qint64 inRead = qint64(quint32(serial) - r.serial);
    const qint64 start = inRead * HexBytesPerRow;
    const qint64 end = std::min<qint64>(r.length, start + HexBytesPerRow);
    // Rebuilds the full position from the low 32 bits stored in the Read.
    const qint64 position = m_byteStart + qint64(quint32(r.position - quint32(m_byteStart)));

    row.serial = serial;
    row.direction = r.timeAndFlags & SentFlag ? HexDirection::Sent : HexDirection::Received;
    row.startsRead = inRead == 0 && !(r.timeAndFlags & CutFlag);
    const quint32 timeBits = r.timeAndFlags >> 2;
    if (timeBits > 0)
        row.time = QTime::fromMSecsSinceStartOfDay(int(timeBits - 1));
    row.offset = r.offset + start;

    // The bytes, and one more when a character's trail byte begins the next row of this read.
    const bool trailFirst = m_trailFirst[size_t(k)];
    // End before the read's length means row k+1 is in the same read, so its flag exists. If it is
    // set, one extra byte is copied so this row's last character is decoded whole.
    const bool trailNext = end < r.length && m_trailFirst[size_t(k + 1)];
    char chars[HexBytesPerRow + 1];
    copyBytes(position + start, qsizetype(end - start + (trailNext ? 1 : 0)), chars);
    row.bytes = QByteArray(chars, qsizetype(end - start));
    // A trail byte at the row start was already shown on the row before, so the text skips it and
    // textColumn puts a space in its place.
    const qsizetype from = trailFirst ? 1 : 0;
    row.text = textColumn(QByteArrayView(chars + from, qsizetype(end - start) - from + (trailNext ? 1 : 0)), trailFirst);
    return row;
}

// ---------------------------------------------------------------------------------------------

QString hexCopyText(const HexRing &ring, qsizetype first, qsizetype count, HexCopyStyle style)
{
    // The range is clipped to the rows, so a first of -2 with a count of 5 gives rows 0 to 2.
    // Every row ends with '\n', the last one too, and an empty range gives an empty string.
    const qsizetype from = std::max<qsizetype>(0, first);
    const qsizetype to = std::min(ring.rowCount(), first + std::max<qsizetype>(0, count));
    QString out;
    for (qsizetype k = from; k < to; ++k) {
        const HexRow row = ring.row(k);
        if (style == HexCopyStyle::Rows) {
            out += hexRowLine(row);
        } else {
            // The bytes style gives only the row's bytes as space-separated hex pairs, without the
            // other columns or padding.
            for (qsizetype i = 0; i < row.bytes.size(); ++i) {
                if (i > 0)
                    out += u' ';
                appendHexByte(out, uchar(row.bytes[i]));
            }
        }
        out += u'\n';
    }
    return out;
}
