// The display pipeline of received text: the control-sequence filter, the received line ends,
// the times at the start of lines, and the pipeline that runs them. Received bytes go through
// the port's stateful CP932 decoder first, as on the line, and are cut between reads at every
// byte.
#include "core/receivedisplay.h"

#include "core/terminal.h"
#include "platform/cp932codec.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// Registers RxLineEnd with Qt's meta-type system, which QTest::addColumn<RxLineEnd> and
// QFETCH(RxLineEnd, …) need in order to store the mode in a data row.
Q_DECLARE_METATYPE(RxLineEnd)

namespace {

// One-character controls as strings, used to build the expected texts and, in show(), to make them
// visible in failure messages.
const QString ESC = u"\x1b"_s;
const QString BEL = u"\x07"_s;
const QString SUB = u"\x1a"_s;

// Encodes text the way it travels on the line, so data rows can write Japanese and still feed the
// decoder real CP932 bytes.
QByteArray sj(const QString &text)
{
    return Cp932::encode(text);
}

// The reads the port hands over when `bytes` arrive cut at `cuts` (byte positions, ascending):
// each piece through the port's decoder, which holds a lead byte for the next read.
QStringList reads(const QByteArray &bytes, const QList<qsizetype> &cuts)
{
    // One decoder serves all the pieces, so a lead byte at the end of one piece pairs with the
    // trail byte at the start of the next, as it would on the port.
    Cp932Decoder decoder;
    QStringList out;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        // A cut equal to the previous one gives an empty read, so repeated or leading cuts also
        // check that empty reads change nothing.
        out << decoder.decode(bytes.mid(from, cut - from));
        from = cut;
    }
    const QString last = decoder.decode(bytes.mid(from));
    // Whatever flush returns for a lead byte left at the very end is joined to the last read, not
    // given as a read of its own, so the number of reads is always the number of cuts plus one.
    out << last + decoder.flush();
    return out;
}

// Every way of cutting `bytes` into two reads, and one read a byte.
QList<QStringList> everySplit(const QByteArray &bytes)
{
    QList<QStringList> out;
    // Cuts at 0 and at size() are included, so each split with an empty first or last read is
    // tried; 3 bytes give 4 two-read splits.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut)
        out << reads(bytes, {cut});
    // The one-read-per-byte split cuts between every pair of neighbouring bytes; empty input gets
    // no cuts here and becomes a single empty read.
    QList<qsizetype> each;
    for (qsizetype cut = 1; cut < bytes.size(); ++cut)
        each << cut;
    out << reads(bytes, each);
    return out;
}

QString show(const QStringList &parts)
{
    // " | " marks where the reads were cut, and ESC, CR, LF and BEL become bracketed names so a
    // failure message stays on one readable line; other controls such as SUB pass through as they
    // are.
    QString out = parts.join(u" | "_s);
    out.replace(ESC, u"<ESC>"_s).replace(u"\r"_s, u"<CR>"_s).replace(u"\n"_s, u"<LF>"_s).replace(BEL, u"<BEL>"_s);
    return out;
}

// The time of step i of a table's steps, and its stamp as the monitor shows it.
QTime timeOf(int i)
{
    // Seconds i and milliseconds i*111, so for i from 1 to 9 every digit of the stamp is i;
    // timeOf(3) is 10:00:03.333.
    return QTime(10, 0, i, i * 111);
}

QString st(int i)
{
    // The stamp that timeOf(i) gives, with its trailing space; st(2) is "[10:00:02.222] ". It
    // matches only for a single-digit i, and the tables stay within that range.
    return u"[10:00:0%1.%1%1%1] "_s.arg(i);
}

} // namespace

// Each slot with a _data partner runs once for each row its table adds; the rows give the input
// and the text expected.
class tst_ReceiveDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void filter_data();
    void filter();
    void lineEnds_data();
    void lineEnds();
    void defaultsAreTodaysTranslation_data();
    void defaultsAreTodaysTranslation();
    void display_data();
    void display();
    void splitsChangeNothing_data();
    void splitsChangeNothing();
    void timestampText_data();
    void timestampText();
};

