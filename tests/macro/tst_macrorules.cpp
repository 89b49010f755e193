// The macro notation: the bytes a text spells with its escapes and check values, every fault
// with its place and message, and how sent macro bytes show in the monitor.
#include "macro/macrorules.h"

#include "platform/cp932codec.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// CRC-16/MODBUS bit by bit, as the protocol's documents give it: for each byte, xor it into the
// low byte, then eight times shift right, xoring 0xA001 when a 1 falls out.
quint16 crcBitByBit(const QByteArray &bytes)
{
    // The register starts at 0xFFFF, the CRC-16/MODBUS initial value, so an empty input returns
    // 0xFFFF unchanged; the row for a CRC of nothing expects exactly that, as FF FF.
    quint16 crc = 0xFFFF;
    for (const char b : bytes) {
        // The cast to quint8 stops bytes from 0x80 up, which are negative as char, from
        // sign-extending into the high byte of the register.
        crc ^= quint8(b);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    // The CRC is returned as a number, and the rows below expect the macro to send it low byte
    // first, so 0x4B37 for "123456789" goes out as 37 4B.
    return crc;
}

// Builds the message expected for an unknown {word}. The word is given exactly as the parser
// should quote it: shortened, empty or with its blanks. The fixed list of allowed words follows
// it.
QString wordReason(const QString &word)
{
    return u"{"_s + word + u"} は使用できません。使用できるのは {begin} {sum} {sumhex} {xor} {xorhex} {crc16} です。"_s;
}

// The escape passed in holds the backslash and the one whole character after it, so a surrogate
// pair is passed with both halves.
QString escapeReason(const QString &escape)
{
    return escape + uR"( は使用できません。使用できるのは \r \n \t \\ \{ \xHH です。)"_s;
}

// The code points are written as the parser writes them: one U+ form, or several separated by
// spaces when a marker follows the character.
QString noCodeReason(const QString &character, const QString &codePoints)
{
    return u"\""_s + character + u"\" ("_s + codePoints + u") は CP932 で表せない文字です。"_s;
}

// These three messages take no argument and are compared exactly, so a change to the parser's
// wording has to be made here too.
const QString backslashAtEnd = uR"(\ の後に文字がありません。文字の \ は \\ と書きます。)"_s;
const QString badHex = uR"(\x の後には 16 進数 2 桁 (00 から FF) が必要です。)"_s;
const QString unclosed = uR"({ を閉じる } がありません。文字の { は \{ と書きます。)"_s;

} // namespace

class tst_MacroRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void everyByteValue();
    void crcAgreesWithBitByBit();
    void faults_data();
    void faults();
    void errorText();
    void echo_data();
    void echo();
};

