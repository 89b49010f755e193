// The hex view's rows: reads and writes cut into rows of 16 bytes with offsets per direction,
// their text column in CP932, their lines and copied text, and the ring's bound.
#include "monitor/hexrules.h"

#include "platform/cp932bytes.h"
#include "platform/cp932codec.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

// Registering the enums lets them be held in QTest data columns, which store their values as
// QVariant.
Q_DECLARE_METATYPE(HexDirection)
Q_DECLARE_METATYPE(HexCopyStyle)

namespace {

// Records one call to HexRing::append, so the expected rows can be rebuilt from it.
struct Append
{
    HexDirection direction;
    QByteArray bytes;
    QTime time;
};

// Appends of the given sizes (negative: a write of that many bytes), the i-th at 10:00:0i
// with bytes A, B, C ... going on from one append to the next.
QList<Append> appendsOf(const QList<int> &sizes)
{
    QList<Append> out;
    int letter = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const int size = sizes.at(i);
        QByteArray bytes;
        // The letter runs on across appends and wraps back after Z.
        for (int k = 0; k < std::abs(size); ++k)
            bytes += char('A' + letter++ % 26);
        // A negative size is a write, and zero or positive is a read. The time is 10:00 plus i
        // seconds and i milliseconds, taken mod 60 and mod 1000 so that QTime stays valid over
        // thousands of appends.
        out.append({size < 0 ? HexDirection::Sent : HexDirection::Received, bytes, QTime(10, 0, i % 60, i % 1000)});
    }
    return out;
}

void appendAll(HexRing &ring, const QList<Append> &appends)
{
    for (const Append &a : appends)
        ring.append(a.direction, a.bytes, a.time);
}

// Every row the appends make, oldest first: the append it belongs to and where it starts in it.
struct ReferenceRow
{
    // Index into the list of appends.
    qsizetype append;
    // The byte within that append where the row begins, always a multiple of 16.
    qsizetype start;
    // The bytes of the same direction seen before this row.
    qint64 offset;
};

QList<ReferenceRow> referenceRows(const QList<Append> &appends)
{
    QList<ReferenceRow> out;
    // Indexed by int(direction). rows() checks the Received total against seen[0] and the Sent
    // total against seen[1].
    qint64 seen[2] = {0, 0};
    for (qsizetype i = 0; i < appends.size(); ++i) {
        const Append &a = appends.at(i);
        // Each append starts a new row of its own and is cut every 16 bytes. An empty append makes
        // no row.
        for (qsizetype start = 0; start < a.bytes.size(); start += 16)
            out.append({i, start, seen[int(a.direction)] + start});
        seen[int(a.direction)] += a.bytes.size();
    }
    return out;
}

// The ring holds the newest rows of the reference, each as it was made (a write cut by the
// bound, or a read whose first rows were dropped, shows no time on its first kept row). Every
// `step`-th row is compared, and the last.
void compareWithReference(const HexRing &ring, const QList<Append> &appends, qsizetype step = 1)
{
    const QList<ReferenceRow> reference = referenceRows(appends);
    // The rows dropped plus the rows held must equal all the rows ever made, so that no row is
    // lost or doubled.
    QCOMPARE(ring.droppedRows() + ring.rowCount(), qint64(reference.size()));
    QList<qsizetype> rows;
    for (qsizetype k = 0; k < ring.rowCount(); k += step)
        rows << k;
    // The newest row is always checked, whatever the step.
    if (ring.rowCount() > 0 && rows.last() != ring.rowCount() - 1)
        rows << ring.rowCount() - 1;
    for (const qsizetype k : rows) {
        const HexRow row = ring.row(k);
        // The ring keeps the newest rows, so held row k is reference row droppedRows() + k.
        const ReferenceRow &want = reference.at(qsizetype(ring.droppedRows()) + k);
        const Append &a = appends.at(want.append);
        // serial numbers each row from the first one ever appended, not from the first one held.
        QCOMPARE(row.serial, ring.droppedRows() + k);
        QCOMPARE(row.direction, a.direction);
        // startsRead is true only for a row at byte 0 of its append, so a read whose first rows
        // were dropped has no such row.
        QCOMPARE(row.startsRead, want.start == 0);
        // Every row carries its append's time, continuation rows too. summary shows the time only
        // where startsRead is set.
        QCOMPARE(row.time, a.time);
        QCOMPARE(row.offset, want.offset);
        QCOMPARE(row.bytes, a.bytes.mid(want.start, 16));
    }
}

