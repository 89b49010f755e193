// The text log's rules: lines split by the monitor's line-end rule on the raw bytes, times at
// their starts, long lines in pieces that never cut a double-byte character, sent lines and
// notes between received lines; and the log's default names.
#include "log/logrules.h"

#include "platform/appinfo.h"
#include "platform/cp932codec.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registers the line-end mode with the meta-type system so it can be a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(RxLineEnd)

namespace {

// A step of a session as the formatter sees it.
struct Step
{
    // Each kind maps to one formatter call in play(): Received, Sent and SentContinues pass bytes
    // and a time, Note passes UTF-8 text, Gap passes a count, LineEnd switches the rule
    // mid-script, Finish closes the log, and EarlierLineOpen tells the formatter the file already
    // ends inside a line.
    enum What { Received, Sent, SentContinues, Note, Gap, LineEnd, Finish, EarlierLineOpen } what;
    QByteArray bytes;   // Received, Sent: the bytes; Note: the text, UTF-8
    int time = 0;       // index into T()
    qint64 count = 0;   // Gap: bytes missing; LineEnd: the mode
};
using Script = QList<Step>;

// The time of step i, and its stamp as the log writes it.
qint64 T(int i)
{
    // Step i is 50 + i seconds and 7 * i milliseconds past a fixed minute, so neighbouring stamps
    // differ in both fields; i must stay below 10 or the seconds reach 60 and the time is invalid.
    return QDateTime(QDate(2024, 5, 6), QTime(23, 59, 50 + i, 7 * i)).toMSecsSinceEpoch();
}

// The expected stamp comes from the code under test, so these tables check where stamps go, not
// their format; timestamp() checks the format on its own.
QByteArray S(int i)
{
    return logTimestamp(T(i));
}

// A literal's bytes, NULs included.
template<qsizetype N>
QByteArray B(const char (&bytes)[N])
{
    // N - 1 drops the literal's terminating NUL; built from a plain const char * the array would
    // stop at the first embedded NUL, so B("a\x00b") gives 3 bytes.
    return QByteArray(bytes, N - 1);
}

QByteArray sj(const QString &text)
{
    // Expected logs hold the CP932 bytes the formatter was fed, so both sides are encoded the same
    // way.
    return Cp932::encode(text);
}

// The helpers fill a Step by aggregate order (what, bytes, time, count), so an omitted count stays
// 0 and an omitted time means T(0).
Step rx(const QByteArray &bytes, int time = 0)
{
    return {Step::Received, bytes, time};
}

Step tx(const QByteArray &bytes, int time = 0)
{
    return {Step::Sent, bytes, time};
}

Step txPart(const QByteArray &bytes, int time = 0)
{
    return {Step::SentContinues, bytes, time};
}

Step noteStep(const QString &text, int time = 0)
{
    return {Step::Note, text.toUtf8(), time};
}

Step gapStep(qint64 bytes, int time = 0)
{
    return {Step::Gap, {}, time, bytes};
}

Step lineEndStep(RxLineEnd mode)
{
    // The mode rides in count as an integer and is cast back to RxLineEnd in play().
    return {Step::LineEnd, {}, 0, qint64(mode)};
}

// One formatter serves the whole script, so state such as an open line, a pending CR or an open
// sent line carries from step to step; every step appends to the same buffer.
QByteArray play(const Script &script, RxLineEnd mode = RxLineEnd::Cr)
{
    TextLogFormatter formatter(mode);
    QByteArray out;
    for (const Step &s : script) {
        switch (s.what) {
        case Step::Received: formatter.received(s.bytes, T(s.time), out); break;
        case Step::Sent: formatter.sent(s.bytes, T(s.time), out); break;
        // The extra true keeps the sent line open, so the next send continues it rather than
        // starting a new "> " line.
        case Step::SentContinues: formatter.sent(s.bytes, T(s.time), out, true); break;
        case Step::Note: formatter.note(QString::fromUtf8(s.bytes), T(s.time), out); break;
        case Step::Gap: formatter.gap(s.count, T(s.time), out); break;
        case Step::LineEnd: formatter.setLineEnd(RxLineEnd(s.count)); break;
        case Step::Finish: formatter.finish(out); break;
        case Step::EarlierLineOpen: formatter.setFileEndsInsideLine(); break;
        }
    }
    return out;
}

// Received reads, read i at time i.
QByteArray playReads(const QList<QByteArray> &reads, RxLineEnd mode)
{
    // Read i gets time i, so a line's stamp shows which read brought its first byte.
    Script script;
    for (int i = 0; i < reads.size(); ++i)
        script << rx(reads.at(i), i);
    return play(script, mode);
}

QByteArray show(QByteArray bytes)
{
    // Applied to both sides before QCOMPARE: CR, LF and SUB become visible and each LF breaks the
    // printed text, so a failure shows line by line; a single pass per byte means the inserted
    // "\n" is not replaced again.
    return bytes.replace("\r", "<CR>").replace("\n", "<LF>\n").replace("\x1a", "<SUB>");
}

} // namespace