// Each row pairs a macro text with the exact bytes that parseMacro must spell for it.
void tst_MacroRules::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // QByteArray::fromHex skips spaces, so the expected bytes can be written as spaced hex pairs.
    auto hex = [](const char *spaced) { return QByteArray::fromHex(spaced); };

    QTest::newRow("plain text") << u"ABC"_s << QByteArray("ABC");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("Japanese") << u"日本"_s << hex("93 FA 96 7B");
    QTest::newRow("half-width katakana") << u"ｱ"_s << hex("B1");
    // ソ's trail byte is 0x5C; as a character it is no backslash of the notation.
    QTest::newRow("ソ before an escape") << uR"(ソ\r)"_s << hex("83 5C 0D");
    // Decoding 87 90 gives the character followed by a marker. parseMacro must turn that pair back
    // into 87 90 and not into the character's other code.
    QTest::newRow("a character mapped twice keeps its pair") << Cp932::decode("\x87\x90") << hex("87 90");
    QTest::newRow("escapes") << uR"(\r\n\t\\\{)"_s << hex("0D 0A 09 5C 7B");
    // Only { opens a word, so a lone } is sent as itself.
    QTest::newRow("a closing brace is itself") << u"a}b"_s << QByteArray("a}b");
    // \{ gives a literal {, so the "sum}" after it is plain text and no check value is added.
    QTest::newRow("an escaped brace starts no word") << uR"(\{sum})"_s << QByteArray("{sum}");
    QTest::newRow("hex digits in either case") << uR"(\x4a\x4A\xff\x00)"_s << hex("4A 4A FF 00");
    // \x takes exactly two digits: \x41 gives 'A', and the 4 after it is plain text.
    QTest::newRow("two hex digits only") << uR"(\x414)"_s << QByteArray("A4");
    QTest::newRow("control characters in the text") << u"A\rB\tC"_s << QByteArray("A\rB\tC");

    // Modbus RTU requests with their CRCs as the protocol's documents and devices give them
    // (each also agrees with crcBitByBit).
    QTest::newRow("Modbus: read 10 holding registers")
        << uR"(\x01\x03\x00\x00\x00\x0A{crc16})"_s << hex("01 03 00 00 00 0A C5 CD");
    // {crc16} covers every byte from the start of the macro and appends the CRC low byte first.
    QTest::newRow("Modbus: write register 1")
        << uR"(\x01\x06\x00\x01\x00\x03{crc16})"_s << hex("01 06 00 01 00 03 98 0B");
    QTest::newRow("Modbus: read registers 108 to 110 of slave 17")
        << uR"(\x11\x03\x00\x6B\x00\x03{crc16})"_s << hex("11 03 00 6B 00 03 76 87");
    QTest::newRow("CRC-16/MODBUS check value") << u"123456789{crc16}"_s << QByteArray("123456789\x37\x4B");
    QTest::newRow("CRC of nothing is its initial value") << u"{crc16}"_s << hex("FF FF");
    // The 0x02 before {begin} is sent but left out of the CRC. The CRC therefore matches the first
    // Modbus row, C5 CD.
    QTest::newRow("CRC after {begin} leaves the bytes before it out")
        << uR"(\x02{begin}\x01\x03\x00\x00\x00\x0A{crc16})"_s << hex("02 01 03 00 00 00 0A C5 CD");

    // A PLC's sum check over the frame after ENQ: '0' x8 = 384, "FF" = 140, 'W' 87, 'R' 82,
    // 'D' 68, '5' 53; 814 = 0x32E, low byte 0x2E, sent as "2E".
    QTest::newRow("PLC sum check after ENQ")
        << uR"(\x05{begin}00FFWR0D000005{sumhex})"_s << QByteArray("\x05" "00FFWR0D000005" "2E");
    QTest::newRow("sum check from the start") << u"AB{sumhex}"_s << QByteArray("AB83");   // 0x41 + 0x42
    // {sumhex} writes the low byte of the sum as two upper-case ASCII hex digits.
    QTest::newRow("hex digits of a sum in upper case") << uR"(\xFA{sumhex})"_s << QByteArray("\xFA" "FA");
    QTest::newRow("sum of double-byte characters")   // 0x82 + 0xA0 = 0x122
        << u"あ{sumhex}"_s << QByteArray("\x82\xA0" "22");
    // 0x01 + 0x02 + 0xFF = 0x102, and {sum} keeps only the low byte, 0x02.
    QTest::newRow("sum as one byte wraps") << uR"(\x01\x02\xFF{sum})"_s << hex("01 02 FF 02");
    QTest::newRow("sum of nothing") << u"{sum}"_s << hex("00");
    // BCC after STX: 0x41 ^ 0x42 ^ 0x43 ^ 0x03 = 0x43.
    QTest::newRow("BCC after STX") << uR"(\x02{begin}ABC\x03{xor})"_s << hex("02 41 42 43 03 43");
    // {xorhex} spells the BCC as two hex digits. The \r after it is sent but is not covered by it.
    QTest::newRow("BCC in hex, then CR") << uR"(\x02{begin}ABC\x03{xorhex}\r)"_s << QByteArray("\x02" "ABC\x03" "43\r");
    QTest::newRow("xor of a byte with itself") << uR"(\x5A\x5A{xor})"_s << hex("5A 5A 00");
    // The second {begin} restarts the range. Nothing follows it, so the sum is 0x00.
    QTest::newRow("the last {begin} counts") << u"AB{begin}CD{begin}{sum}"_s << QByteArray("ABCD", 4) + hex("00");
    QTest::newRow("{begin} spells nothing") << u"AB{begin}"_s << QByteArray("AB");
    // The first {sum} appends 0x01, which falls inside the range of the second: 0x01 + 0x01 =
    // 0x02.
    QTest::newRow("an earlier check value is covered") << uR"(\x01{sum}{sum})"_s << hex("01 01 02");
}

void tst_MacroRules::parse()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const MacroParse parsed = parseMacro(text);
    // The reason is read only when ok() is false, the case in which the parse carries an error.
    QVERIFY2(parsed.ok(), parsed.ok() ? "" : qPrintable(parsed.error->reason));
    // Comparing spaced hex strings makes a failure print the bytes in readable form.
    QCOMPARE(parsed.bytes.toHex(' '), bytes.toHex(' '));
}

// Every byte value from 0 to 255 goes through \xHH in upper and lower case. Then all 256
// upper-case escapes go through in one text, which must give all 256 bytes in order.
void tst_MacroRules::everyByteValue()
{
    QString all;
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b) {
        const QByteArray expected(1, char(b));
        // rightJustified pads values of one digit: 10 gives "a", then "0a", then "0A".
        const QString upper = u"\\x"_s + QString::number(b, 16).rightJustified(2, u'0').toUpper();
        const QString lower = u"\\x"_s + QString::number(b, 16).rightJustified(2, u'0');
        QCOMPARE(parseMacro(upper).bytes, expected);
        QCOMPARE(parseMacro(lower).bytes, expected);
        all += upper;
        allBytes += expected;
    }
    const MacroParse parsed = parseMacro(all);
    QVERIFY(parsed.ok());
    QCOMPARE(parsed.bytes, allBytes);
}