void tst_ReceiveDisplay::filter_data()
{
    // Raw bytes, not text: the test decodes them itself, split in every way everySplit gives,
    // before the filter sees them.
    QTest::addColumn<QByteArray>("line");    // bytes as they arrive
    QTest::addColumn<QString>("shown");      // what the filter lets through, all reads together
    QTest::addColumn<QString>("held");       // what it still holds at the end (flush)

    const QByteArray esc("\x1b");
    const QByteArray x300(300, 'x');

    // The kinds of sequence.
    QTest::newRow("CSI colours") << esc + "[31mred" + esc + "[0m" << u"red"_s << u""_s;
    QTest::newRow("CSI with private parameters") << "a" + esc + "[?25lb" << u"ab"_s << u""_s;
    QTest::newRow("CSI with an intermediate") << "a" + esc + "[2 qb" << u"ab"_s << u""_s;
    QTest::newRow("CSI ending in @ and ~") << "a" + esc + "[4@b" + esc + "[2~c" << u"abc"_s << u""_s;
    QTest::newRow("CSI clearing the screen") << esc + "[H" + esc + "[2J$ " << u"$ "_s << u""_s;
    QTest::newRow("OSC ended by BEL") << esc + "]0;user@host: ~\atext" << u"text"_s << u""_s;
    QTest::newRow("OSC ended by ST") << esc + "]2;title" + esc + "\\text" << u"text"_s << u""_s;
    QTest::newRow("OSC with a Japanese title") << esc + "]0;" + sj(u"通信ﾃｽﾄ"_s) + "\aok" << u"ok"_s << u""_s;
    QTest::newRow("DCS") << esc + "Pq#0;2;0;0;0#0~~" + esc + "\\x" << u"x"_s << u""_s;
    QTest::newRow("SOS") << "a" + esc + "Xsos" + esc + "\\b" << u"ab"_s << u""_s;
    QTest::newRow("PM ended by BEL") << "a" + esc + "^pm\ab" << u"ab"_s << u""_s;
    QTest::newRow("APC") << "a" + esc + "_apc" + esc + "\\b" << u"ab"_s << u""_s;
    QTest::newRow("character set ESC ( B") << esc + "(Bx" + esc + ")0y" << u"xy"_s << u""_s;
    QTest::newRow("save and restore the cursor") << esc + "7a" + esc + "8" << u"a"_s << u""_s;
    QTest::newRow("keypad modes and reset") << esc + "=a" + esc + ">" + esc + "c" << u"a"_s << u""_s;
    QTest::newRow("two intermediates") << "a" + esc + "#8b" + esc + "$(Bc" << u"abc"_s << u""_s;
    // A BEL outside any sequence is dropped as well.
    QTest::newRow("a lone BEL") << QByteArray("a\ab\a") << u"ab"_s << u""_s;
    // An ST with no string open is removed like any other two-byte escape.
    QTest::newRow("a stray ST") << "a" + esc + "\\b" << u"ab"_s << u""_s;

    // CP932 around and inside.
    QTest::newRow("double-byte characters next to ESC")
        << sj(u"日"_s) + esc + "[1m" + sj(u"本語"_s) + esc + "[0m" + sj(u"ｶﾅ"_s) << u"日本語ｶﾅ"_s << u""_s;
    // The bytes are decoded before filtering, so 0x9B or 0x9D followed by a trail byte is a
    // double-byte character, never an 8-bit CSI or OSC, and the "31m" after it stays visible.
    QTest::newRow("0x9B is a lead byte, not CSI")
        << QByteArray("\x9b\x5b" "31m") << Cp932::decode("\x9b\x5b") + u"31m"_s << u""_s;
    QTest::newRow("0x9D is a lead byte, not OSC")
        << QByteArray("\x9d\x5d" "0;x\a") << Cp932::decode("\x9d\x5d") + u"0;x"_s << u""_s;
    QTest::newRow("0x9B lead byte after a sequence")
        << esc + "[0m" + QByteArray("\x9b\x40") << Cp932::decode("\x9b\x40") << u""_s;
    // ESC followed by a double-byte character starts no sequence, so ESC, the character and the
    // "[1m" all show.
    QTest::newRow("ESC then a double-byte character is no sequence")
        << esc + sj(u"ゼ"_s) + "[1m" << ESC + u"ゼ[1m"_s << u""_s;
    // Placeholders that the decoder makes for bytes it cannot map are swallowed along with the
    // string that holds them.
    QTest::newRow("placeholders inside a string")
        << esc + "]0;\x80\xff" + "\ax" << u"x"_s << u""_s;

    // Malformed: shown as they came, and what broke them taken afresh.
    QTest::newRow("CR LF inside a CSI")
        << "a" + esc + "[3\r\n1m" << u"a"_s + ESC + u"[3\r\n1m"_s << u""_s;
    QTest::newRow("ESC CR") << esc + "\rb" << ESC + u"\rb"_s << u""_s;
    QTest::newRow("ESC LF") << esc + "\n" << ESC + u"\n"_s << u""_s;
    QTest::newRow("SUB inside a CSI") << esc + "[1\x1a" << ESC + u"[1"_s + SUB << u""_s;
    QTest::newRow("NUL after ESC") << esc + QByteArray(1, '\0') + "a" << ESC + QChar(0) + u"a"_s << u""_s;
    QTest::newRow("DEL inside a CSI") << esc + "[\x7f" + "m" << ESC + u"[\x7fm"_s << u""_s;
    // An ESC inside a CSI shows the broken ESC[31 as text, then starts a new, complete CSI that is
    // hidden, leaving ESC[31x.
    QTest::newRow("a CSI cut by a new one") << esc + "[31" + esc + "[0mx" << ESC + u"[31x"_s << u""_s;
    // The first ESC is shown; the second starts the CSI that gets hidden.
    QTest::newRow("ESC ESC") << esc + esc + "[0mx" << ESC + u"x"_s << u""_s;
    // The BEL breaks the CSI and is then dropped in the usual way for a lone BEL, so only ESC[1
    // and x remain.
    QTest::newRow("BEL inside a CSI") << esc + "[1\ax" << ESC + u"[1x"_s << u""_s;
    QTest::newRow("CR LF inside an OSC") << esc + "]0;title\r\nx" << ESC + u"]0;title\r\nx"_s << u""_s;
    QTest::newRow("ESC without \\ inside an OSC")
        << esc + "]0;ti" + esc + "[1mtle" << ESC + u"]0;title"_s << u""_s;
    QTest::newRow("kanji inside a CSI") << esc + "[1" + sj(u"日"_s) + "m" << ESC + u"[1日m"_s << u""_s;

    // Never ending: given up at 256 bytes and shown as they came.
    QTest::newRow("a CSI of 256 bytes is hidden")
        << esc + "[" + QByteArray(253, '1') + "m" + "x" << u"x"_s << u""_s;
    // One more digit makes 257 bytes; the filter gives up and shows all of it.
    QTest::newRow("a CSI of 257 bytes is shown")
        << esc + "[" + QByteArray(254, '1') + "m" << ESC + u"["_s + QString(254, u'1') + u"m"_s << u""_s;
    // The 300 x's go past the limit before the BEL, so the start is shown as it came and the BEL
    // that arrives later is dropped as a lone BEL.
    QTest::newRow("an OSC without end")
        << esc + "]0;" + x300 + "\a" << ESC + u"]0;"_s + QString(300, u'x') << u""_s;
    // The limit counts bytes on the line, not characters: 4 bytes of ESC ] 0 ;, 250 bytes of kanji
    // and the BEL make 255.
    QTest::newRow("an OSC of 255 bytes with kanji is hidden")
        << esc + "]0;" + sj(QString(125, u'漢')) + "\ax" << u"x"_s << u""_s;
    // With 126 kanji the string reaches 256 bytes before its BEL, so it is given up and shown, and
    // the late BEL is dropped.
    QTest::newRow("an OSC reaching 256 bytes with kanji is shown")
        << esc + "]0;" + sj(QString(126, u'漢')) + "\ax" << ESC + u"]0;"_s + QString(126, u'漢') + u"x"_s << u""_s;
    // The limit also holds for an escape that only gathers intermediates.
    QTest::newRow("intermediates without end")
        << esc + QByteArray(300, ' ') + "x" << ESC + QString(300, u' ') + u"x"_s << u""_s;

    // Unfinished when the reads end: held.
    QTest::newRow("ESC at the end") << QByteArray("abc\x1b") << u"abc"_s << ESC;
    QTest::newRow("an OSC not yet ended") << esc + "]0;abc" << u""_s << ESC + u"]0;abc"_s;
    // An ESC at the end of an OSC may still be the start of ST, so it is held along with the
    // string.
    QTest::newRow("an ST not yet ended") << "a" + esc + "]0;abc" + esc << u"a"_s << ESC + u"]0;abc"_s + ESC;
}