Q_DECLARE_METATYPE(Script)

class tst_LogRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void timestamp_data();
    void timestamp();
    void receivedLines_data();
    void receivedLines();
    void cutsBetweenReadsChangeNothing_data();
    void cutsBetweenReadsChangeNothing();
    void longLines_data();
    void longLines();
    void session_data();
    void session();
    void randomBytesKeepEveryByteButLineEnds_data();
    void randomBytesKeepEveryByteButLineEnds();
    void names_data();
    void names();
    void unusedPathSkipsWhatIsThere();
    void defaultFolderIsInTheApplicationFolder();
};

void tst_LogRules::timestamp_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("stamp");

    // 60 ms is written .060: milliseconds are always three digits, zero-padded.
    QTest::newRow("afternoon") << QDateTime(QDate(2024, 5, 6), QTime(13, 4, 5, 60)) << QByteArray("[2024-05-06 13:04:05.060] ");
    QTest::newRow("midnight") << QDateTime(QDate(2025, 1, 1), QTime(0, 0)) << QByteArray("[2025-01-01 00:00:00.000] ");
    QTest::newRow("last millisecond of a day")
        << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59, 999)) << QByteArray("[2023-12-31 23:59:59.999] ");
}

void tst_LogRules::timestamp()
{
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, stamp);
    // The QDateTime is built in local time and round-tripped through milliseconds since the epoch,
    // so the stamp is expected in local time too.
    QCOMPARE(logTimestamp(time.toMSecsSinceEpoch()), stamp);
}

