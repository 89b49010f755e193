#pragma once
// The hex view's rules that need no window: the rows of raw bytes read from and written to the
// port, kept in a ring of bounded size, and their text. Qt Core only. The view paints rows
// from here and copies a selection through hexCopyText.
//
// Rows. Each read (bytes taken from the port) and each write (bytes handed to the port) is
// cut into rows of 16 bytes, the last row holding the rest; a read never shares a row with
// another. A row has:
//   direction      received or sent (the view marks and colours sent rows);
//   startsRead     it is the first row of its read: only that row shows the time;
//   time           when the read was taken or the write made (the caller's time of day);
//   offset         of its first byte among all bytes of its direction since clear(): received
//                  and sent bytes are counted apart, each from 0;
//   bytes          1 to 16;
//   text           the bytes as CP932 text, one column cell for each byte (see below).
//
// The text column. Printable ASCII and half-width katakana show as themselves; control bytes
// (0x00-0x1F, 0x7F) and bytes that are not valid CP932 (0x80, 0xA0, 0xFD-0xFF, a lead byte
// without a valid trail byte) show as "."; a double-byte character shows once, in the cell of
// its lead byte, and is two cells wide. A character whose trail byte falls on the next row of
// the same read shows at the end of its lead byte's row (which is then 17 cells wide) and the
// next row begins with a space in place of the trail byte. Each read is decoded on its own: a
// lead byte at the end of a read, with its trail byte in the next read, shows as "." in both.
// A duplicate pair's invisible marker is left out.
//
// The row as a line of text (hexRowLine, and so the copied text):
//   "12:34:56.789 受 00000010  41 54 0D 0A 41 54 0D 0A  41 54 0D 0A 41 54 0D 0A  AT..AT..AT..AT.."
//   time (12 columns; spaces on rows that do not start a read, "--:--:--.---" for an invalid
//   time), a space, the mark "受" (received) or "送" (sent), a space, the offset in upper-case
//   hex (8 digits at least, more past 4 GiB), two spaces, the bytes in upper-case hex separated
//   by spaces with a second space after the eighth, padded with spaces to 16 bytes' width, two
//   spaces, the text column.
//
// HexRing: the rows of a link session.
//   HexRing(maxRows)   keeps at most maxRows rows (DefaultMaxRows: 1,048,576, that is 16 MiB
//                      of bytes when the reads fill their rows). When more come, the oldest
//                      rows go first: a read may lose its first rows, and its first row kept
//                      then shows no time; a single write longer than the bound keeps only its
//                      last maxRows rows. maxRows is taken between 1 and 2^26.
//                      Memory: the bytes it holds (at most 16 x maxRows) in 64 KiB blocks,
//                      24 bytes for each read held and one byte for each row: at most about
//                      41 MiB with the default bound (reads of 16 bytes), about 17 MiB for
//                      full reads of a fast line.
//   clear()            empties the ring and counts offsets from 0 again (the link opens).
//   append(direction, bytes, time)
//                      adds a read or a write as its rows; nothing for no bytes.
//   rowCount()         rows held; row(k), 0 <= k < rowCount(), is the k-th oldest. Reaching
//                      any row costs the same (a binary search over the reads held, then at
//                      most 17 bytes decoded), so a view paints only the rows it shows.
//   droppedRows()      rows dropped from the front since clear(): row k is the
//                      (droppedRows() + k)-th row since clear(), its serial. A view keeps its
//                      scroll position and selection as serials and so follows the drops.
//   byteCount()        bytes held; bytesSeen(direction) the bytes of that direction appended
//                      since clear() (the next offset).
//
// hexCopyText(ring, first, count, style)
//                      rows first .. first + count - 1 (clipped to the rows held) as text, each
//                      ended by "\n": HexCopyStyle::Rows gives hexRowLine for each row,
//                      HexCopyStyle::Bytes only its bytes in hex ("41 54 0D 0A"), for pasting
//                      into a tool that reads hex.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QTime>

#include <deque>
#include <memory>

enum class HexDirection : quint8 { Received, Sent };

inline constexpr int HexBytesPerRow = 16;

struct HexRow
{
    qint64 serial = 0;
    HexDirection direction = HexDirection::Received;
    bool startsRead = false;
    QTime time;
    qint64 offset = 0;
    QByteArray bytes;
    QString text;
};

// The columns of a row's line, for a view that paints them apart.
QString hexTimeColumn(const HexRow &row);
QString hexMark(HexDirection direction);
QString hexOffsetColumn(qint64 offset);
QString hexBytesColumn(QByteArrayView bytes);   // padded to a full row's width
QString hexRowLine(const HexRow &row);

class HexRing
{
public:
    static constexpr qsizetype DefaultMaxRows = qsizetype(1) << 20;

    explicit HexRing(qsizetype maxRows = DefaultMaxRows);
    HexRing(const HexRing &) = delete;
    HexRing &operator=(const HexRing &) = delete;

    void clear();
    void append(HexDirection direction, QByteArrayView bytes, const QTime &time);

    qsizetype maxRows() const { return m_maxRows; }
    qsizetype rowCount() const { return qsizetype(m_nextSerial - m_firstSerial); }
    HexRow row(qsizetype k) const;
    qint64 droppedRows() const { return m_firstSerial; }
    qsizetype byteCount() const { return qsizetype(m_byteEnd - m_byteStart); }
    qint64 bytesSeen(HexDirection direction) const { return m_seen[int(direction)]; }

private:
    // One read or write held, or the rows of it still held. Serials and positions are kept
    // as their low 32 bits: the ring never holds more than 2^31 rows or bytes, so differences
    // within it are exact.
    struct Read
    {
        qint64 offset;     // of its first byte held, in its direction
        quint32 serial;    // of its first row held
        quint32 position;  // in the byte store, of its first byte held
        quint32 length;    // bytes held
        quint32 timeAndFlags;   // msecs since midnight + 1 (0: invalid) << 2 | cut << 1 | sent
    };

    qsizetype readIndexOf(qint64 serial) const;
    void copyBytes(qint64 position, qsizetype n, char *to) const;
    void storeBytes(const char *from, qsizetype n);
    void dropRows(qint64 rows);

    qsizetype m_maxRows;
    std::deque<Read> m_reads;
    std::deque<quint8> m_trailFirst;   // per row held: it begins with the trail byte of a pair
    std::deque<std::unique_ptr<char[]>> m_blocks;
    qint64 m_firstBlock = 0;           // block number of m_blocks.front()
    qint64 m_byteStart = 0;            // position of the first byte held
    qint64 m_byteEnd = 0;              // position after the last byte held
    qint64 m_firstSerial = 0;
    qint64 m_nextSerial = 0;
    qint64 m_seen[2] = {0, 0};
};

enum class HexCopyStyle : quint8 { Rows, Bytes };

QString hexCopyText(const HexRing &ring, qsizetype first, qsizetype count, HexCopyStyle style);