// A row in short: mark, offset, bytes, and the time's second when it shows it.
QString summary(const HexRow &row)
{
    // hexMark gives the direction's mark. A read row at offset 16 holding one byte reads "受 16 1".
    QString out = hexMark(row.direction) + u' ' + QString::number(row.offset) + u' ' + QString::number(row.bytes.size());
    if (row.startsRead)
        out += u" t"_s + QString::number(row.time.second());
    return out;
}

// What the text column shows for a whole read: its decoded text, control characters and
// invalid bytes as ".", without the duplicates' markers.
QString readText(const QByteArray &bytes)
{
    QString out;
    for (const QChar c : Cp932::decode(bytes)) {
        const char16_t u = c.unicode();
        // The markers that follow a character with two codes are skipped, since the text column
        // shows the character alone.
        if (u >= Cp932::duplicateMarker && u <= Cp932::lastDuplicateMarker)
            continue;
        // Control characters, 0x7F and the range 0xF780 to 0xF7FF, which this reference treats as
        // bytes that cannot be decoded, all become ".".
        out += u < 0x20 || u == 0x7F || (u >= 0xF780 && u <= 0xF7FF) ? QChar(u'.') : c;
    }
    return out;
}

} // namespace

class tst_HexRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void textColumn_data();
    void textColumn();
    void rowTextsMakeTheReadsText_data();
    void rowTextsMakeTheReadsText();
    void byteLengthCountsTheLine();
    void lines_data();
    void lines();
    void offsetColumn_data();
    void offsetColumn();
    void copyText_data();
    void copyText();
    void bound_data();
    void bound();
    void boundOfSixteenMegabytes();
    void clearStartsAgain();
};

void tst_HexRules::rows_data()
{
    QTest::addColumn<QList<int>>("sizes");        // reads; negative: writes
    QTest::addColumn<QStringList>("rows");        // summary() of each row

    QTest::newRow("read of 1") << QList<int>{1} << QStringList{u"受 0 1 t0"_s};
    QTest::newRow("read of 15") << QList<int>{15} << QStringList{u"受 0 15 t0"_s};
    QTest::newRow("read of 16") << QList<int>{16} << QStringList{u"受 0 16 t0"_s};
    // 17 bytes make one full row and one row of a single byte. Only the first row shows the time.
    QTest::newRow("read of 17") << QList<int>{17} << QStringList{u"受 0 16 t0"_s, u"受 16 1"_s};
    QTest::newRow("read of 40") << QList<int>{40} << QStringList{u"受 0 16 t0"_s, u"受 16 16"_s, u"受 32 8"_s};
    QTest::newRow("write of 1") << QList<int>{-1} << QStringList{u"送 0 1 t0"_s};
    QTest::newRow("write of 15") << QList<int>{-15} << QStringList{u"送 0 15 t0"_s};
    QTest::newRow("write of 16") << QList<int>{-16} << QStringList{u"送 0 16 t0"_s};
    QTest::newRow("write of 17") << QList<int>{-17} << QStringList{u"送 0 16 t0"_s, u"送 16 1"_s};
    QTest::newRow("write of 40") << QList<int>{-40} << QStringList{u"送 0 16 t0"_s, u"送 16 16"_s, u"送 32 8"_s};
    // A 1-byte read and a 15-byte read do not share a row, even though together they fit in 16
    // bytes. The offsets still run on: 0, 1, 16, 32, 48, 49, 65, 81.
    QTest::newRow("reads each begin a row")
        << QList<int>{1, 15, 16, 17, 40}
        << QStringList{u"受 0 1 t0"_s, u"受 1 15 t1"_s, u"受 16 16 t2"_s, u"受 32 16 t3"_s, u"受 48 1"_s,
                       u"受 49 16 t4"_s, u"受 65 16"_s, u"受 81 8"_s};
    // Reads count 0, 16, 17, 18 and writes count 0, 16, 32, 40, 55, each direction adding only its
    // own bytes. The t value follows the append index.
    QTest::newRow("offsets counted per direction")
        << QList<int>{17, -40, 1, -15, 16, -1}
        << QStringList{u"受 0 16 t0"_s, u"受 16 1"_s, u"送 0 16 t1"_s, u"送 16 16"_s, u"送 32 8"_s,
                       u"受 17 1 t2"_s, u"送 40 15 t3"_s, u"受 18 16 t4"_s, u"送 55 1 t5"_s};
    // The zero-sized appends make no row. The 3-byte read is the only row, and its time is that of
    // the second append, t1.
    QTest::newRow("nothing read makes no row") << QList<int>{0, 3, 0, -0} << QStringList{u"受 0 3 t1"_s};
}

