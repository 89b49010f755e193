// The one decimal parser, under the rules of each of its readers: the settings file's number
// lines, the send-selection limit, the link's port number and handshake code, the serial
// port's baud rate and the settings dialog's handshake.
#include "core/commlink.h"
#include "core/settingstable.h"
#include "platform/decimal.h"
#include "platform/serialport.h"
#include "settings/commsettingsrules.h"
#include "transfer/sendrules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Platform::Decimal;
using Platform::DecimalRules;

namespace {

// Maps each row's reader name to the DecimalRules that reader uses, so one data table drives every
// rule set; every row must use a name listed here.
const DecimalRules &rulesNamed(const QString &name)
{
    static const QHash<QString, DecimalRules> rules{
        {u"settings line"_s, SettingWhole16Rules},
        {u"settings colour"_s, SettingColourRules},
        {u"send limit"_s, SndSelLimitRules},
        {u"port number"_s, PortNumberRules},
        {u"handshake code"_s, HandshakeCodeRules},
        {u"baud rate"_s, Platform::BaudRateRules},
        {u"handshake shown"_s, HandshakeShownRules},
    };
    return *rules.find(name);
}

} // namespace

class tst_Decimal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
};

// A failed parse is expected to leave value at zero, so each failing row gives 0.
void tst_Decimal::parse_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("problem");
    QTest::addColumn<qint64>("value");

    // The enum values are held as ints to fit the int column.
    const int none = Decimal::None;
    const int nan = Decimal::NotANumber;
    const int range = Decimal::OutOfRange;

    // Settings lines: spaces and tabs around, a sign, 16 bits.
    QTest::newRow("line: plain") << u"settings line"_s << u"9"_s << none << qint64(9);
    QTest::newRow("line: spaces and tabs") << u"settings line"_s << u" \t12\t "_s << none << qint64(12);
    QTest::newRow("line: signs") << u"settings line"_s << u"-7"_s << none << qint64(-7);
    QTest::newRow("line: plus") << u"settings line"_s << u"+7"_s << none << qint64(7);
    QTest::newRow("line: leading zeros") << u"settings line"_s << u"0009"_s << none << qint64(9);
    QTest::newRow("line: lowest") << u"settings line"_s << u"-32768"_s << none << qint64(-32768);
    QTest::newRow("line: highest") << u"settings line"_s << u"32767"_s << none << qint64(32767);
    // 16 bits run from -32768 to 32767; one past either end is OutOfRange, not clamped.
    QTest::newRow("line: one over") << u"settings line"_s << u"32768"_s << range << qint64(0);
    QTest::newRow("line: one under") << u"settings line"_s << u"-32769"_s << range << qint64(0);
    // Settings lines drop only spaces and tabs, so CR and U+3000 make the text NotANumber.
    QTest::newRow("line: CR is no blank") << u"settings line"_s << u"9\r"_s << nan << qint64(0);
    QTest::newRow("line: U+3000 is no blank") << u"settings line"_s << u"\u30009"_s << nan << qint64(0);
    QTest::newRow("line: empty") << u"settings line"_s << QString() << nan << qint64(0);
    QTest::newRow("line: blanks only") << u"settings line"_s << u" \t "_s << nan << qint64(0);
    QTest::newRow("line: lone sign") << u"settings line"_s << u"-"_s << nan << qint64(0);
    QTest::newRow("line: two signs") << u"settings line"_s << u"+-1"_s << nan << qint64(0);
    QTest::newRow("line: blank after sign") << u"settings line"_s << u"- 1"_s << nan << qint64(0);
    QTest::newRow("line: decimal point") << u"settings line"_s << u"9.5"_s << nan << qint64(0);
    QTest::newRow("line: hexadecimal") << u"settings line"_s << u"0x9"_s << nan << qint64(0);
    // Only ASCII digits count.
    QTest::newRow("line: full-width digit") << u"settings line"_s << u"９"_s << nan << qint64(0);
    QTest::newRow("colour: white") << u"settings colour"_s << u"16777215"_s << none << qint64(16777215);
    // Colour lines take the full signed 32-bit range, -2147483648 included.
    QTest::newRow("colour: 32 bits") << u"settings colour"_s << u"-2147483648"_s << none << qint64(-2147483648LL);
    QTest::newRow("colour: beyond 32 bits") << u"settings colour"_s << u"2147483648"_s << range << qint64(0);

    // The send-selection limit: every blank QString::trimmed drops, a sign, 32 bits.
    QTest::newRow("limit: plain") << u"send limit"_s << u"256"_s << none << qint64(256);
    // These rules drop every blank QString::trimmed drops, U+3000 and line breaks included.
    QTest::newRow("limit: U+3000 around") << u"send limit"_s << u"\u3000256\u3000"_s << none << qint64(256);
    QTest::newRow("limit: line breaks around") << u"send limit"_s << u"\r\n256\n"_s << none << qint64(256);
    QTest::newRow("limit: negative") << u"send limit"_s << u"-1"_s << none << qint64(-1);
    QTest::newRow("limit: 32 bits") << u"send limit"_s << u"2147483647"_s << none << qint64(2147483647);
    QTest::newRow("limit: beyond 32 bits") << u"send limit"_s << u"2147483648"_s << range << qint64(0);
    // Twenty digits give OutOfRange, but a trailing letter makes the whole text NotANumber, so a
    // bad character outranks overflow.
    QTest::newRow("limit: twenty digits") << u"send limit"_s << u"99999999999999999999"_s << range << qint64(0);
    QTest::newRow("limit: digits then a letter") << u"send limit"_s << u"99999999999999999999x"_s << nan
                                                 << qint64(0);
    QTest::newRow("limit: blank inside") << u"send limit"_s << u"2 56"_s << nan << qint64(0);
    QTest::newRow("limit: empty") << u"send limit"_s << u""_s << nan << qint64(0);

    // The link's port number and handshake code: the blanks QString::toInt skips, a sign.
    QTest::newRow("port: plain") << u"port number"_s << u"3"_s << none << qint64(3);
    // The ASCII blanks tab, vertical tab, space, form feed, CR and LF are skipped at both ends,
    // while U+3000 and the no-break space are not.
    QTest::newRow("port: ASCII blanks") << u"port number"_s << u"\t\v 3 \f\r\n"_s << none << qint64(3);
    QTest::newRow("port: U+3000 is no blank") << u"port number"_s << u"3\u3000"_s << nan << qint64(0);
    QTest::newRow("port: no-break space is no blank") << u"port number"_s << u"\u00a03"_s << nan << qint64(0);
    QTest::newRow("port: negative") << u"port number"_s << u"-1"_s << none << qint64(-1);
    // A leading space is skipped and 32768 is one past 16 bits.
    QTest::newRow("port: beyond 16 bits") << u"port number"_s << u" 32768"_s << range << qint64(0);
    QTest::newRow("port: not a number") << u"port number"_s << u"COM1"_s << nan << qint64(0);
    QTest::newRow("port: Arabic-Indic digit") << u"port number"_s << u"\u0663"_s << nan << qint64(0);
    QTest::newRow("handshake: plain") << u"handshake code"_s << u"2"_s << none << qint64(2);
    // The handshake code allows 40000, past 16 bits, and fails only beyond 32 bits.
    QTest::newRow("handshake: beyond 16 bits") << u"handshake code"_s << u"40000"_s << none << qint64(40000);
    QTest::newRow("handshake: beyond 32 bits") << u"handshake code"_s << u"-2147483649"_s << range << qint64(0);
    QTest::newRow("handshake: empty") << u"handshake code"_s << u""_s << nan << qint64(0);

    // The serial port's baud rate: digits only.
    QTest::newRow("baud: plain") << u"baud rate"_s << u"9600"_s << none << qint64(9600);
    QTest::newRow("baud: zero") << u"baud rate"_s << u"0"_s << none << qint64(0);
    // A leading blank, a plus or a minus each make the baud rate NotANumber.
    QTest::newRow("baud: no blanks") << u"baud rate"_s << u" 9600"_s << nan << qint64(0);
    QTest::newRow("baud: no sign") << u"baud rate"_s << u"+9600"_s << nan << qint64(0);
    QTest::newRow("baud: no minus") << u"baud rate"_s << u"-9600"_s << nan << qint64(0);
    // 4294967296 is one past the largest unsigned 32-bit value.
    QTest::newRow("baud: beyond 32 bits") << u"baud rate"_s << u"4294967296"_s << range << qint64(0);
    QTest::newRow("baud: empty") << u"baud rate"_s << u""_s << nan << qint64(0);

    // The handshake the settings dialog can show: every blank, a sign, 0 to 3.
    QTest::newRow("shown: plain") << u"handshake shown"_s << u"3"_s << none << qint64(3);
    QTest::newRow("shown: U+3000 around") << u"handshake shown"_s << u"\u30001"_s << none << qint64(1);
    QTest::newRow("shown: plus") << u"handshake shown"_s << u"+2"_s << none << qint64(2);
    // -0 is read as 0; the range check from 0 to 3 makes 4 and -1 OutOfRange, while a letter is
    // NotANumber.
    QTest::newRow("shown: minus zero") << u"handshake shown"_s << u"-0"_s << none << qint64(0);
    QTest::newRow("shown: four") << u"handshake shown"_s << u"4"_s << range << qint64(0);
    QTest::newRow("shown: negative") << u"handshake shown"_s << u"-1"_s << range << qint64(0);
    QTest::newRow("shown: a letter") << u"handshake shown"_s << u"N"_s << nan << qint64(0);
}

void tst_Decimal::parse()
{
    QFETCH(QString, rules);
    QFETCH(QString, text);
    QFETCH(int, problem);
    QFETCH(qint64, value);

    const Decimal number = Platform::parseDecimal(text, rulesNamed(rules));
    QCOMPARE(int(number.problem), problem);
    QCOMPARE(number.value, value);
    // ok() must be true exactly when the problem is None.
    QCOMPARE(number.ok(), problem == Decimal::None);
}

QTEST_GUILESS_MAIN(tst_Decimal)
#include "tst_decimal.moc"