void tst_ReceiveDisplay::filter()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);
    QFETCH(QString, held);
    for (const QStringList &parts : everySplit(line)) {
        // A fresh filter for each split, so no state leaks from one split into the next.
        ControlSequenceFilter filter;
        QString got;
        for (const QString &part : parts)
            filter.take(part, got);
        // Checks that holding() is true exactly when something is held, as well as what was shown;
        // the message gives the split and the result.
        QVERIFY2(got == shown && filter.holding() == !held.isEmpty(), qPrintable(show(parts) + u" gave "_s + show({got})));
        QCOMPARE(filter.flush(), held);
        // flush() must empty the filter, even when it had nothing to give back.
        QVERIFY(!filter.holding());
    }
}

void tst_ReceiveDisplay::lineEnds_data()
{
    QTest::addColumn<RxLineEnd>("mode");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("shown");

    struct Case
    {
        const char *name;
        QByteArray line;
        // The expected text in each of the three modes: CR alone breaks, LF alone breaks, or
        // either breaks.
        QString cr, lf, both;
    };
    const QByteArray kanji = sj(u"日本"_s);
    // CR LF is one break in every mode, and only a CR followed by an LF pairs, so LF CR is two
    // breaks in both mode. SUB shows [EOF] and a break, and a SUB between CR and LF stops them
    // from pairing.
    const Case cases[] = {
        {"CR LF", "abc\r\ndef", u"abc\r\ndef"_s, u"abc\r\ndef"_s, u"abc\r\ndef"_s},
        {"lone LF", "abc\ndef", u"abcdef"_s, u"abc\r\ndef"_s, u"abc\r\ndef"_s},
        {"lone CR", "abc\rdef", u"abc\r\ndef"_s, u"abcdef"_s, u"abc\r\ndef"_s},
        {"LF CR", "a\n\rb", u"a\r\nb"_s, u"a\r\nb"_s, u"a\r\n\r\nb"_s},
        {"CR CR LF", "a\r\r\nb", u"a\r\n\r\nb"_s, u"a\r\nb"_s, u"a\r\n\r\nb"_s},
        {"CR LF LF", "a\r\n\nb", u"a\r\nb"_s, u"a\r\n\r\nb"_s, u"a\r\n\r\nb"_s},
        {"LF LF", "\n\n", u""_s, u"\r\n\r\n"_s, u"\r\n\r\n"_s},
        {"SUB", "end\x1amore", u"end[EOF]\r\nmore"_s, u"end[EOF]\r\nmore"_s, u"end[EOF]\r\nmore"_s},
        {"SUB between CR and LF", "\r\x1a\n", u"\r\n[EOF]\r\n"_s, u"[EOF]\r\n\r\n"_s, u"\r\n[EOF]\r\n\r\n"_s},
        {"double-byte characters next to CR LF", kanji + "\r\n" + kanji, u"日本\r\n日本"_s, u"日本\r\n日本"_s, u"日本\r\n日本"_s},
        {"double-byte characters next to LF", kanji + "\n" + kanji + "\n", u"日本日本"_s, u"日本\r\n日本\r\n"_s, u"日本\r\n日本\r\n"_s},
        {"half-width katakana next to CR", sj(u"ｶﾅ\rｶﾅ"_s), u"ｶﾅ\r\nｶﾅ"_s, u"ｶﾅｶﾅ"_s, u"ｶﾅ\r\nｶﾅ"_s},
        {"a stray lead byte before CR", "\x82\r\n", QString(QChar(0xF782)) + u"\r\n"_s, QString(QChar(0xF782)) + u"\r\n"_s,
         QString(QChar(0xF782)) + u"\r\n"_s},
    };
    // Each case becomes three rows, one per mode, named with the mode's suffix.
    for (const Case &c : cases) {
        QTest::addRow("%s, CR", c.name) << RxLineEnd::Cr << c.line << c.cr;
        QTest::addRow("%s, LF", c.name) << RxLineEnd::Lf << c.line << c.lf;
        QTest::addRow("%s, both", c.name) << RxLineEnd::Both << c.line << c.both;
    }
}

