/*
 * Checks the code-page 932 codec against a reference table read from cp932.tsv, against
 * hand-picked rows and against random bytes. initTestCase must run first: it fills m_reference and
 * m_byBytes, which referenceTable and allTwoByteSequences read. The rule checked most often is
 * that encoding the decoded text gives back the exact input bytes, whatever they are. Unmapped
 * bytes decode to placeholder characters, and a character with several byte sequences gets a
 * marker unit after it. Other tests cover text that has no bytes, the streaming Cp932Decoder that
 * holds a lead byte across chunks, character counting, and how UTF-8 source literals compile.
 */
#include "platform/cp932codec.h"

#include "testhelpers.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One table row: a byte sequence, the code point it decodes to, and the bytes that code point
// encodes to on its own, which differ from bytes when the character has another sequence.
struct Reference
{
    QByteArray bytes;
    char32_t codePoint;
    QByteArray back;   // what the code point encodes to
};

QByteArray fromHex(const QString &hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

// Builds a text unit by unit, so rows can hold lone surrogates and marker units that a literal
// would not show plainly.
QString text(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

// C0 controls, DEL and the C1 range 0x80 to 0x9F.
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The control characters in a text, and the control bytes of what it was decoded from: a decoded
// text holds exactly the controls its bytes held.
QString controlsOf(const QString &s)
{
    QString result;
    for (QChar c : s)
        if (isControl(c.unicode()))
            result.append(c);
    return result;
}

// Only bytes below 0x20 and 0x7F count as controls, so any C1 control in a decoded text makes the
// two sides differ.
QString controlsOf(const QByteArray &bytes)
{
    QString result;
    for (char b : bytes)
        if (uchar(b) < 0x20 || uchar(b) == 0x7F)
            result.append(QChar(char16_t(uchar(b))));
    return result;
}

} // namespace

class tst_Cp932Codec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void referenceTable();
    void singleBytes();
    void allTwoByteSequences();
    void randomBytes();
    void strayLeadByte_data();
    void strayLeadByte();
    void mappings_data();
    void mappings();
    void duplicatesComeBackAsThemselves();
    void encodeUnrepresentable_data();
    void encodeUnrepresentable();
    void decoderJoinsSplitPair();
    void decoderFlush();
    void decoderMatchesStatelessDecode();
    void characterCount_data();
    void characterCount();
    void sourceLiterals_data();
    void sourceLiterals();

private:
    QList<Reference> m_reference;
    QHash<QByteArray, char32_t> m_byBytes;
};

// Each line has three tab-separated fields: hex bytes, a U+ code point or "-" for an unmapped
// sequence, which is skipped, and the hex bytes that code point encodes to. The size check makes a
// truncated data file fail instead of testing only a few rows.
void tst_Cp932Codec::initTestCase()
{
    QFile file(QString::fromUtf8(PELKORA_TEST_DATA) + u"/cp932.tsv"_s);
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.errorString()));
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        QCOMPARE(fields.size(), 3);
        if (fields[1] == u"-")
            continue;
        QVERIFY(fields[1].startsWith(u"U+"));
        bool ok = false;
        const char32_t cp = fields[1].mid(2).toUInt(&ok, 16);
        QVERIFY(ok);
        m_reference.append({fromHex(fields[0]), cp, fromHex(fields[2])});
        m_byBytes.insert(fromHex(fields[0]), cp);
    }
    QVERIFY(m_reference.size() > 9000);
}