void tst_LogRules::receivedLines_data()
{
    QTest::addColumn<RxLineEnd>("mode");
    QTest::addColumn<QList<QByteArray>>("reads");   // read i arrives at time i
    QTest::addColumn<QByteArray>("log");             // an open line has no CR LF yet

    using L = QList<QByteArray>;
    const auto Cr = RxLineEnd::Cr;
    const auto Lf = RxLineEnd::Lf;
    const auto Both = RxLineEnd::Both;

    // The three rules, as the monitor applies them.
    QTest::newRow("CR: CR and CR LF end lines, a lone LF is dropped")
        << Cr << L{"a\rb\r\nc\nd\r"} << S(0) + "a\r\n" + S(0) + "b\r\n" + S(0) + "cd\r\n";
    // Under Lf the lone CR between c and d is dropped, so they join into "cd" on one line, just as
    // the lone LF does under CR above.
    QTest::newRow("LF: LF and CR LF end lines, a lone CR is dropped")
        << Lf << L{"a\nb\r\nc\rd\n"} << S(0) + "a\r\n" + S(0) + "b\r\n" + S(0) + "cd\r\n";
    QTest::newRow("both: CR, LF and CR LF each end a line")
        << Both << L{"a\rb\nc\r\nd\n\re"}
        << S(0) + "a\r\n" + S(0) + "b\r\n" + S(0) + "c\r\n" + S(0) + "d\r\n" + S(0) + "\r\n" + S(0) + "e";
    // Only CR then LF pairs up; LF then CR is an LF line end followed by a CR line end, giving an
    // empty line between a and b.
    QTest::newRow("both: LF CR is two line ends") << Both << L{"a\n\rb"} << S(0) + "a\r\n" + S(0) + "\r\n" + S(0) + "b";
    // CR ends an empty line, the LF after the next CR completes that CR LF and adds nothing, and
    // the last CR ends a third empty line: three stamps.
    QTest::newRow("CR: empty lines") << Cr << L{"\r\r\n\r"} << S(0) + "\r\n" + S(0) + "\r\n" + S(0) + "\r\n";
    // Bytes that are dropped start no line, so not even a stamp is written.
    QTest::newRow("LF: only CRs make no line") << Lf << L{"\r\r\r"} << QByteArray();
    QTest::newRow("CR: only LFs make no line") << Cr << L{"\n\n"} << QByteArray();

    // A CR LF pair cut between two reads is one line end.
    QTest::newRow("both: CR LF split between reads") << Both << L{"a\r", "\nb"} << S(0) + "a\r\n" + S(1) + "b";
    QTest::newRow("CR: CR LF split between reads") << Cr << L{"a\r", "\nb"} << S(0) + "a\r\n" + S(1) + "b";
    QTest::newRow("LF: CR LF split between reads") << Lf << L{"a\r", "\nb"} << S(0) + "a\r\n" + S(1) + "b";
    // An empty read does not forget the pending CR, so the LF after it still completes the pair.
    QTest::newRow("both: a CR, then an empty read, then LF") << Both << L{"a\r", "", "\n"} << S(0) + "a\r\n";
    QTest::newRow("both: a lone CR at the end of a read, then text")
        << Both << L{"a\r", "b\n"} << S(0) + "a\r\n" + S(1) + "b\r\n";

    // Times: the read that brought the line's first byte.
    QTest::newRow("a line across reads has its first read's time")
        << Cr << L{"ab", "cd\ref", "gh\r"} << S(0) + "abcd\r\n" + S(1) + "efgh\r\n";
    // A line with no bytes is stamped by the read that brought its line end, here read 1.
    QTest::newRow("an empty line has the time of its line end") << Cr << L{"a\r", "\r"} << S(0) + "a\r\n" + S(1) + "\r\n";

    // The bytes of a line are kept as they came.
    QTest::newRow("CP932 text") << Cr << L{sj(u"日本語とﾃｷｽﾄ\r\n表示\r"_s)}
                                << S(0) + sj(u"日本語とﾃｷｽﾄ"_s) + "\r\n" + S(0) + sj(u"表示"_s) + "\r\n";
    // Lead and trail byte arrive in different reads yet stay together in a line stamped by read 0.
    QTest::newRow("a double-byte character split between reads")
        << Cr << L{"\x88", "\x9f\r"} << S(0) + "\x88\x9f\r\n";
    QTest::newRow("invalid CP932, NUL and escapes")
        << Cr << L{B("\x80\xa0\xfd\xfe\xff\x00\x1b[31m\x7f\x85\x40\r")}
        << S(0) + B("\x80\xa0\xfd\xfe\xff\x00\x1b[31m\x7f\x85\x40") + "\r\n";
    // The lead byte is not paired with the CR; the CR still ends the line and the lead byte is
    // written alone.
    QTest::newRow("a lead byte before CR stands alone") << Cr << L{"\x88\rx\r"} << S(0) + "\x88\r\n" + S(0) + "x\r\n";
    // Under Both the CR from read 1 ends the line and the LF from read 2 completes the pair, so
    // the trail byte after it opens a new line stamped 2.
    QTest::newRow("a CR is never a trail byte") << Both << L{"\x88", "\r", "\n\x9f"} << S(0) + "\x88\r\n" + S(2) + "\x9f";

    // SUB stays in its line and ends it, as the monitor breaks the line after "[EOF]".
    QTest::newRow("SUB ends its line") << Cr << L{"ab\x1a" "cd\r"} << S(0) + "ab\x1a\r\n" + S(0) + "cd\r\n";
    // SUB alone is a whole line: it ends with CR LF even under Lf.
    QTest::newRow("SUB alone") << Lf << L{"\x1a"} << S(0) + "\x1a\r\n";
    // The SUB already ended the line, so the CR LF after it is a line end of its own and gives an
    // empty line.
    QTest::newRow("SUB then CR LF: an empty line, as shown")
        << Both << L{"x\x1a\r\n"} << S(0) + "x\x1a\r\n" + S(0) + "\r\n";
    QTest::newRow("SUB after a lead byte") << Cr << L{"\x88\x1a"} << S(0) + "\x88\x1a\r\n";
}

void tst_LogRules::receivedLines()
{
    QFETCH(RxLineEnd, mode);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QByteArray, log);
    QCOMPARE(show(playReads(reads, mode)), show(log));
}