void tst_HexRules::rows()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QStringList, rows);
    const QList<Append> appends = appendsOf(sizes);
    HexRing ring;
    appendAll(ring, appends);
    QStringList got;
    for (qsizetype k = 0; k < ring.rowCount(); ++k)
        got << summary(ring.row(k));
    QCOMPARE(got, rows);
    compareWithReference(ring, appends);
    qint64 seen[2] = {0, 0};
    for (const Append &a : appends)
        seen[int(a.direction)] += a.bytes.size();
    // bytesSeen gives each direction's total. byteCount gives the bytes held, and the two agree
    // here because nothing is dropped.
    QCOMPARE(ring.bytesSeen(HexDirection::Received), seen[0]);
    QCOMPARE(ring.bytesSeen(HexDirection::Sent), seen[1]);
    QCOMPARE(ring.byteCount(), qsizetype(seen[0] + seen[1]));
    QCOMPARE(ring.droppedRows(), 0);
}

void tst_HexRules::textColumn_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QStringList>("texts");   // of its rows

    const QByteArray a15(15, 'A');
    // The explicit length of 13 keeps the NUL byte that would end a C string. CR, LF, NUL, 0x7F,
    // ESC and 0x1A each show as ".".
    QTest::newRow("ASCII with control bytes") << QByteArray("AT\r\n\0\x7f~ \x1b[0m\x1a", 13) << QStringList{u"AT....~ .[0m."_s};
    QTest::newRow("half-width katakana") << QByteArray("\xb1\xb2\xdf") << QStringList{u"ｱｲﾟ"_s};
    QTest::newRow("double-byte characters") << QByteArray("\x93\xfa\x96\x7b") << QStringList{u"日本"_s};
    QTest::newRow("invalid bytes") << QByteArray("\x80\xa0\xfd\xfe\xff") << QStringList{u"....."_s};
    // A lead byte with no trail shows as ".", whether it ends the read or comes before a byte that
    // cannot trail it.
    QTest::newRow("a lead byte at the end of the read") << QByteArray("A\x82") << QStringList{u"A."_s};
    QTest::newRow("a lead byte before a byte that cannot trail it") << QByteArray("\x82\r") << QStringList{u".."_s};
    // The expected text comes from Cp932::decode itself, so this row only checks that the text
    // column agrees with the codec for these lead bytes.
    QTest::newRow("0x9B and 0x9D lead bytes")
        << QByteArray("\x9b\x5b\x9d\x5d") << QStringList{Cp932::decode("\x9b\x5b\x9d\x5d")};
    QTest::newRow("user-defined area") << QByteArray("\xf0\x40") << QStringList{QString(QChar(0xE000))};
    // 87 90 and 81 E0 both show as the same character, with no marker in the text.
    QTest::newRow("duplicate pairs without their marker") << QByteArray("\x87\x90\x81\xe0") << QStringList{u"≒≒"_s};
    // A character whose lead byte ends a row shows whole on that row. The next row starts with a
    // space for its trail byte.
    QTest::newRow("a character across two rows")
        << a15 + "\x93\xfa" + "B" << QStringList{QString(15, u'A') + u"日"_s, u" B"_s};
    QTest::newRow("a row of only the trail byte") << a15 + "\x93\xfa" << QStringList{QString(15, u'A') + u"日"_s, u" "_s};
    // The 16 A bytes fill row 0, so the character lies wholly in row 1 and no space is needed.
    QTest::newRow("a character ending a full row") << a15 + "A" + "\x93\xfa" << QStringList{QString(16, u'A'), u"日"_s};
    // These are 33 bytes. Row 0 holds A, seven characters and the lead of an eighth, which shows
    // whole. Row 1 starts with that trail as a space, then seven characters and another lead. Row
    // 2 holds only the last trail byte, shown as a space.
    QTest::newRow("double-byte characters across three rows")
        << "A" + QByteArray("\x82\xa0").repeated(16) << QStringList{u"Aああああああああ"_s, u" ああああああああ"_s, u" "_s};
    // The lead 0x82 ends row 0 without a trail, so it shows as "." there. The CR that starts row 1
    // is "." with no space, because no character spans the two rows.
    QTest::newRow("a lead byte ending a row without a trail")
        << a15 + "\x82\r" << QStringList{QString(15, u'A') + u"."_s, u"."_s};
}