void tst_ReceiveDisplay::lineEnds()
{
    QFETCH(RxLineEnd, mode);
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);
    // The whole text is translated in one call first; then a LineEndRule is fed every split and
    // must give the same text, so a CR at the end of one read still pairs with an LF at the start
    // of the next.
    QCOMPARE(translateLineEnds(Cp932::decode(line), mode), shown);
    for (const QStringList &parts : everySplit(line)) {
        LineEndRule rule(mode);
        QString got;
        for (const QString &part : parts)
            rule.take(part, got);
        QVERIFY2(got == shown, qPrintable(show(parts) + u" gave "_s + show({got})));
    }
}

void tst_ReceiveDisplay::defaultsAreTodaysTranslation_data()
{
    // The bytes each random case draws from.
    QTest::addColumn<QByteArray>("alphabet");
    // An empty alphabet means any byte value, which the loop below draws with bounded(256).
    QTest::newRow("any byte") << QByteArray();
    QTest::newRow("line ends, SUB and text") << QByteArray("\r\n\x1a" "ab \x82\xa0\xb6");
    QTest::newRow("sequences and controls") << QByteArray("\x1b[]\\\a\r\n\x1a" "0;m\x9b\x9d\x40");
}

void tst_ReceiveDisplay::defaultsAreTodaysTranslation()
{
    // With every option off the pipeline shows exactly what the plain translation shows, read
    // by read, whatever arrives and however it is cut.
    QFETCH(QByteArray, alphabet);
    // A fixed seed, so every run checks the same 300 cases and a failure can be repeated.
    QRandomGenerator random(18);
    for (int round = 0; round < 300; ++round) {
        // Between 1 and 399 bytes.
        QByteArray line(random.bounded(1, 400), '\0');
        for (char &b : line)
            b = alphabet.isEmpty() ? char(random.bounded(256)) : alphabet[random.bounded(alphabet.size())];
        QList<qsizetype> cuts;
        // Up to four cuts, which may repeat or fall at either end; they are sorted because reads()
        // needs them ascending.
        for (int k = random.bounded(5); k > 0; --k)
            cuts << random.bounded(line.size() + 1);
        std::sort(cuts.begin(), cuts.end());
        ReceiveDisplay display;
        QString all, allReceived;
        for (const QString &part : reads(line, cuts)) {
            const QString shown = display.take(part, QTime(12, 0));
            // Each read is checked against the plain translation of that read alone, so the
            // default pipeline must produce nothing early and hold nothing back between reads.
            QCOMPARE(shown, p_RcvTranslate(part));
            all += shown;
            allReceived += part;
        }
        // The reads joined must also match one translation of all the received text.
        QCOMPARE(all, p_RcvTranslate(allReceived));
    }
}