void tst_MacroRules::crcAgreesWithBitByBit()
{
    // All single bytes are checked first, then random inputs, then the published check value.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        QCOMPARE(crc16Modbus(one), crcBitByBit(one));
    }
    QRandomGenerator random(19);   // fixed, so a failure repeats
    for (int i = 0; i < 200; ++i) {
        // bounded(1, 300) excludes its upper end, so lengths run from 1 to 299. Every byte is
        // overwritten before it is used.
        QByteArray bytes(random.bounded(1, 300), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        QCOMPARE(crc16Modbus(bytes), crcBitByBit(bytes));
    }
    QCOMPARE(crc16Modbus("123456789"), quint16(0x4B37));
}

// position and length count QChars of the text from 0. column counts characters from 1, and a
// surrogate pair or a character with its marker counts as one.
void tst_MacroRules::faults_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unknown word") << u"{sun}"_s << 0 << 5 << 1 << wordReason(u"sun"_s);
    QTest::newRow("words are lower case") << u"AB{SUM}"_s << 2 << 5 << 3 << wordReason(u"SUM"_s);
    QTest::newRow("empty word") << u"{}"_s << 0 << 2 << 1 << wordReason(QString());
    QTest::newRow("blanks in a word") << u"{ sum }"_s << 0 << 7 << 1 << wordReason(u" sum "_s);
    // The span covers all 102 characters, but the quoted word is cut to 63 letters and an
    // ellipsis, U+2026.
    QTest::newRow("a long word is shortened")
        << u"{"_s + QString(100, u'a') + u"}"_s << 0 << 102 << 1 << wordReason(QString(63, u'a') + QChar(0x2026));
    // For an unclosed brace the span is only the { itself.
    QTest::newRow("unclosed brace") << u"AB{sum"_s << 2 << 1 << 3 << unclosed;

    // The span covers \x and the two characters after it, even when they are not hex digits. At
    // the end of the text only the characters left are covered: 3 in "A\x4" and 2 in "\x".
    QTest::newRow("\\x without hex digits") << uR"(\xG0)"_s << 0 << 4 << 1 << badHex;
    QTest::newRow("\\x with one digit then text") << uR"(\x4Z)"_s << 0 << 4 << 1 << badHex;
    QTest::newRow("\\x with one digit at the end") << uR"(A\x4)"_s << 1 << 3 << 2 << badHex;
    QTest::newRow("\\x at the end") << uR"(\x)"_s << 0 << 2 << 1 << badHex;
    // Full-width digits are not taken as hex digits here, and neither is a blank.
    QTest::newRow("\\x with full-width digits") << uR"(\x０１)"_s << 0 << 4 << 1 << badHex;
    QTest::newRow("\\x with a blank") << uR"(\x 1)"_s << 0 << 4 << 1 << badHex;

    QTest::newRow("backslash at the end") << uR"(AB\)"_s << 2 << 1 << 3 << backslashAtEnd;
    QTest::newRow("unknown escape") << uR"(\q)"_s << 0 << 2 << 1 << escapeReason(uR"(\q)"_s);
    // \X is an unknown escape, not \x, so its span is 2 and the 41 after it is not included.
    QTest::newRow("upper-case X") << uR"(\X41)"_s << 0 << 2 << 1 << escapeReason(uR"(\X)"_s);
    QTest::newRow("a closing brace is no escape") << uR"(\})"_s << 0 << 2 << 1 << escapeReason(uR"(\})"_s);
    QTest::newRow("escaped double-byte character") << uR"(\あ)"_s << 0 << 2 << 1 << escapeReason(uR"(\あ)"_s);
    // The span takes the whole character after the backslash, here a surrogate pair, which gives a
    // length of 3.
    QTest::newRow("escaped surrogate pair") << uR"(\😀)"_s << 0 << 3 << 1 << escapeReason(uR"(\😀)"_s);

    QTest::newRow("no CP932 code: euro sign") << u"A€"_s << 1 << 1 << 2 << noCodeReason(u"€"_s, u"U+20AC"_s);
    // Outside the BMP the character is two QChars, so its length is 2 but it takes one column.
    QTest::newRow("no CP932 code: outside the BMP") << u"AB😀"_s << 2 << 2 << 3 << noCodeReason(u"😀"_s, u"U+1F600"_s);
    QTest::newRow("no CP932 code: Hangul") << u"한"_s << 0 << 1 << 1 << noCodeReason(u"한"_s, u"U+D55C"_s);
    // CP932 writes the wave dash as U+FF5E; U+301C has no code.
    QTest::newRow("no CP932 code: wave dash") << u"〜"_s << 0 << 1 << 1 << noCodeReason(u"〜"_s, u"U+301C"_s);
    // For ¥ the usual reason is followed by an extra sentence about writing the backslash as the
    // half-width byte 5C.
    QTest::newRow("no CP932 code: yen sign for a backslash")
        << u"¥x02"_s << 0 << 1 << 1
        << noCodeReason(u"¥"_s, u"U+00A5"_s) + uR"(\r や \xHH の \ は半角の \ (5C) で書きます。)"_s;
    const QString marker(QChar(Cp932::duplicateMarker));
    QTest::newRow("no CP932 code: a marker alone") << marker << 0 << 1 << 1 << noCodeReason(marker, u"U+FE00"_s);
    // A marker after a character with only one code has no code itself. The span of 2 covers the
    // character and its marker, and the reason lists both code points.
    QTest::newRow("no CP932 code: a marker after a character mapped once")
        << u"xあ"_s + marker << 1 << 2 << 2 << noCodeReason(u"あ"_s + marker, u"U+3042 U+FE00"_s);

    // The column counts characters: a pair with its marker is one.
    QTest::newRow("column after a character mapped twice")
        << Cp932::decode("\x87\x90") + u"{x}"_s << 2 << 3 << 2 << wordReason(u"x"_s);
    // The text holds three faults, and only the earliest, {x} at 0, is reported.
    QTest::newRow("the first fault is the one reported") << uR"({x}\q€)"_s << 0 << 3 << 1 << wordReason(u"x"_s);
    // \x01 is 4 characters and {crc16} is 7, so {bcc} starts at position 11, which is column 12.
    QTest::newRow("a fault after check values") << uR"(\x01{crc16}{bcc})"_s << 11 << 5 << 12 << wordReason(u"bcc"_s);
}

