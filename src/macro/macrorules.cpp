/*
 * Turns macro text into the bytes it spells with a one-pass Parser, and formats fault messages,
 * monitor echo text and help for the notation. Parser walks the text once and hands each backslash
 * to escape(), each opening brace to word() and anything else to character(). Each step either
 * appends to one output buffer and advances the index, or records the first fault, which ends the
 * loop and leaves the result without bytes. Check words read back the bytes already in that buffer
 * from the last {begin} mark, so their values depend on where they stand in the text.
 */
#include "macro/macrorules.h"

#include "platform/cp932codec.h"
#include "platform/platformerror.h"

#include <QStringList>

#include <array>

namespace {

// The CRC-16/MODBUS table: the reflected polynomial 0xA001 applied to every byte value.
constexpr std::array<quint16, 256> crcTable = [] {
    std::array<quint16, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        // Each entry is the byte value shifted right eight times, xoring 0xA001 whenever a 1 bit
        // falls out, so crc16Modbus can process a whole byte with one lookup.
        quint16 crc = quint16(b);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        table[b] = crc;
    }
    return table;
}();

// Returns the digit's value, so 'b' gives 11, or -1 for anything that is not a hexadecimal digit;
// callers test for a negative result.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// Writes the high nibble first, so 0x3C appends "3C".
void appendHex(QByteArray &out, quint8 value)
{
    static const char digits[] = "0123456789ABCDEF";
    out.append(digits[value >> 4]);
    out.append(digits[value & 0x0F]);
}

// The text of `count` whole characters from `i`, as far as the text goes.
qsizetype spanOf(const QString &text, qsizetype i, int count)
{
    // Stops early at the end of the text, so near the end the span can be shorter than `count`
    // characters, but it never splits a character.
    qsizetype end = i;
    for (int k = 0; k < count && end < text.size(); ++k)
        end += Cp932::characterLength(text, end);
    return end - i;
}

// The code points of a character, "U+3042" (two for a character with a marker after it).
QString codePointText(const QString &character)
{
    QStringList points;
    // Each code point gets at least four upper-case hexadecimal digits; one beyond U+FFFF gets
    // more, as in U+1F600.
    for (const char32_t code : character.toUcs4())
        points.append(QStringLiteral("U+%1").arg(quint32(code), 4, 16, QChar(u'0')).toUpper());
    return points.join(u' ');
}

// Holds the read index, the output bytes, the {begin} mark and the first fault while one text is
// parsed; it keeps only a reference to the text, so it must not outlive it.
class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) {}

    // The loop stops at the first fault, so only one error is reported. The bytes are copied into
    // the result only when there is no fault.
    MacroParse run()
    {
        MacroParse result;
        while (m_i < m_text.size() && !m_error) {
            const QChar c = m_text.at(m_i);
            if (c == u'\\')
                escape();
            else if (c == u'{')
                word();
            else
                character();
        }
        if (m_error)
            result.error = m_error;
        else
            result.bytes = m_out;
        return result;
    }