void tst_HexRules::textColumn()
{
    QFETCH(QByteArray, read);
    QFETCH(QStringList, texts);
    // The text column does not depend on the direction, so each case is checked for both
    // directions.
    for (HexDirection direction : {HexDirection::Received, HexDirection::Sent}) {
        HexRing ring;
        ring.append(direction, read, QTime(9, 0));
        QStringList got;
        for (qsizetype k = 0; k < ring.rowCount(); ++k)
            got << ring.row(k).text;
        QCOMPARE(got, texts);
    }
}

void tst_HexRules::rowTextsMakeTheReadsText_data()
{
    // Space is kept out of the reads because a leading space in a row's text is taken as the
    // trail-byte mark and stripped when the rows are joined.
    QTest::addColumn<QByteArray>("alphabet");   // bytes the reads draw from; no space
    QTest::addColumn<int>("maxRows");
    QTest::newRow("kanji and kana") << QByteArray("\x82\xa0\x93\xfa\x96\x7b\xb6" "A\r\n") << 1000;
    QTest::newRow("lead bytes and trail bytes") << QByteArray("\x81\x82\x9b\x9d\xe0\xfc\x40\x5b\x7f\x80\xa0") << 1000;
    // An empty alphabet draws from all bytes. With room for 3 rows, a read of up to 79 bytes,
    // which is 5 rows, can be cut.
    QTest::newRow("any byte but space, the ring cutting reads") << QByteArray() << 3;
}

void tst_HexRules::rowTextsMakeTheReadsText()
{
    // Put back together, the rows of a read show the read's text: each character once, the
    // row that holds its trail byte only marking the place with a space.
    QFETCH(QByteArray, alphabet);
    QFETCH(int, maxRows);
    QRandomGenerator random(19);
    for (int round = 0; round < 200; ++round) {
        QByteArray read(random.bounded(1, 80), '\0');
        for (char &b : read) {
            // Draws again until the byte is not a space.
            do
                b = alphabet.isEmpty() ? char(random.bounded(256)) : alphabet[random.bounded(alphabet.size())];
            while (b == ' ');
        }
        // A fresh ring is used each round, so each round checks one read alone.
        HexRing ring(maxRows);
        ring.append(HexDirection::Received, read, QTime(9, 0));
        const qsizetype kept = ring.byteCount();
        QString joined;
        for (qsizetype k = 0; k < ring.rowCount(); ++k) {
            // The space that stands for a trail byte is stripped before joining, leaving each
            // character once.
            const QString text = ring.row(k).text;
            joined += text.startsWith(u' ') ? text.mid(1) : text;
        }
        // What was cut from the front of a long read: the kept rows begin where a row began.
        const QString whole = readText(read);
        // When the front was cut, the kept rows begin on a row boundary, so their text is the end
        // of the whole read's text. The read's hex is printed on failure.
        QVERIFY2(whole.endsWith(joined), read.toHex(' ').constData());
        if (kept == read.size())
            QCOMPARE(joined, whole);
    }
}