void tst_LogRules::cutsBetweenReadsChangeNothing_data()
{
    QTest::addColumn<RxLineEnd>("mode");
    QTest::addColumn<QByteArray>("bytes");

    // Mixes every line end, an LF CR pair, empty lines, CP932 text, SUB before CR LF and lead
    // bytes with and without a trail byte, and ends on an open line so the unfinished state is
    // compared too.
    const QByteArray mixed = "a\rb\nc\r\nd\n\r\r\n\n" + sj(u"漢字ｶﾅ"_s) + "\x1a\r\n\x88\r\x88\x9f\x85\x88\x9fz";
    QTest::newRow("CR") << RxLineEnd::Cr << mixed;
    QTest::newRow("LF") << RxLineEnd::Lf << mixed;
    QTest::newRow("both") << RxLineEnd::Both << mixed;
}

void tst_LogRules::cutsBetweenReadsChangeNothing()
{
    // Reads of the same time, cut anywhere, give the log of one read.
    QFETCH(RxLineEnd, mode);
    QFETCH(QByteArray, bytes);
    // All reads are at time 0, so cutting can change no stamp; any difference comes from how state
    // crosses a read boundary.
    const QByteArray whole = playReads({bytes}, mode);
    // cut runs from 0 to size inclusive, so an empty first or last read is tried too.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        Script script{rx(bytes.left(cut)), rx(bytes.mid(cut))};
        QCOMPARE(show(play(script, mode)), show(whole));
    }
    Script each;
    // Finally one read per byte, the finest cutting possible.
    for (char c : bytes)
        each << rx(QByteArray(1, c));
    QCOMPARE(show(play(each, mode)), show(whole));
}

void tst_LogRules::longLines_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QByteArray>("log");

    using L = QList<QByteArray>;
    const auto a = [](qsizetype n) { return QByteArray(n, 'a'); };
    const QByteArray kanji = "\x88\x9f";   // 亜
    const auto kanjis = [&](qsizetype n) { return kanji.repeated(n); };

    // TextLogFormatter::MaxLineBytes (4096) counts the text only; the stamp and CR LF are not
    // included.
    QTest::newRow("4096 bytes are one line") << L{a(4096) + "\r"} << S(0) + a(4096) + "\r\n";
    QTest::newRow("4097 bytes are two") << L{a(4097) + "\r"} << S(0) + a(4096) + "\r\n" + S(0) + "a\r\n";
    // 10000 = 4096 + 4096 + 1808.
    QTest::newRow("10000 bytes in three pieces")
        << L{a(10000) + "\r"} << S(0) + a(4096) + "\r\n" + S(0) + a(4096) + "\r\n" + S(0) + a(1808) + "\r\n";
    // The first 4096 bytes are written as soon as byte 4097 arrives, without waiting for a line
    // end.
    QTest::newRow("an open line is cut as it grows") << L{a(4097)} << S(0) + a(4096) + "\r\n" + S(0) + "a";
    // Read 0 brings 4000 bytes and read 1 fills the piece with 96 more, so it is stamped 0; the
    // remaining 104 bytes start a piece whose first byte came from read 1.
    QTest::newRow("each piece has the time of its own first byte")
        << L{a(4000), a(200) + "\r"} << S(0) + a(4096) + "\r\n" + S(1) + a(104) + "\r\n";
    QTest::newRow("a piece's last byte from an earlier read")
        << L{a(4096), "b\r"} << S(0) + a(4096) + "\r\n" + S(1) + "b\r\n";

    // Never through a double-byte character.
    QTest::newRow("double-byte characters fill a piece exactly")
        << L{kanjis(2049) + "\r"} << S(0) + kanjis(2048) + "\r\n" + S(0) + kanji + "\r\n";
    // "x" plus 2047 pairs is 4095 bytes; the next pair would end at byte 4097, so the whole pair
    // moves to the next piece.
    QTest::newRow("a character that would cross 4096 goes to the next piece")
        << L{"x" + kanjis(2048) + "\r"} << S(0) + "x" + kanjis(2047) + "\r\n" + S(0) + kanji + "\r\n";
    QTest::newRow("the same, split between reads")
        << L{"x" + kanjis(2047) + "\x88", "\x9f\r"} << S(0) + "x" + kanjis(2047) + "\r\n" + S(0) + kanji + "\r\n";
    // The lead byte lands at position 4096 and the formatter cannot yet see its trail, so it is
    // moved to the next piece with the byte after it.
    QTest::newRow("a lead byte at 4096 with no trail goes to the next piece too")
        << L{a(4095) + "\x88 \r"} << S(0) + a(4095) + "\r\n" + S(0) + "\x88 \r\n";
    // 4094 bytes plus the unpaired lead byte make 4095; the pair that follows would end at 4097,
    // so the first piece closes at 4095.
    QTest::newRow("a lead byte that is no pair's stands alone")
        << L{a(4094) + "\x85\x88\x9f\r"} << S(0) + a(4094) + "\x85\r\n" + S(0) + "\x88\x9f\r\n";
    // The pair occupies bytes 4095 and 4096, exactly filling the piece, so it stays.
    QTest::newRow("a pair that ends at 4096") << L{a(4094) + kanji + "b\r"} << S(0) + a(4094) + kanji + "\r\n" + S(0) + "b\r\n";
    QTest::newRow("half-width katakana are single bytes")
        << L{QByteArray(4097, '\xb1') + "\r"} << S(0) + QByteArray(4096, '\xb1') + "\r\n" + S(0) + "\xb1\r\n";
    // The piece is already full when the CR arrives, and the CR only closes it; no empty stamped
    // line follows.
    QTest::newRow("a line end right at 4096 makes no empty piece")
        << L{a(4096) + "\r" + a(1) + "\r"} << S(0) + a(4096) + "\r\n" + S(0) + "a\r\n";
}