private:
    // The column counts whole characters before the fault, plus one; for "a\q" the fault at index
    // 1 gets column 2.
    void fail(qsizetype position, qsizetype length, const QString &reason)
    {
        MacroError error;
        error.position = position;
        error.length = length;
        error.column = Cp932::characterCount(m_text.left(position)) + 1;
        error.reason = reason;
        m_error = error;
    }

    void escape()
    {
        // A backslash as the last character has nothing to escape, so it is reported alone, with
        // length 1.
        if (m_i + 1 >= m_text.size()) {
            fail(m_i, 1, QString::fromUtf8("\\ の後に文字がありません。文字の \\ は \\\\ と書きます。"));
            return;
        }
        const char16_t next = m_text.at(m_i + 1).unicode();
        switch (next) {
        case u'r': m_out.append('\r'); break;
        case u'n': m_out.append('\n'); break;
        case u't': m_out.append('\t'); break;
        case u'\\': m_out.append('\\'); break;
        case u'{': m_out.append('{'); break;
        case u'x': {
            // Each digit is read only if it lies inside the text, so "\x4" at the end fails
            // instead of reading past it. Exactly two digits are taken: "\x414" gives 0x41, and
            // '4' is parsed next.
            const int high = m_i + 2 < m_text.size() ? hexValue(m_text.at(m_i + 2)) : -1;
            const int low = m_i + 3 < m_text.size() ? hexValue(m_text.at(m_i + 3)) : -1;
            if (high < 0 || low < 0) {
                fail(m_i, spanOf(m_text, m_i, 4),
                     QString::fromUtf8("\\x の後には 16 進数 2 桁 (00 から FF) が必要です。"));
                return;
            }
            // For example, "\x4F" gives high 4 and low 15, which makes the byte 0x4F.
            m_out.append(char(high << 4 | low));
            m_i += 4;
            return;
        }
        default: {
            // The fault covers the backslash and the whole character after it, even a surrogate
            // pair, and the message quotes exactly that span.
            const qsizetype length = spanOf(m_text, m_i, 2);
            fail(m_i, length,
                 QString::fromUtf8("%1 は使用できません。使用できるのは \\r \\n \\t \\\\ \\{ \\xHH です。")
                     .arg(m_text.mid(m_i, length)));
            return;
        }
        }
        m_i += 2;
    }

    void word()
    {
        // The word runs to the first '}' after the brace, so "{}" gives an empty name, and a '{'
        // inside the word becomes part of the name; both are reported as unknown words.
        const qsizetype close = m_text.indexOf(u'}', m_i + 1);
        if (close < 0) {
            fail(m_i, 1, QString::fromUtf8("{ を閉じる } がありません。文字の { は \\{ と書きます。"));
            return;
        }
        const QString name = m_text.mid(m_i + 1, close - m_i - 1);
        // The view is taken before anything is appended, and each check value is computed before
        // the buffer grows, so the view is never read after a reallocation.
        const QByteArrayView covered = QByteArrayView(m_out).sliced(m_begin);
        if (name == u"begin") {
            // Only moves the start of the covered range; it appends nothing.
            m_begin = m_out.size();
        } else if (name == u"sum" || name == u"sumhex") {
            quint8 sum = 0;
            // The sum wraps modulo 256: 0x01, 0x02 and 0xFF give 0x02. With nothing covered it is
            // 0.
            for (const char b : covered)
                sum = quint8(sum + quint8(b));
            if (name == u"sum")
                m_out.append(char(sum));
            else
                appendHex(m_out, sum);
        } else if (name == u"xor" || name == u"xorhex") {
            quint8 value = 0;
            // For example, 0x01 and 0x02 give 0x03; a byte that appears twice cancels out.
            for (const char b : covered)
                value ^= quint8(b);
            if (name == u"xor")
                m_out.append(char(value));
            else
                appendHex(m_out, value);
        } else if (name == u"crc16") {
            // The low byte goes first, so a CRC of 0xCDC5 is sent as C5 CD.
            const quint16 crc = crc16Modbus(covered);
            m_out.append(char(crc & 0xFF));
            m_out.append(char(crc >> 8));
        } else {
            // The fault spans the whole word, braces included.
            fail(m_i, close - m_i + 1,
                 QString::fromUtf8("{%1} は使用できません。使用できるのは {begin} {sum} {sumhex} {xor} {xorhex} {crc16} です。")
                     .arg(Platform::shortened(name)));
            return;
        }
        m_i = close + 1;
    }

    // One character of plain text: its bytes, when they decode back to it.
    void character()
    {
        // A character is one or two UTF-16 units, as Cp932::characterLength decides, so a
        // surrogate pair is encoded and checked as one.
        const qsizetype length = Cp932::characterLength(m_text, m_i);
        const QString one = m_text.mid(m_i, length);
        const QByteArray bytes = Cp932::encode(one);
        // Encoding can quietly replace a character that has no code, so the bytes must decode back
        // to the same character before they are accepted.
        if (bytes.isEmpty() || Cp932::decode(bytes) != one) {
            QString reason = QString::fromUtf8("\"%1\" (%2) は CP932 で表せない文字です。").arg(one, codePointText(one));
            if (one == QString(QChar(0x00A5)))   // the yen key of a Japanese keyboard
                reason += QString::fromUtf8("\\r や \\xHH の \\ は半角の \\ (5C) で書きます。");
            fail(m_i, length, reason);
            return;
        }
        m_out.append(bytes);
        m_i += length;
    }

    const QString &m_text;
    qsizetype m_i = 0;
    QByteArray m_out;
    // Index in m_out where check values start covering; it stays 0 until a {begin} is read.
    qsizetype m_begin = 0;
    std::optional<MacroError> m_error;
};

} // namespace