void tst_HexRules::byteLengthCountsTheLine()
{
    // The rule the ring and the control-sequence filter count bytes by: over the decoded text
    // of any one or two bytes, it gives back the number of bytes.
    for (int b = 0; b < 256; ++b) {
        // Every single byte must count as 1 and every pair of bytes as 2, whether the pair decodes
        // as one character, as two, or as a character with a marker.
        const QByteArray one(1, char(b));
        int bytes = 0;
        for (const QChar c : Cp932::decode(one))
            bytes += Cp932::byteLength(c.unicode());
        QCOMPARE(bytes, 1);
        for (int t = 0; t < 256; ++t) {
            int pair = 0;
            for (const QChar c : Cp932::decode(one + char(t)))
                pair += Cp932::byteLength(c.unicode());
            // QFAIL is used instead of QCOMPARE so that the failing pair, among the 65536 checked,
            // is reported in hex.
            if (pair != 2)
                QFAIL(qPrintable(u"bytes %1 %2 counted as %3"_s.arg(b, 2, 16).arg(t, 2, 16).arg(pair)));
        }
    }
}

// A line holds the time, the mark and an 8-digit offset. Then comes a 48-character bytes column
// with an extra blank after the 8th byte, two blanks, and the text. A row that continues an append
// has blanks where the time would go.
void tst_HexRules::lines_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QByteArray>("bytes");   // the bytes of all appends in order
    QTest::addColumn<QString>("text");        // hexCopyText of all rows

    // 4 bytes take 11 characters of the bytes column, which are padded with 37 blanks to 48.
    QTest::newRow("a read of four bytes")
        << QList<int>{4} << QByteArray("AT\r\n")
        << u"10:00:00.000 受 00000000  41 54 0D 0A"_s + QString(37, u' ') + u"  AT..\n"_s;
    QTest::newRow("a write of 17 bytes")
        << QList<int>{-17} << QByteArray("0123456789ABCDEFG")
        << u"10:00:00.000 送 00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  0123456789ABCDEF\n"
           "             送 00000010  47"_s + QString(46, u' ') + u"  G\n"_s;
    // The write takes offset 0 for sent bytes, and the read after it also starts at 0 for received
    // bytes. The read's 9 bytes fill 27 characters, padded with 21 blanks.
    QTest::newRow("a read after a write: each direction counts its bytes")
        << QList<int>{-2, 9} << QByteArray("AT\x93\xfa\x96\x7b\xb6\xc5\r\n\x1a")
        << u"10:00:00.000 送 00000000  41 54"_s + QString(43, u' ') + u"  AT\n"_s
         + u"10:00:01.001 受 00000000  93 FA 96 7B B6 C5 0D 0A  1A"_s + QString(21, u' ') + u"  日本ｶﾅ...\n"_s;
}

void tst_HexRules::lines()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    HexRing ring;
    qsizetype at = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const int n = std::abs(sizes.at(i));
        // The i-th append gets the time 10:00 plus i seconds and i milliseconds, so the second
        // append shows 10:00:01.001.
        ring.append(sizes.at(i) < 0 ? HexDirection::Sent : HexDirection::Received, bytes.mid(at, n), QTime(10, 0, i, i));
        at += n;
    }
    QCOMPARE(hexCopyText(ring, 0, ring.rowCount(), HexCopyStyle::Rows), text);
    // Every bytes column is padded to 48 characters, a short row as well as a full one.
    for (qsizetype k = 0; k < ring.rowCount(); ++k)
        QCOMPARE(hexBytesColumn(ring.row(k).bytes).size(), 48);
}

