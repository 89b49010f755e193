// How received text becomes the lines of the received file, where SUB stops, and the progress
// text.
#include "transfer/receiverules.h"

#include "core/terminal.h"
#include "serial/statustext.h"
#include "transfer/sendrules.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_ReceiveRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void abortWritesPendingLine();
    void terminatorCodes_data();
    void terminatorCodes();
    void progressText_data();
    void progressText();
};

// "consumed" and "endOfFile" are for the last chunk only, and "pending" is the state left after
// all chunks. Pieces and lines are summed over every chunk. For example, in "SUB alone in its
// read", the second chunk takes only its one character.
void tst_ReceiveRules::split_data()
{
    QTest::addColumn<int>("rcvTerm");
    QTest::addColumn<QStringList>("chunks");          // fed one after another
    QTest::addColumn<int>("maxPending");
    QTest::addColumn<QStringList>("pieces");          // of all chunks together
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("endOfFile");              // of the last chunk
    QTest::addColumn<int>("consumed");                // of the last chunk
    QTest::addColumn<QString>("pending");

    // MaxPendingLine keeps these rows from being cut into pieces, so only line ends and SUB shape
    // the output.
    const int big = int(MaxPendingLine);
    const QString sub(QChar(0x1A));

    QTest::newRow("CR: each CR ends a line written with CR LF")
        << 1 << QStringList{u"A\rB\r"_s} << big << QStringList{u"A\r\n"_s, u"B\r\n"_s} << 2 << false << 4 << u""_s;
    QTest::newRow("CR: LF after CR is dropped")
        << 1 << QStringList{u"A\r\n"_s} << big << QStringList{u"A\r\n"_s} << 1 << false << 3 << u""_s;
    QTest::newRow("CR: a lone LF is dropped inside the line")
        << 1 << QStringList{u"A\nB"_s} << big << QStringList{} << 0 << false << 3 << u"AB"_s;
    QTest::newRow("CR LF: lines kept exactly as they came")
        << 0 << QStringList{u"A\r\nB\n"_s} << big << QStringList{u"A\r\n"_s, u"B\n"_s} << 2 << false << 5 << u""_s;
    QTest::newRow("CR LF: CRs without LF write nothing")
        << 0 << QStringList{u"A\rB\r"_s} << big << QStringList{} << 0 << false << 4 << u"A\rB\r"_s;
    // The first read leaves "A\r" pending. The LF in the second read completes it, and B stays
    // pending. The second chunk consumed 2 characters.
    QTest::newRow("CR LF: CR and LF in different reads")
        << 0 << QStringList{u"A\r"_s, u"\nB"_s} << big << QStringList{u"A\r\n"_s} << 1 << false << 2 << u"B"_s;
    QTest::newRow("SUB right after a line end")
        << 1 << QStringList{u"A\r"_s + sub} << big << QStringList{u"A\r\n"_s} << 1 << true << 3 << u""_s;
    QTest::newRow("SUB alone in its read")
        << 1 << QStringList{u"A\r"_s, sub} << big << QStringList{u"A\r\n"_s} << 1 << true << 1 << u""_s;
    QTest::newRow("SUB writes the pending line without line end")
        << 1 << QStringList{u"A\rab"_s, u"c"_s + sub} << big << QStringList{u"A\r\n"_s, u"abc"_s} << 1 << true << 2 << u""_s;
    QTest::newRow("CR LF: SUB writes pending CRs as they are")
        << 0 << QStringList{u"A\rB\r"_s + sub} << big << QStringList{u"A\rB\r"_s} << 0 << true << 5 << u""_s;
    // Three characters are consumed: A, CR and SUB. XY and the rest are left for the caller to
    // show as ordinary text.
    QTest::newRow("characters after SUB are left untaken")
        << 1 << QStringList{u"A\r"_s + sub + u"XY\r"_s + sub} << big << QStringList{u"A\r\n"_s} << 1 << true << 3 << u""_s;
    QTest::newRow("placeholders of invalid bytes are ordinary characters")
        << 1 << QStringList{QString(QChar(0xF780)) + QChar(0xF7FF) + u"\r"_s} << big
        << QStringList{QString(QChar(0xF780)) + QChar(0xF7FF) + u"\r\n"_s} << 1 << false << 3 << u""_s;
    // With a limit of 4, "abcdefghij\r" goes out as abcd, efgh and "ij\r\n". Only the line end
    // counts as a line, so lines is 1 and all 11 characters are consumed.
    QTest::newRow("a runaway line goes out in pieces")
        << 1 << QStringList{u"abcdefghij\r"_s} << 4 << QStringList{u"abcd"_s, u"efgh"_s, u"ij\r\n"_s} << 1 << false << 11 << u""_s;
    // The limit is 3, but the piece takes 4 characters so that U+FE00 stays with the c before it.
    // The d remains pending.
    QTest::newRow("a piece keeps a duplicate's marker with its character")
        << 1 << QStringList{u"abc"_s + QChar(0xFE00) + u"d"_s} << 3
        << QStringList{u"abc"_s + QChar(0xFE00)} << 0 << false << 5 << u"d"_s;
    QTest::newRow("a piece keeps a surrogate pair whole")
        << 1 << QStringList{u"ab"_s + QChar(0xD83D) + QChar(0xDE00) + u"e"_s} << 3
        << QStringList{u"ab"_s + QChar(0xD83D) + QChar(0xDE00)} << 0 << false << 5 << u"e"_s;
    // With a limit of 2 the piece stops at "ab", and CR LF then goes out together as its own
    // piece.
    QTest::newRow("CR LF: a piece never separates CR from its LF")
        << 0 << QStringList{u"ab\r\n"_s} << 2 << QStringList{u"ab"_s, u"\r\n"_s} << 1 << false << 4 << u""_s;
}