void tst_ReceiveDisplay::display_data()
{
    // Steps, the i-th at timeOf(i) (from 1): "<text" received, ">text" a chat line echoed,
    // "!" flush, "*" reset, "#words" the options from then on ("hide", "times", "cr", "lf",
    // "both"; none given: all off).
    QTest::addColumn<QStringList>("steps");
    // Every step's output is joined in step order and compared once at the end.
    QTest::addColumn<QString>("shown");   // all the steps' texts together

    const QString x100(100, u'x');
    const QString x200(200, u'x');

    // The stamp carries the time of the read in which the line's first character arrived: "abc"
    // began at step 2, and "de" at step 3.
    QTest::newRow("a line split across reads has the time of its first read")
        << QStringList{u"#times"_s, u"<ab"_s, u"<c\r\nd"_s, u"<e\r\n"_s} << st(2) + u"abc\r\n"_s + st(3) + u"de\r\n"_s;
    // A break that ends a read does not stamp the next line yet; the stamp waits for the first
    // text and takes that read's time.
    QTest::newRow("a read ending in a line break: the next read begins the next line")
        << QStringList{u"#times"_s, u"<a\r"_s, u"<b"_s} << st(2) + u"a\r\n"_s + st(3) + u"b"_s;
    QTest::newRow("empty lines are stamped") << QStringList{u"#times"_s, u"<\r\n\r"_s} << st(2) + u"\r\n"_s + st(2) + u"\r\n"_s;
    QTest::newRow("[EOF] at the start of a line begins it")
        << QStringList{u"#times"_s, u"<x\r"_s + SUB} << st(2) + u"x\r\n"_s + st(2) + u"[EOF]\r\n"_s;
    QTest::newRow("[EOF] inside a line")
        << QStringList{u"#times"_s, u"<ab"_s + SUB + u"c"_s} << st(2) + u"ab[EOF]\r\n"_s + st(2) + u"c"_s;
    QTest::newRow("CR: lone LFs begin no line") << QStringList{u"#times"_s, u"<a\nb\n"_s} << st(2) + u"ab"_s;
    QTest::newRow("LF: the lines of a device that ends them with LF")
        << QStringList{u"#times lf"_s, u"<a\nb\n"_s, u"<c\r\n"_s} << st(2) + u"a\r\n"_s + st(2) + u"b\r\n"_s + st(3) + u"c\r\n"_s;
    QTest::newRow("both: CR LF split between reads is one break")
        << QStringList{u"#times both"_s, u"<a\r"_s, u"<\nb"_s} << st(2) + u"a\r\n"_s + st(3) + u"b"_s;
    // A read made only of a hidden sequence starts no line, so the first stamp carries step 3's
    // time.
    QTest::newRow("hidden sequences begin no line")
        << QStringList{u"#hide times"_s, u"<"_s + ESC + u"[0m"_s, u"<ab\r\n"_s} << st(3) + u"ab\r\n"_s;
    // An empty line is stamped when its break arrives, at that read's time.
    QTest::newRow("a line of hidden sequences only is stamped at its break")
        << QStringList{u"#hide times"_s, u"<"_s + ESC + u"[2K"_s, u"<\r\n"_s} << st(3) + u"\r\n"_s;
    // The held ESC[3 began the line at step 2; when the CR breaks it, it comes out with step 2's
    // stamp.
    QTest::newRow("a malformed sequence begun in an earlier read has that read's time")
        << QStringList{u"#hide times"_s, u"<"_s + ESC + u"[3"_s, u"<\r\n"_s} << st(2) + ESC + u"[3\r\n"_s;
    // The string is 104 bytes after step 2 and goes past 256 at step 3, so it is shown then, still
    // stamped with step 2's time.
    QTest::newRow("a sequence given up has the time of its first read")
        << QStringList{u"#hide times"_s, u"<"_s + ESC + u"]0;"_s + x100, u"<"_s + x200}
        << st(2) + ESC + u"]0;"_s + x100 + x200;
    QTest::newRow("a sequence split between reads is hidden")
        << QStringList{u"#hide"_s, u"<a"_s + ESC + u"[3"_s, u"<1mb"_s} << u"ab"_s;
    QTest::newRow("hidden sequences and line ends together")
        << QStringList{u"#hide both"_s, u"<a\r"_s + ESC + u"[K"_s, u"<\nb"_s + BEL} << u"a\r\nb"_s;

    QTest::newRow("an echo at the start of a line is stamped")
        << QStringList{u"#times"_s, u">AT\r\n"_s} << st(2) + u"AT\r\n"_s;
    // With times on, an echo closes an open received line with CR LF before its own stamp, so each
    // line keeps its own time.
    QTest::newRow("an echo ends an open received line first")
        << QStringList{u"#times"_s, u"<abc"_s, u">AT\r\n"_s, u"<def\r\n"_s}
        << st(2) + u"abc\r\n"_s + st(3) + u"AT\r\n"_s + st(4) + u"def\r\n"_s;
    QTest::newRow("without times an echo goes where the text ends")
        << QStringList{u"<abc"_s, u">AT\r\n"_s, u"<def"_s} << u"abcAT\r\ndef"_s;
    // In both mode, an echo between a CR and its LF leaves the pair whole: the LF in step 4 adds
    // no second break.
    QTest::newRow("an echo keeps a CR waiting for its LF")
        << QStringList{u"#times both"_s, u"<a\r"_s, u">X\r\n"_s, u"<\nb"_s} << st(2) + u"a\r\n"_s + st(3) + u"X\r\n"_s + st(4) + u"b"_s;
    QTest::newRow("an echo leaves a held sequence held")
        << QStringList{u"#hide"_s, u"<a"_s + ESC + u"[3"_s, u">X\r\n"_s, u"<1mb"_s} << u"aX\r\nb"_s;
    // Echoed text skips the filter, so its escape stays visible.
    QTest::newRow("an echo is never filtered")
        << QStringList{u"#hide"_s, u">"_s + ESC + u"[0m\r\n"_s} << ESC + u"[0m\r\n"_s;

    // Turning times on partway through a line does not stamp the rest of that line; the next line
    // is the first one stamped.
    QTest::newRow("times turned on in a line: the next line is the first stamped")
        << QStringList{u"<ab"_s, u"#times"_s, u"<c\r\nd"_s} << u"abc\r\n"_s + st(3) + u"d"_s;
    QTest::newRow("times turned on after an echo")
        << QStringList{u"<a"_s, u">X\r\n"_s, u"#times"_s, u"<b"_s} << u"aX\r\n"_s + st(4) + u"b"_s;
    QTest::newRow("times turned off") << QStringList{u"#times"_s, u"<a\r\n"_s, u"#"_s, u"<b\r\n"_s} << st(2) + u"a\r\nb\r\n"_s;
    // Turning hiding off while a sequence is held puts that sequence, as it came, in front of the
    // next read's text.
    QTest::newRow("hiding turned off while a sequence is held: it comes first")
        << QStringList{u"#hide"_s, u"<x"_s + ESC + u"[3"_s, u"#"_s, u"<1m\r\n"_s} << u"x"_s + ESC + u"[31m\r\n"_s;
    QTest::newRow("the same with times: the held text keeps its time")
        << QStringList{u"#hide times"_s, u"<"_s + ESC + u"[3"_s, u"#times"_s, u"<1m\r\n"_s} << st(2) + ESC + u"[31m\r\n"_s;
    // Hiding that comes back on does not take back the held text: it has already been let go, and
    // "1m" finishes it as plain text.
    QTest::newRow("hiding off and on again while held: shown as it came")
        << QStringList{u"#hide"_s, u"<"_s + ESC + u"[3"_s, u"#"_s, u"#hide"_s, u"<1m"_s} << ESC + u"[31m"_s;
    QTest::newRow("flush shows a held sequence as it came")
        << QStringList{u"#hide"_s, u"<a"_s + ESC + u"]0;ti"_s, u"!"_s} << u"a"_s + ESC + u"]0;ti"_s;
    QTest::newRow("flush with times: the held text's own time")
        << QStringList{u"#hide times"_s, u"<a\r\n"_s + ESC + u"]0;ti"_s, u"!"_s} << st(2) + u"a\r\n"_s + st(2) + ESC + u"]0;ti"_s;
    QTest::newRow("flush with nothing held") << QStringList{u"#hide"_s, u"<a"_s, u"!"_s} << u"a"_s;
    // reset drops the held ESC[3 unshown and starts a new line, so "1m" is plain text stamped with
    // step 4's time.
    QTest::newRow("reset forgets the held sequence and starts a line")
        << QStringList{u"#hide times"_s, u"<ab"_s + ESC + u"[3"_s, u"*"_s, u"<1m\r\n"_s} << st(2) + u"ab"_s + st(4) + u"1m\r\n"_s;
    // These four rows switch the line-end mode between a CR and an LF; each gives a single break,
    // whichever mode handled the CR.
    QTest::newRow("CR, then both: the LF after the CR belongs to it")
        << QStringList{u"<a\r"_s, u"#both"_s, u"<\nb"_s} << u"a\r\nb"_s;
    QTest::newRow("LF, then both: a dropped CR takes no LF")
        << QStringList{u"#lf"_s, u"<a\r"_s, u"#both"_s, u"<\nb"_s} << u"a\r\nb"_s;
    QTest::newRow("both, then LF: the LF after a CR's break belongs to it")
        << QStringList{u"#both"_s, u"<a\r"_s, u"#lf"_s, u"<\nb"_s} << u"a\r\nb"_s;
    QTest::newRow("both, then CR") << QStringList{u"#both"_s, u"<a\r"_s, u"#"_s, u"<\nb"_s} << u"a\r\nb"_s;
}