void tst_LogRules::longLines()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QByteArray, log);
    // Compared without show(), since every line here is printable and long.
    QCOMPARE(playReads(reads, RxLineEnd::Cr), log);
}

void tst_LogRules::session_data()
{
    QTest::addColumn<RxLineEnd>("mode");
    QTest::addColumn<Script>("script");
    QTest::addColumn<QByteArray>("log");

    const auto Cr = RxLineEnd::Cr;
    const auto Both = RxLineEnd::Both;

    // Sent lines.
    QTest::newRow("a sent line with its CR") << Cr << Script{tx("ATZ\r", 1)} << S(1) + "> ATZ\r\n";
    // A sent line is always written whole with CR LF, even when the bytes sent had no line end.
    QTest::newRow("a sent line without a line end is still one line") << Cr << Script{tx("ATZ", 1)} << S(1) + "> ATZ\r\n";
    // In sent bytes CR LF, LF and CR each end a line, whatever the received rule is; every sent
    // line gets the "> " prefix and the send's time.
    QTest::newRow("CR LF, LF and CR in what was sent")
        << Cr << Script{tx("a\r\nb\nc\rd", 1)} << S(1) + "> a\r\n" + S(1) + "> b\r\n" + S(1) + "> c\r\n" + S(1) + "> d\r\n";
    QTest::newRow("an empty line sent") << Cr << Script{tx("\r", 1)} << S(1) + "> \r\n";
    // An empty send writes nothing, not even the CR LF that would close the open received line
    // "ab".
    QTest::newRow("nothing sent, nothing logged") << Cr << Script{rx("ab", 0), tx("", 1)} << S(0) + "ab";
    // The LF in the second call completes the CR of the first, so no empty sent line appears; "b"
    // takes the time of its own call.
    QTest::newRow("CR and LF sent in two calls are one line end")
        << Cr << Script{tx("a\r", 1), tx("\n", 2), tx("b\r\n", 3)} << S(1) + "> a\r\n" + S(3) + "> b\r\n";
    // A continued send with empty bytes keeps the line open, and the line is stamped with its
    // first part's time.
    QTest::newRow("a send in parts is one line")
        << Cr << Script{txPart("AT", 1), txPart("", 2), tx("Z\r", 3)} << S(1) + "> ATZ\r\n";
    QTest::newRow("CP932 sent") << Cr << Script{tx(sj(u"送信ﾃｽﾄ\r"_s), 1)} << S(1) + "> " + sj(u"送信ﾃｽﾄ"_s) + "\r\n";
    // The "> " prefix is outside the 4096-byte limit; both pieces carry the prefix and the same
    // time.
    QTest::newRow("a long sent line in pieces")
        << Cr << Script{tx(QByteArray(4097, 's') + "\r", 1)}
        << S(1) + "> " + QByteArray(4096, 's') + "\r\n" + S(1) + "> s\r\n";

    // A sent line ends the open received line; the rest of it is a line of its own.
    QTest::newRow("a sent line ends the open received line")
        << Cr << Script{rx("Pass", 0), tx("ATZ\r", 1), rx("word: ok\r", 2)}
        << S(0) + "Pass\r\n" + S(1) + "> ATZ\r\n" + S(2) + "word: ok\r\n";
    // The first line end received after a cut line belongs to that line and is swallowed; only the
    // lone CR at time 3 makes an empty line.
    QTest::newRow("the line end of a cut line makes no empty line")
        << Cr << Script{rx("OK", 0), tx("AT\r", 1), rx("\r\n", 2), rx("\r", 3)}
        << S(0) + "OK\r\n" + S(1) + "> AT\r\n" + S(3) + "\r\n";
    // The swallowed line end is one CR LF even when its two bytes come in separate reads, so X
    // starts at time 3.
    QTest::newRow("the line end of a cut line, split between reads")
        << Both << Script{rx("OK", 0), tx("AT\r", 1), rx("\r", 2), rx("\nX\n", 3)}
        << S(0) + "OK\r\n" + S(1) + "> AT\r\n" + S(3) + "X\r\n";
    // Under Lf the CR is dropped and only one line end is swallowed, so a single empty line
    // stamped 2 remains.
    QTest::newRow("a dropped byte is no line end of a cut line")
        << RxLineEnd::Lf << Script{rx("OK", 0), tx("AT\r", 1), rx("\r\n\n", 2)}
        << S(0) + "OK\r\n" + S(1) + "> AT\r\n" + S(2) + "\r\n";
    // OK was already whole when the send came, so its next line end is not swallowed.
    QTest::newRow("after a whole received line nothing is cut")
        << Cr << Script{rx("OK\r", 0), tx("AT\r", 1), rx("OK\r", 2)} << S(0) + "OK\r\n" + S(1) + "> AT\r\n" + S(2) + "OK\r\n";
    // The LF still completes the CR received before the send, so it makes no empty line.
    QTest::newRow("the LF of a received CR LF after a sent line is still no line")
        << Both << Script{rx("OK\r", 0), tx("AT\r", 1), rx("\nNEXT\r\n", 2)}
        << S(0) + "OK\r\n" + S(1) + "> AT\r\n" + S(2) + "NEXT\r\n";
    // A received byte closes the open sent line, and "Z" then becomes a sent line of its own.
    QTest::newRow("a received byte ends a sent line left open")
        << Cr << Script{txPart("AT", 1), rx("x\r", 2), tx("Z\r", 3)} << S(1) + "> AT\r\n" + S(2) + "x\r\n" + S(3) + "> Z\r\n";
    // The sent line ends the received line between lead and trail byte, so the two are written on
    // separate lines.
    QTest::newRow("a double-byte character cut by a sent line")
        << Cr << Script{rx("\x88", 0), tx("A\r", 1), rx("\x9f\r", 2)} << S(0) + "\x88\r\n" + S(1) + "> A\r\n" + S(2) + "\x9f\r\n";

    // Notes and gaps.
    QTest::newRow("a note") << Cr << Script{noteStep(LogNote::opened(1), 1)} << S(1) + sj(u"(COM1 を開きました)"_s) + "\r\n";
    QTest::newRow("a note ends the open line")
        << Cr << Script{rx("abc", 0), noteStep(LogNote::closed(3), 1), rx("def\r", 2)}
        << S(0) + "abc\r\n" + S(1) + sj(u"(COM3 を閉じました)"_s) + "\r\n" + S(2) + "def\r\n";
    // The note forgets the pending CR, so under Both the LF after it is a line end of its own and
    // gives an empty line stamped 2.
    QTest::newRow("a note starts the stream afresh: the LF after it is a line end")
        << Both << Script{rx("a\r", 0), noteStep(LogNote::reconnected(2), 1), rx("\nb\r", 2)}
        << S(0) + "a\r\n" + S(1) + sj(u"(COM2 に再接続しました)"_s) + "\r\n" + S(2) + "\r\n" + S(2) + "b\r\n";
    // A gap is logged as a note of the missing byte count and closes the open line like any note.
    QTest::newRow("a gap") << Cr << Script{rx("abc", 0), gapStep(12345, 1), rx("xyz\r", 2)}
                           << S(0) + "abc\r\n" + S(1) + sj(u"(12345 ﾊﾞｲﾄ欠落)"_s) + "\r\n" + S(2) + "xyz\r\n";
    // The lead byte before the gap is not paired with the byte after it: the first line is closed
    // at 4095 bytes and the trail byte opens a new one.
    QTest::newRow("no trail byte across a gap")
        << Cr << Script{rx(QByteArray(4094, 'a') + "\x88", 0), gapStep(1, 1), rx("\x9f", 2)}
        << S(0) + QByteArray(4094, 'a') + "\x88\r\n" + S(1) + sj(u"(1 ﾊﾞｲﾄ欠落)"_s) + "\r\n" + S(2) + "\x9f";

    // The end and a change of rule.
    QTest::newRow("the end ends the open line")
        << Cr << Script{rx("ab", 0), {Step::Finish, {}, 0}} << S(0) + "ab\r\n";
    // finish() writes nothing when no line is open.
    QTest::newRow("the end after a whole line adds nothing")
        << Cr << Script{rx("ab\r", 0), {Step::Finish, {}, 0}} << S(0) + "ab\r\n";
    // The bare CR LF without a stamp closes the earlier file's last line before anything new is
    // written.
    QTest::newRow("a file that ends inside a line gets its line end first")
        << Cr << Script{{Step::EarlierLineOpen, {}, 0}, noteStep(LogNote::started(), 1), rx("x", 2)}
        << "\r\n" + S(1) + sj(u"(ﾛｸﾞ開始)"_s) + "\r\n" + S(2) + "x";
    // Under CR the LF between a and b is dropped; after the switch to Lf the CR between c and d is
    // dropped.
    QTest::newRow("the rule changes from the next byte on")
        << Cr << Script{rx("a\nb\r", 0), lineEndStep(RxLineEnd::Lf), rx("c\rd\n", 1)} << S(0) + "ab\r\n" + S(1) + "cd\r\n";
    // The LF after the switch completes the CR taken under CR, so Both does not count it as a
    // second line end.
    QTest::newRow("a CR taken under CR keeps its LF from a second line end under both")
        << Cr << Script{rx("a\r", 0), lineEndStep(RxLineEnd::Both), rx("\nb\n", 1)} << S(0) + "a\r\n" + S(1) + "b\r\n";
}