// Every sequence of the reference table decodes to its character (with a marker where the
// character encodes to another pair) and encodes back to its own bytes.
void tst_Cp932Codec::referenceTable()
{
    int duplicates = 0;
    for (const Reference &r : std::as_const(m_reference)) {
        const QString decoded = Cp932::decode(r.bytes);
        const QByteArray hex = r.bytes.toHex().toUpper();
        // Every reference code point must fit one UTF-16 unit, because it is narrowed to char16_t
        // below.
        QVERIFY2(r.codePoint <= 0xFFFF, hex.constData());
        const char16_t cp = char16_t(r.codePoint);
        // Encoding the bare character gives the back column, while encoding the decoded text,
        // marker included, must give the row's own bytes.
        QCOMPARE(Cp932::encode(QString(QChar(cp))), r.back);
        QCOMPARE(Cp932::encode(decoded), r.bytes);

        // A single byte whose row maps to U+0080 or U+F8F0 to U+F8F3 decodes to its placeholder
        // rather than to that character.
        const bool invalidSingle = r.bytes.size() == 1 && (cp == 0x80 || (cp >= 0xF8F0 && cp <= 0xF8F3));
        if (invalidSingle) {
            QCOMPARE(decoded, QString(placeholder(uchar(r.bytes[0]))));
        } else if (r.back == r.bytes) {
            QCOMPARE(decoded, QString(QChar(cp)));
        } else {
            ++duplicates;
            QCOMPARE(decoded.size(), 2);
            QCOMPARE(decoded[0], QChar(cp));
            QVERIFY2(decoded[1].unicode() >= Cp932::duplicateMarker
                         && decoded[1].unicode() <= Cp932::lastDuplicateMarker, hex.constData());
        }
    }
    QCOMPARE(duplicates, 398);
}

// Every byte alone, lead byte or not, decodes to exactly one unit and encodes back; bytes from
// 0x80 up never decode to a control.
void tst_Cp932Codec::singleBytes()
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray bytes(1, char(b));
        const QString decoded = Cp932::decode(bytes);
        QCOMPARE(decoded.size(), 1);
        QCOMPARE(Cp932::encode(decoded), bytes);
        if (b >= 0x80)
            QVERIFY2(!isControl(decoded[0].unicode()), qPrintable(QString::number(b, 16)));
    }
}

// Any two bytes come back exactly; a pair the table does not map gives the first byte its
// placeholder (or its single-byte meaning) and decodes the second afresh.
void tst_Cp932Codec::allTwoByteSequences()
{
    // All 65536 pairs, the high byte of v first.
    for (int v = 0; v < 0x10000; ++v) {
        QByteArray bytes;
        bytes.append(char(v >> 8)).append(char(v & 0xFF));
        const QString decoded = Cp932::decode(bytes);
        const QString where = QString::number(v, 16);
        QVERIFY2(Cp932::encode(decoded) == bytes, qPrintable(where));
        QVERIFY2(controlsOf(decoded) == controlsOf(bytes), qPrintable(where));
        if (!m_byBytes.contains(bytes))
            QVERIFY2(decoded == Cp932::decode(bytes.left(1)) + Cp932::decode(bytes.mid(1)), qPrintable(where));
    }
}

void tst_Cp932Codec::randomBytes()
{
    // The fixed seed gives every run the same 2000 inputs, each 1 to 199 bytes long.
    QRandomGenerator random(932);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes(random.bounded(1, 200), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        const QString decoded = Cp932::decode(bytes);
        QCOMPARE(Cp932::encode(decoded), bytes);
        QCOMPARE(controlsOf(decoded), controlsOf(bytes));
    }
}

// A lead byte followed by a byte that cannot end a pair decodes to its placeholder, and the next
// byte is read afresh; for example, 85 81 40 gives placeholder(0x85) and then U+3000 from 81 40.
void tst_Cp932Codec::strayLeadByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QChar p81 = placeholder(0x81), pE0 = placeholder(0xE0), pFC = placeholder(0xFC);
    QTest::newRow("lead CR") << QByteArray("\x81\r") << (QString(p81) + u'\r');
    QTest::newRow("lead LF") << QByteArray("\xE0\n") << (QString(pE0) + u'\n');
    QTest::newRow("lead SUB") << QByteArray("\xFC\x1A") << (QString(pFC) + u'\x1A');
    QTest::newRow("lead CR LF") << QByteArray("\x81\r\n") << (QString(p81) + u"\r\n"_s);
    QTest::newRow("lead at end") << QByteArray("A\x81") << (u'A' + QString(p81));
    QTest::newRow("lead, lead of a pair") << QByteArray("\x85\x81\x40") << (QString(placeholder(0x85)) + QChar(0x3000));
    QTest::newRow("unmapped pair") << QByteArray("\x85\x40") << (QString(placeholder(0x85)) + u'@');
    QTest::newRow("lead DEL") << QByteArray("\x81\x7F") << (QString(p81) + QChar(0x7F));
    QTest::newRow("lead then katakana") << QByteArray("\xFC\xFD\xB1")
                                        << (QString(pFC) + placeholder(0xFD) + QChar(0xFF71));
}