void tst_ReceiveDisplay::display()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    ReceiveDisplay display;
    QString got;
    for (int i = 0; i < steps.size(); ++i) {
        const QString &step = steps.at(i);
        const QString text = step.mid(1);
        // Steps count from 1, the numbering the stamps use in the tables.
        const QTime time = timeOf(i + 1);
        switch (step.at(0).unicode()) {
        case u'<':
            got += display.take(text, time);
            break;
        case u'>':
            got += display.echo(text, time);
            break;
        case u'!':
            got += display.flush(time);
            break;
        case u'*':
            display.reset();
            break;
        case u'#': {
            const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
            ReceiveDisplay::Options options;
            options.hideControl = words.contains(u"hide"_s);
            options.timestamps = words.contains(u"times"_s);
            // When both "lf" and "both" are given, lf wins; no word means Cr.
            options.lineEnd = words.contains(u"lf"_s) ? RxLineEnd::Lf : words.contains(u"both"_s) ? RxLineEnd::Both : RxLineEnd::Cr;
            display.setOptions(options);
            // The options must come back from options() exactly as they were set.
            QCOMPARE(display.options(), options);
            break;
        }
        default:
            QFAIL("unknown step");
        }
    }
    // Compared through show() so that a failure prints the controls by name.
    QCOMPARE(show({got}), show({shown}));
}