void tst_ReceiveRules::split()
{
    QFETCH(int, rcvTerm);
    QFETCH(QStringList, chunks);
    QFETCH(int, maxPending);
    QFETCH(QStringList, pieces);
    QFETCH(int, lines);
    QFETCH(bool, endOfFile);
    QFETCH(int, consumed);
    QFETCH(QString, pending);

    // One state is carried across the chunks, as it is across reads of the port.
    ReceiveLines state;
    QStringList gotPieces;
    qsizetype gotLines = 0;
    ReceivedPieces last;
    for (const QString &chunk : chunks) {
        last = splitReceived(state, chunk, rcvTerm, maxPending);
        gotPieces << last.pieces;
        gotLines += last.lines;
    }
    QCOMPARE(gotPieces, pieces);
    QCOMPARE(gotLines, qsizetype(lines));
    QCOMPARE(last.endOfFile, endOfFile);
    QCOMPARE(last.consumed, qsizetype(consumed));
    QCOMPARE(state.pending, pending);
    // A piece may hold maxPending characters plus CR LF. The surrogate and marker rows reach 4
    // with a limit of 3, which is still within this bound.
    for (const QString &piece : std::as_const(gotPieces))
        QVERIFY(piece.size() <= maxPending + 2);   // a line end may follow a full piece
}

// Aborting with nothing pending gives an empty string. After "abc" is left pending, the abort
// writes it with CR LF and clears the state. The two-argument call uses the default limit.
void tst_ReceiveRules::abortWritesPendingLine()
{
    ReceiveLines state;
    QCOMPARE(abortLine(state), QString());
    splitReceived(state, u"abc", 1);
    QCOMPARE(abortLine(state), u"abc\r\n"_s);
    QVERIFY(state.pending.isEmpty());
}

// Code -1 is included to show that any nonzero code counts as CR.
void tst_ReceiveRules::terminatorCodes_data()
{
    // A settings file may hold any digit as a terminator code: 0 is CR LF, every other code is
    // CR, for the file receive, the send paths and the status line alike.
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("cr");
    QTest::newRow("0 is CR LF") << 0 << false;
    QTest::newRow("1 is CR") << 1 << true;
    QTest::newRow("2 is CR") << 2 << true;
    QTest::newRow("9 is CR") << 9 << true;
    QTest::newRow("-1 is CR") << -1 << true;
}

void tst_ReceiveRules::terminatorCodes()
{
    QFETCH(int, code);
    QFETCH(bool, cr);

    ReceiveLines state;
    // With code 0, both CRs stay pending. The LF then ends one line holding the inner CRs:
    // "A\rB\r\n".
    const ReceivedPieces got = splitReceived(state, u"A\rB\r", code);
    const QStringList lines{u"A\r\n"_s, u"B\r\n"_s};
    QCOMPARE(got.pieces, cr ? lines : QStringList());
    QCOMPARE(state.pending, cr ? QString() : u"A\rB\r"_s);
    const ReceivedPieces lf = splitReceived(state, u"\n", code);
    QCOMPARE(lf.pieces, cr ? QStringList() : QStringList(u"A\rB\r\n"_s));

    // The same rule holds for the terminator name, for the terminator appended when sending, and
    // for the line text shown when sending.
    QCOMPARE(terminatorName(int16_t(code)), cr ? u"CR"_s : u"CR/LF"_s);
    QCOMPARE(p_SndTerminate(u"AT\r"_s, code), cr ? u"AT\r"_s : u"AT\r\n"_s);
    QCOMPARE(sndLineText(u"a\r\nb"_s, int16_t(code)), cr ? u"a\rb"_s : u"a\r\nb"_s);
}

void tst_ReceiveRules::progressText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing yet") << qint64(0) << qint64(0) << u"ﾌｧｲﾙ受信中  0 ﾊﾞｲﾄ  0 行"_s;
    // Counts are written as plain digits with no grouping, and they still print correctly past 32
    // bits.
    QTest::newRow("plain digits past 2^32")
        << qint64(5000000000) << qint64(1234567) << u"ﾌｧｲﾙ受信中  5000000000 ﾊﾞｲﾄ  1234567 行"_s;
}

void tst_ReceiveRules::progressText()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, lines);
    QFETCH(QString, text);
    QCOMPARE(receiveProgressText(bytes, lines), text);
}

QTEST_GUILESS_MAIN(tst_ReceiveRules)
#include "tst_receiverules.moc"