void tst_HexRules::offsetColumn_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("text");
    // The offset has at least eight upper-case digits, padded with zeros. Past 0xFFFFFFFF the
    // column grows longer.
    QTest::newRow("0") << qint64(0) << u"00000000"_s;
    QTest::newRow("upper-case digits") << qint64(0xABCDEF) << u"00ABCDEF"_s;
    QTest::newRow("the last of 4 GiB") << qint64(0xFFFFFFFF) << u"FFFFFFFF"_s;
    QTest::newRow("past 4 GiB: more digits") << qint64(0x123456789) << u"123456789"_s;
}

void tst_HexRules::offsetColumn()
{
    QFETCH(qint64, offset);
    QFETCH(QString, text);
    QCOMPARE(hexOffsetColumn(offset), text);
}

void tst_HexRules::copyText_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<HexCopyStyle>("style");
    QTest::addColumn<QString>("text");

    // Rows: "AT\r" read; "0123456789ABCDEFG" written (two rows); "\x00\xff" read.
    const QString row0 = u"10:00:00.000 受 00000000  41 54 0D"_s + QString(40, u' ') + u"  AT.\n"_s;
    const QString row1 = u"10:00:01.001 送 00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  0123456789ABCDEF\n"_s;
    const QString row2 = u"             送 00000010  47"_s + QString(46, u' ') + u"  G\n"_s;
    // The last read starts at received offset 3, after the 3 bytes of "AT\r".
    const QString row3 = u"10:00:02.002 受 00000003  00 FF"_s + QString(43, u' ') + u"  ..\n"_s;
    QTest::newRow("all rows") << 0 << 4 << HexCopyStyle::Rows << row0 + row1 + row2 + row3;
    QTest::newRow("a row continuing a write") << 2 << 1 << HexCopyStyle::Rows << row2;
    // A count past the end is cut to the rows held.
    QTest::newRow("clipped to the rows held") << 3 << 10 << HexCopyStyle::Rows << row3;
    // A range that starts before row 0 is cut at row 0: a start of -2 with a count of 3 covers
    // only row 0.
    QTest::newRow("from before the first row") << -2 << 3 << HexCopyStyle::Rows << row0;
    QTest::newRow("no rows") << 1 << 0 << HexCopyStyle::Rows << u""_s;
    // The bytes style gives each row's bytes, spaced, with no gap in the middle and nothing else,
    // one line per row.
    QTest::newRow("bytes only") << 0 << 4 << HexCopyStyle::Bytes
                                << u"41 54 0D\n30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46\n47\n00 FF\n"_s;
}

void tst_HexRules::copyText()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(HexCopyStyle, style);
    QFETCH(QString, text);
    HexRing ring;
    ring.append(HexDirection::Received, "AT\r", QTime(10, 0, 0, 0));
    ring.append(HexDirection::Sent, "0123456789ABCDEFG", QTime(10, 0, 1, 1));
    ring.append(HexDirection::Received, QByteArray("\0\xff", 2), QTime(10, 0, 2, 2));
    QCOMPARE(hexCopyText(ring, first, count, style), text);
}