void tst_Cp932Codec::strayLeadByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(Cp932::decode(bytes), expected);
    // Encoding the expected text must restore the bytes, placeholders included.
    QCOMPARE(Cp932::encode(expected), bytes);
}

// Where one character has several byte sequences, one decodes to the bare character and each other
// adds a marker, U+FE00 or U+FE01; for example, 81 E6, 87 9A and FA 5B all stand for U+2235.
void tst_Cp932Codec::mappings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("backslash") << QByteArray("\x5C") << u"\\"_s;
    QTest::newRow("tilde") << QByteArray("\x7E") << u"~"_s;
    QTest::newRow("wave dash") << QByteArray("\x81\x60") << text({0xFF5E});
    QTest::newRow("circled one") << QByteArray("\x87\x40") << text({0x2460});
    QTest::newRow("katakana a") << QByteArray("\xB1") << text({0xFF71});
    QTest::newRow("ideographic space") << QByteArray("\x81\x40") << text({0x3000});
    QTest::newRow("user-defined first") << QByteArray("\xF0\x40") << text({0xE000});
    QTest::newRow("user-defined last") << QByteArray("\xF9\xFC") << text({0xE757});
    QTest::newRow("approximately equal") << QByteArray("\x81\xE0") << text({0x2252});
    QTest::newRow("approximately equal, NEC") << QByteArray("\x87\x90") << text({0x2252, 0xFE00});
    QTest::newRow("kanji, NEC-selected") << QByteArray("\xED\x40") << text({0x7E8A});
    QTest::newRow("kanji, IBM") << QByteArray("\xFA\x5C") << text({0x7E8A, 0xFE00});
    QTest::newRow("because") << QByteArray("\x81\xE6") << text({0x2235});
    QTest::newRow("because, NEC") << QByteArray("\x87\x9A") << text({0x2235, 0xFE00});
    QTest::newRow("because, IBM") << QByteArray("\xFA\x5B") << text({0x2235, 0xFE01});
    QTest::newRow("not sign") << QByteArray("\x81\xCA") << text({0xFFE2});
    QTest::newRow("not sign, NEC-selected") << QByteArray("\xEE\xF9") << text({0xFFE2, 0xFE00});
    QTest::newRow("not sign, IBM") << QByteArray("\xFA\x54") << text({0xFFE2, 0xFE01});
    QTest::newRow("invalid 0x80") << QByteArray("\x80") << QString(placeholder(0x80));
    QTest::newRow("invalid 0xFF") << QByteArray("\xFF") << QString(placeholder(0xFF));
}

void tst_Cp932Codec::mappings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Cp932::decode(bytes), text);
    QCOMPARE(Cp932::encode(text), bytes);
}

void tst_Cp932Codec::duplicatesComeBackAsThemselves()
{
    // Seven characters, four of them with markers: each must keep its own bytes, and
    // characterCount counts a character and its marker once.
    const QByteArray bytes("\x87\x90\x81\xE0\xED\x40\xFA\x5C\x87\x9A\xFA\x5B\x81\xE6");
    const QString decoded = Cp932::decode(bytes);
    QCOMPARE(Cp932::encode(decoded), bytes);
    QCOMPARE(Cp932::characterCount(decoded), 7);
}