void tst_LogRules::session()
{
    QFETCH(RxLineEnd, mode);
    QFETCH(Script, script);
    QFETCH(QByteArray, log);
    QCOMPARE(show(play(script, mode)), show(log));
}

void tst_LogRules::randomBytesKeepEveryByteButLineEnds_data()
{
    QTest::addColumn<RxLineEnd>("mode");
    // With lineEvery 20000 most lines exceed 4096 bytes, so splitting is exercised too.
    QTest::addColumn<int>("lineEvery");   // about one CR or LF in this many bytes

    QTest::newRow("CR, short lines") << RxLineEnd::Cr << 40;
    QTest::newRow("LF, short lines") << RxLineEnd::Lf << 40;
    QTest::newRow("both, short lines") << RxLineEnd::Both << 40;
    QTest::newRow("both, long lines") << RxLineEnd::Both << 20000;
}

void tst_LogRules::randomBytesKeepEveryByteButLineEnds()
{
    // Any bytes, cut into reads anywhere: every line of the log is a stamp, at most 4096 bytes
    // with no CR or LF in them, and CR LF; and the lines hold every byte but the CRs and LFs.
    QFETCH(RxLineEnd, mode);
    QFETCH(int, lineEvery);
    // The seed is fixed so a failure repeats, and it differs per row so each row sees other bytes.
    QRandomGenerator random(20240506u + uint(lineEvery) + uint(mode));
    QByteArray bytes(300000, Qt::Uninitialized);
    for (char &c : bytes) {
        // r is drawn from 0 to 2 * lineEvery - 1: 0 gives CR and 1 gives LF, so each byte is a
        // line end with chance 1 in lineEvery; for 40 that is 2 of 80 values.
        const quint32 r = random.bounded(quint32(lineEvery) * 2);
        if (r < 2) {
            c = r == 0 ? '\r' : '\n';
        } else {
            c = char(random.bounded(256));
            // A random byte that happens to be CR or LF is replaced, so line ends appear only at
            // the chosen rate.
            if (c == '\r' || c == '\n')
                c = 'x';   // only the line ends chosen above
        }
    }
    TextLogFormatter formatter(mode);
    QByteArray log;
    for (qsizetype at = 0; at < bytes.size();) {
        // Reads of 1 to 8999 bytes, the last clamped to what is left; all reads share time 0, so
        // every line has the same stamp.
        const qsizetype n = std::min<qsizetype>(random.bounded(1, 9000), bytes.size() - at);
        formatter.received(QByteArrayView(bytes).sliced(at, n), T(0), log);
        at += n;
    }
    // finish() closes the last open line, which is why the log must end with CR LF.
    formatter.finish(log);

    QVERIFY(log.endsWith("\r\n"));
    const QByteArray stamp = S(0);
    QByteArray content;
    qsizetype lines = 0;
    for (qsizetype at = 0; at < log.size();) {
        const qsizetype end = log.indexOf("\r\n", at);
        QVERIFY(end >= 0);
        const QByteArrayView line = QByteArrayView(log).sliced(at, end - at);
        QVERIFY2(line.startsWith(stamp), qPrintable(u"line %1"_s.arg(lines)));
        const QByteArrayView text = line.sliced(stamp.size());
        // Every piece stays within the limit, whatever mode or cutting.
        QVERIFY(text.size() <= TextLogFormatter::MaxLineBytes);
        QVERIFY(!text.contains('\r') && !text.contains('\n'));
        content += text;
        at = end + 2;
        ++lines;
    }
    // In every mode the only bytes that may disappear are CR and LF; SUB and any other byte must
    // come through in order.
    QByteArray expected = bytes;
    expected.removeIf([](char c) { return c == '\r' || c == '\n'; });
    // Sizes are compared first, so a mismatch reports the two counts rather than only failing.
    QCOMPARE(content.size(), expected.size());
    QVERIFY(content == expected);
}