quint16 crc16Modbus(QByteArrayView bytes)
{
    // The CRC starts at 0xFFFF, is not xored at the end, and each step looks up the low byte xored
    // with the input byte. The empty input gives 0xFFFF.
    quint16 crc = 0xFFFF;
    for (const char b : bytes)
        crc = quint16((crc >> 8) ^ crcTable[(crc ^ quint8(b)) & 0xFF]);
    return crc;
}

MacroParse parseMacro(const QString &text)
{
    // The Parser is a temporary, so its reference to `text` lives only as long as this call.
    return Parser(text).run();
}

QString macroErrorText(const MacroError &error)
{
    // The column line and the reason are joined by a single CR, with no CR at the end.
    return QString::fromUtf8("ﾏｸﾛの %1 文字目に誤りがあります。").arg(error.column) + QChar(u'\r') + error.reason;
}

QString macroEchoText(const QByteArray &bytes)
{
    const QString decoded = Cp932::decode(bytes);
    QString shown;
    shown.reserve(decoded.size());
    for (const QChar c : decoded) {
        const char16_t u = c.unicode();
        // DEL (0x7F) and characters from 0x20 up are shown as they are; only the other control
        // characters are escaped, so 0x02 shows as "\x02".
        if (u >= 0x20 || u == u'\r' || u == u'\n' || u == u'\t') {
            shown += c;
            continue;
        }
        QByteArray escaped("\\x");
        appendHex(escaped, quint8(u));
        shown += QLatin1StringView(escaped);
    }
    return shown;
}

QString macroNotationHelp()
{
    // The text must list the same escapes and words that escape() and word() accept.
    return QString::fromUtf8(
        "ﾏｸﾛの書き方\n"
        "文字はそのまま CP932 で送信します。\n"
        "\\r  CR (0D)　\\n  LF (0A)　\\t  TAB (09)\n"
        "\\\\  \\ (5C)　\\{  { (7B)　\\xHH  16 進数 HH のﾊﾞｲﾄ (\\x02 など)\n"
        "{begin}  ﾁｪｯｸ値の計算範囲の始め (何も送信しません)\n"
        "{sum}  先頭または {begin} からのﾊﾞｲﾄの合計 (下位 8 ﾋﾞｯﾄ、1 ﾊﾞｲﾄ)\n"
        "{sumhex}  その合計を 16 進数 2 文字 (大文字) で\n"
        "{xor}  先頭または {begin} からのﾊﾞｲﾄの排他的論理和 (BCC、1 ﾊﾞｲﾄ)\n"
        "{xorhex}  その値を 16 進数 2 文字 (大文字) で\n"
        "{crc16}  CRC-16/MODBUS (2 ﾊﾞｲﾄ、下位ﾊﾞｲﾄが先)\n"
        "例: \\x01\\x03\\x00\\x00\\x00\\x0A{crc16} → 01 03 00 00 00 0A C5 CD");
}