void tst_Cp932Codec::encodeUnrepresentable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // A character with no bytes becomes one '?', even when it is a surrogate pair; a lone
    // surrogate becomes '?' too.
    QTest::newRow("e acute") << u"caf\u00E9"_s << QByteArray("caf?");
    QTest::newRow("outside BMP") << (u'a' + QString::fromUcs4(U"\U0001F600") + u'b') << QByteArray("a?b");
    QTest::newRow("lone high surrogate") << text({0xD83D, 'x'}) << QByteArray("?x");
    QTest::newRow("lone low surrogate") << text({0xDE00}) << QByteArray("?");
    // A marker adds no bytes: alone it is dropped, and after a character that lacks that sequence
    // the character falls back to its plain bytes.
    QTest::newRow("stray marker") << text({'a', 0xFE00, 0xFE00}) << QByteArray("a");
    QTest::newRow("marker at start") << text({0xFE00, 'a'}) << QByteArray("a");
    QTest::newRow("marker on plain character") << text({0x3000, 0xFE00}) << QByteArray("\x81\x40");
    QTest::newRow("marker with no such pair") << text({0x2252, 0xFE01}) << QByteArray("\x81\xE0");
    // The units 0xF780 and 0xF7FF encode to bytes 80 and FF.
    QTest::newRow("placeholders") << text({0xF780, 0xF7FF}) << QByteArray("\x80\xFF");
    QTest::newRow("empty") << QString() << QByteArray();
}

void tst_Cp932Codec::encodeUnrepresentable()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp932::encode(text), bytes);
}

void tst_Cp932Codec::decoderJoinsSplitPair()
{
    Cp932Decoder decoder;
    // 0x82 is held back because its pair may come in the next chunk; hasPending reports it, and A0
    // then completes U+3042.
    QCOMPARE(decoder.decode(QByteArray("ab\x82")), u"ab"_s);
    QVERIFY(decoder.hasPending());
    QCOMPARE(decoder.decode(QByteArray("\xA0" "c")), u"\u3042c"_s);
    QVERIFY(!decoder.hasPending());

    // A duplicate's other pair split the same way keeps its marker.
    QCOMPARE(decoder.decode(QByteArray("\x87")), QString());
    QCOMPARE(decoder.decode(QByteArray("\x90")), text({0x2252, 0xFE00}));

    // A kept lead byte that the next chunk does not complete stands alone; the byte after it
    // starts afresh, even as a lead byte kept again.
    QCOMPARE(decoder.decode(QByteArray("\x85")), QString());
    QCOMPARE(decoder.decode(QByteArray("\r\x85")), QString(placeholder(0x85)) + u'\r');
    // The held 85 meets 81, which is not a mapped pair, so 85 comes out as its placeholder and 81
    // is held in turn, to pair with the 40 that follows.
    QCOMPARE(decoder.decode(QByteArray("\x81")), QString(placeholder(0x85)));
    QCOMPARE(decoder.decode(QByteArray("\x40")), text({0x3000}));
    QVERIFY(!decoder.hasPending());
}

void tst_Cp932Codec::decoderFlush()
{
    Cp932Decoder decoder;
    // Flush with nothing held gives an empty text.
    QCOMPARE(decoder.flush(), QString());
    QCOMPARE(decoder.decode(QByteArray("x\xE0")), u"x"_s);
    // Flush emits a held lead byte as its placeholder and clears it, so the next 40 decodes alone
    // to '@'.
    QCOMPARE(decoder.flush(), QString(placeholder(0xE0)));
    QVERIFY(!decoder.hasPending());
    QCOMPARE(decoder.decode(QByteArray("\x40")), u"@"_s);

    decoder.decode(QByteArray("\xE0"));
    // Reset drops the held byte with no output.
    decoder.reset();
    QCOMPARE(decoder.decode(QByteArray("\x40")), u"@"_s);
}