void tst_HexRules::bound_data()
{
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("droppedRows");

    // The sizes 16, -17 and 40 make 1, 2 and 3 rows, 6 in all.
    QTest::newRow("under the bound") << 10 << QList<int>{16, -17, 40} << 6 << 0;
    QTest::newRow("exactly the bound") << 6 << QList<int>{16, -17, 40} << 6 << 0;
    QTest::newRow("the oldest rows go first") << 5 << QList<int>{16, -17, 40} << 5 << 1;
    // Holding 4 of the 6 rows drops the first read and the write's first row, so the write's kept
    // row shows no time.
    QTest::newRow("a read loses its first rows") << 4 << QList<int>{16, -17, 40} << 4 << 2;
    QTest::newRow("one-byte reads") << 4 << QList<int>{1, 1, -1, 1, -1, 1, 1} << 4 << 3;
    // 3 bytes make 1 row and 100 make 7, so there are 8 in all. The 4 dropped are the read's row
    // and the write's first three.
    QTest::newRow("a write longer than the ring keeps its last rows") << 4 << QList<int>{3, -100} << 4 << 4;
    // 100, -3 and 5 make 7, 1 and 1 rows. The 4 held are the first read's last two rows, the write
    // and the last read.
    QTest::newRow("a read longer than the ring, then more") << 4 << QList<int>{100, -3, 5} << 4 << 5;
    // 5, 40 and -2 make 1, 3 and 1 rows, and only the write's row is held.
    QTest::newRow("a ring of one row") << 1 << QList<int>{5, 40, -2} << 1 << 4;
}

void tst_HexRules::bound()
{
    QFETCH(int, maxRows);
    QFETCH(QList<int>, sizes);
    QFETCH(int, rowCount);
    QFETCH(int, droppedRows);
    const QList<Append> appends = appendsOf(sizes);
    HexRing ring(maxRows);
    appendAll(ring, appends);
    QCOMPARE(ring.rowCount(), qsizetype(rowCount));
    QCOMPARE(ring.droppedRows(), qint64(droppedRows));
    // The ring never holds more than 16 bytes for each row it may hold.
    QVERIFY(ring.byteCount() <= 16 * ring.maxRows());
    compareWithReference(ring, appends);
}

void tst_HexRules::boundOfSixteenMegabytes()
{
    // 20 MB through the default ring in reads of 3000 bytes and writes of 512: the newest rows,
    // never more than 16 MiB of bytes.
    QList<int> sizes;
    // Every 20th append is a write of 512 bytes and the rest are reads of 3000: 6650 × 3000 + 350
    // × 512 = 20,129,200 bytes.
    for (int i = 0; i < 7000; ++i)
        sizes << (i % 20 == 19 ? -512 : 3000);
    const QList<Append> appends = appendsOf(sizes);
    HexRing ring;
    qsizetype most = 0;
    for (const Append &a : appends) {
        ring.append(a.direction, a.bytes, a.time);
        // The most bytes held at any moment is tracked, not only the count at the end.
        most = std::max(most, ring.byteCount());
        QVERIFY(ring.rowCount() <= HexRing::DefaultMaxRows);
    }
    QVERIFY(most <= 16 * 1024 * 1024);
    // At the end the ring is near its bound, and rows have been dropped.
    QVERIFY(ring.byteCount() > 15 * 1024 * 1024);
    QVERIFY(ring.droppedRows() > 0);
    // Only every 997th row is compared, which keeps the run short.
    compareWithReference(ring, appends, 997);
}

void tst_HexRules::clearStartsAgain()
{
    HexRing ring(4);
    ring.append(HexDirection::Received, QByteArray(100, 'x'), QTime(9, 0));
    ring.append(HexDirection::Sent, "AT\r", QTime(9, 1));
    ring.clear();
    // clear empties the rows and resets both the dropped count and the per-direction counts.
    QCOMPARE(ring.rowCount(), 0);
    QCOMPARE(ring.byteCount(), 0);
    QCOMPARE(ring.droppedRows(), 0);
    QCOMPARE(ring.bytesSeen(HexDirection::Received), 0);
    ring.append(HexDirection::Sent, "OK", QTime(9, 2));
    // The write after clear starts at offset 0, although 3 bytes were sent before it. t0 is the
    // second of 9:02.
    QCOMPARE(summary(ring.row(0)), u"送 0 2 t0"_s);
    QCOMPARE(ring.row(0).bytes, QByteArray("OK"));
}

QTEST_GUILESS_MAIN(tst_HexRules)
#include "tst_hexrules.moc"