void tst_LogRules::names_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("name");

    // The milliseconds (999) do not appear in the name, and each field is zero-padded.
    QTest::newRow("COM1") << 1 << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 999)) << u"COM1_20240506_070809.log"_s;
    QTest::newRow("COM12 at midnight") << 12 << QDateTime(QDate(2025, 12, 31), QTime(0, 0)) << u"COM12_20251231_000000.log"_s;
}

void tst_LogRules::names()
{
    QFETCH(int, port);
    QFETCH(QDateTime, time);
    QFETCH(QString, name);
    QCOMPARE(defaultLogFileName(port, time), name);
    // A folder with or without a trailing separator gives the same path, in the platform's native
    // separators.
    QCOMPARE(proposedLogPath(u"/var/tmp/logs"_s, port, time), QDir::toNativeSeparators(u"/var/tmp/logs/"_s + name));
    QCOMPARE(proposedLogPath(u"/var/tmp/logs/"_s, port, time), QDir::toNativeSeparators(u"/var/tmp/logs/"_s + name));
}

void tst_LogRules::unusedPathSkipsWhatIsThere()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime time(QDate(2024, 5, 6), QTime(7, 8, 9));
    const QString first = dir.filePath(u"COM2_20240506_070809.log"_s);
    // Nothing is there yet, so the plain default name is used.
    QCOMPARE(unusedLogPath(dir.path(), 2, time), QDir::toNativeSeparators(first));

    QFile file(first);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Once the plain name exists, a numeric suffix _2 is added before the extension.
    QCOMPARE(unusedLogPath(dir.path(), 2, time), QDir::toNativeSeparators(dir.filePath(u"COM2_20240506_070809_2.log"_s)));

    // A dangling link counts as taken: a log opened there would create its target.
    QVERIFY(QFile::link(dir.filePath(u"nowhere"_s), dir.filePath(u"COM2_20240506_070809_2.log"_s)));
    // With _2 taken by the dangling link, the suffix goes on to _3.
    QCOMPARE(unusedLogPath(dir.path(), 2, time), QDir::toNativeSeparators(dir.filePath(u"COM2_20240506_070809_3.log"_s)));
}

void tst_LogRules::defaultFolderIsInTheApplicationFolder()
{
    // Test mode makes QStandardPaths return test locations, so the check cannot touch the user's
    // real folders.
    QStandardPaths::setTestModeEnabled(true);
    QCOMPARE(defaultLogFolder(), App::path(u"log"_s));
    // The folder is named "log" and sits directly under the path App::path() builds.
    QVERIFY(defaultLogFolder().endsWith(QDir::separator() + u"log"_s));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_LogRules)
#include "tst_logrules.moc"