// Cutting a byte stream anywhere and decoding the chunks gives the same text as decoding it whole.
void tst_Cp932Codec::decoderMatchesStatelessDecode()
{
    QRandomGenerator random(1932);
    for (int round = 0; round < 500; ++round) {
        QByteArray bytes(random.bounded(1, 300), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(3) == 0 ? random.bounded(0x20, 0x80) : random.bounded(0x80, 0x100));
        Cp932Decoder decoder;
        QString chunked;
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype length = random.bounded(1, 8);
            chunked += decoder.decode(bytes.mid(at, length));
            at += length;
        }
        // Without the flush, a lead byte at the very end would be lost and the texts would differ.
        chunked += decoder.flush();
        QCOMPARE(chunked, Cp932::decode(bytes));
    }
}

void tst_Cp932Codec::characterCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("empty") << QString() << 0 << QList<int>{};
    QTest::newRow("ascii") << u"ab\r\n"_s << 4 << QList<int>{1, 1, 1, 1};
    // A character plus its marker and a surrogate pair are steps of 2 units; every other character
    // is a step of 1.
    QTest::newRow("mixed")
        << (u"a\u3042\uFF71"_s + text({0x2252, 0xFE00}) + QString::fromUcs4(U"\U0001F600")
            + placeholder(0x81) + u'b')
        << 7 << QList<int>{1, 1, 1, 2, 2, 1, 1};
    QTest::newRow("stray marker") << text({0xFE00, 'a'}) << 1 << QList<int>{1, 1};
    // A marker joins the character before it even on a plain 'a', but a second marker, a leading
    // marker or one after a lone surrogate is a step of 1 that characterCount does not count.
    QTest::newRow("marker on plain character") << text({'a', 0xFE00, 0xFE01}) << 1 << QList<int>{2, 1};
    QTest::newRow("lone surrogates") << text({0xDE00, 0xD83D, 0xFE00}) << 2 << QList<int>{1, 1, 1};
}

void tst_Cp932Codec::characterCount()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QList<int>, lengths);
    QCOMPARE(Cp932::characterCount(text), count);
    QList<int> steps;
    // The loop moves by characterLength, so the steps must add up to the text size.
    for (qsizetype i = 0; i < text.size(); i += Cp932::characterLength(text, i))
        steps.append(int(Cp932::characterLength(text, i)));
    QCOMPARE(steps, lengths);
}

// The program writes its texts as u"..."_s in UTF-8 sources: the compiler must read the sources
// as UTF-8 (pelkora_options says so), so that each literal is the UTF-16 of its UTF-8 bytes.
void tst_Cp932Codec::sourceLiterals_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<int>("firstUnit");
    QTest::newRow("half-width katakana") << u"ﾌｧｲﾙ送信"_s << QByteArray("ﾌｧｲﾙ送信") << 0xFF8C;
    QTest::newRow("full-width letters and space") << u"ＭＳ ゴシック"_s << QByteArray("ＭＳ ゴシック") << 0xFF2D;
    QTest::newRow("kanji") << u"通信設定"_s << QByteArray("通信設定") << 0x901A;
    QTest::newRow("wave dash of code page 932") << u"～"_s << QByteArray("～") << 0xFF5E;
    QTest::newRow("ideographic space") << u"\u3000"_s << QByteArray("\u3000") << 0x3000;
    // A character outside the BMP starts with its high surrogate.
    QTest::newRow("outside the BMP") << u"𠮷"_s << QByteArray("𠮷") << 0xD842;
}

void tst_Cp932Codec::sourceLiterals()
{
    QFETCH(QString, literal);
    QFETCH(QByteArray, utf8);
    QFETCH(int, firstUnit);
    QCOMPARE(literal, QString::fromUtf8(utf8));
    // firstUnit is written as a number, so it catches a source misreading that would change both
    // literals alike.
    QCOMPARE(int(literal.at(0).unicode()), firstUnit);
}

QTEST_GUILESS_MAIN(tst_Cp932Codec)
#include "tst_cp932codec.moc"