void tst_MacroRules::faults()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(int, column);
    QFETCH(QString, reason);
    const MacroParse parsed = parseMacro(text);
    QVERIFY(!parsed.ok());
    QVERIFY(parsed.bytes.isEmpty());   // never half a macro
    QCOMPARE(parsed.error->reason, reason);
    // The int columns are cast to qsizetype because QCOMPARE needs both sides to be of one type.
    QCOMPARE(parsed.error->position, qsizetype(position));
    QCOMPARE(parsed.error->length, qsizetype(length));
    QCOMPARE(parsed.error->column, qsizetype(column));
}

void tst_MacroRules::errorText()
{
    // 日本 is two characters, so {SUM} starts at column 3, the number the message reports.
    const MacroParse parsed = parseMacro(u"日本{SUM}"_s);
    QVERIFY(!parsed.ok());
    // macroErrorText puts the line naming the column first, then a \r, then the reason.
    QCOMPARE(macroErrorText(*parsed.error), u"ﾏｸﾛの 3 文字目に誤りがあります。\r"_s + wordReason(u"SUM"_s));
}

// Each row pairs sent bytes with the text the monitor shows for them, the bytes decoded as CP932.
void tst_MacroRules::echo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("text with its line end") << QByteArray("AT\r\n") << u"AT\r\n"_s;
    QTest::newRow("STX and ETX") << QByteArray("\x02" "ABC\x03" "43") << uR"(\x02ABC\x0343)"_s;
    // C5 CD are half-width katakana in CP932; LF stays a line break.
    QTest::newRow("Modbus request") << QByteArray::fromHex("01 03 00 00 00 0A C5 CD")
                                    << uR"(\x01\x03\x00\x00\x00)"_s + u"\nﾅﾍ"_s;
    // Control bytes show as upper-case \xHH, except tab, LF and CR, which stay as themselves.
    // Space and 0x7F also show as themselves; the u"" literal here holds the 0x7F character
    // itself, not an escape.
    QTest::newRow("boundaries") << QByteArray::fromHex("00 08 09 0A 0B 0C 0D 0E 1A 1B 1F 20 7F")
                                << uR"(\x00\x08)"_s + u"\t\n"_s + uR"(\x0B\x0C)"_s + u"\r"_s
                                       + uR"(\x0E\x1A\x1B\x1F)"_s + u" \x7F"_s;
    QTest::newRow("Japanese") << QByteArray("\x93\xFA\x96\x7B") << u"日本"_s;
    // A lead byte that a control byte cannot trail: its placeholder, then the control byte.
    QTest::newRow("lead byte before a control byte")
        << QByteArray("\x98\x0B") << QString(QChar(Cp932::placeholderBase + 0x98)) + uR"(\x0B)"_s;
    QTest::newRow("empty") << QByteArray() << QString();
}

void tst_MacroRules::echo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(macroEchoText(bytes), shown);
}

QTEST_GUILESS_MAIN(tst_MacroRules)
#include "tst_macrorules.moc"