void tst_ReceiveDisplay::splitsChangeNothing_data()
{
    QTest::addColumn<bool>("hide");
    QTest::addColumn<RxLineEnd>("lineEnd");
    QTest::addColumn<bool>("times");
    // Twelve rows, one for every mix of hiding, line-end mode and times.
    for (bool hide : {false, true}) {
        for (RxLineEnd lineEnd : {RxLineEnd::Cr, RxLineEnd::Lf, RxLineEnd::Both}) {
            for (bool times : {false, true}) {
                const char *names[] = {"CR", "LF", "both"};
                // Indexing names with int(lineEnd) relies on Cr, Lf and Both having the values 0,
                // 1 and 2, in that order.
                QTest::addRow("%s, %s, %s", hide ? "hidden" : "shown", names[int(lineEnd)], times ? "times" : "no times")
                    << hide << lineEnd << times;
            }
        }
    }
}

void tst_ReceiveDisplay::splitsChangeNothing()
{
    // Reads with one time: however the bytes are cut, the monitor gets the same text.
    QFETCH(bool, hide);
    QFETCH(RxLineEnd, lineEnd);
    QFETCH(bool, times);
    // Packs every feature into one stream: a CSI around kanji, an OSC with a CP932 title, a 0x9B
    // lead byte, a CSI broken by CR, lone LFs, SUB, a character-set escape, CR CR LF, a lone BEL,
    // and a final ESC that stays held until flush.
    const QByteArray line = "\x1b[1;32m" + sj(u"緑の行"_s) + "\x1b[0m\r\n\x1b]0;" + sj(u"題"_s) + "\a\x9b\x5b" "1m\r"
                          + "\x1b[3\r\nab\n\n\x1a\x1b(B" + sj(u"ｶﾅ"_s) + "\r\r\n\x07\x1b";
    // The braces fill Options in the member order this list depends on: hiding, then line end,
    // then times.
    const ReceiveDisplay::Options options{hide, lineEnd, times};
    ReceiveDisplay whole(options);
    // One time for every read, so stamps cannot differ from split to split; the expected text is
    // the whole line taken in one read, plus flush.
    const QTime time(23, 59, 59, 999);
    QString expected = whole.take(Cp932::decode(line), time);
    expected += whole.flush(time);
    for (const QStringList &parts : everySplit(line)) {
        ReceiveDisplay display(options);
        QString got;
        for (const QString &part : parts)
            got += display.take(part, time);
        got += display.flush(time);
        QVERIFY2(got == expected, qPrintable(show(parts) + u" gave "_s + show({got}) + u" for "_s + show({expected})));
    }
}

void tst_ReceiveDisplay::timestampText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("midnight") << QTime(0, 0) << u"[00:00:00.000] "_s;
    QTest::newRow("zero-padded") << QTime(1, 2, 3, 4) << u"[01:02:03.004] "_s;
    QTest::newRow("the last millisecond of the day") << QTime(23, 59, 59, 999) << u"[23:59:59.999] "_s;
    QTest::newRow("milliseconds of two digits") << QTime(12, 30, 45, 67) << u"[12:30:45.067] "_s;
    // An invalid time still gives a stamp of the same width, with dashes in place of the digits.
    QTest::newRow("invalid") << QTime() << u"[--:--:--.---] "_s;
}

void tst_ReceiveDisplay::timestampText()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    // timestamp is called on the class itself, with no instance, and the text includes the
    // trailing space.
    QCOMPARE(LineStamper::timestamp(time), text);
}

QTEST_GUILESS_MAIN(tst_ReceiveDisplay)
#include "tst_receivedisplay.moc"
