// The pacing schedule: which characters go out together and the wait before each piece, walked
// whole, piece by piece, and across the texts of a queue or the blocks of a file.
#include "core/pacing.h"

#include "platform/cp932codec.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registered so the tail state can be used as a data column and read back with QFETCH.
Q_DECLARE_METATYPE(PacedTail)

namespace {

// The wait before every character, as the line sees it: a piece's wait before its first
// character, none inside it.
QList<int> waitsPerCharacter(const QList<PacedPiece> &pieces)
{
    // Each piece contributes its own wait for its first character and 0 for the rest; for example,
    // a piece "AB\r\n" with wait 100 gives {100, 0, 0, 0}.
    QList<int> waits;
    for (const PacedPiece &piece : pieces) {
        for (qsizetype i = 0; i < piece.text.size();) {
            waits.append(i == 0 ? piece.waitMs : 0);
            // Steps by CP932 character length, at least one unit, so the loop always moves on even
            // where the length is reported as 0.
            i += std::max<qsizetype>(1, Cp932::characterLength(piece.text, i));
        }
    }
    return waits;
}

} // namespace

class tst_Pacing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void schedule_data();
    void schedule();
    void cursorStepByStep();
    void droppedCursorKeepsItsTail();
    void splitAnywhere_data();
    void splitAnywhere();
    void tailAfterUnpacedText_data();
    void tailAfterUnpacedText();
};

void tst_Pacing::schedule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("charMs");
    QTest::addColumn<int>("lineMs");
    QTest::addColumn<PacedTail>("before");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QList<int>>("waits");

    const PacedTail none = PacedTail::Nothing;
    const QString twice = Cp932::decode("\x87\x90");   // the other pair of U+2252, with its marker
    QVERIFY(twice.size() == 2);

    // With both delays at 0 the text is never split and its single piece waits nothing.
    QTest::newRow("no delays: one piece") << u"AB\r\nCD\r\n"_s << 0 << 0 << none
                                          << QStringList{u"AB\r\nCD\r\n"_s} << QList<int>{0};
    // Even after a line end went out, no line delay means no wait.
    QTest::newRow("no delays after a line end: one piece, no wait")
        << u"AB"_s << 0 << 0 << PacedTail::Lf << QStringList{u"AB"_s} << QList<int>{0};
    // Empty text yields no pieces at all, whatever the delays.
    QTest::newRow("empty text") << QString() << 10 << 100 << none << QStringList{} << QList<int>{};

    // With no earlier tail the first character goes at once; every later one waits the character
    // delay, CR and LF included.
    QTest::newRow("character delay: every character alone")
        << u"AB\r\n"_s << 10 << 0 << none << QStringList{u"A"_s, u"B"_s, u"\r"_s, u"\n"_s} << QList<int>{0, 10, 10, 10};
    QTest::newRow("character delay: after a line end too")
        << u"A\nB"_s << 10 << 0 << none << QStringList{u"A"_s, u"\n"_s, u"B"_s} << QList<int>{0, 10, 10};
    // A Character tail means something went out before, so even the first character waits.
    QTest::newRow("character delay after an earlier character")
        << u"AB"_s << 10 << 0 << PacedTail::Character << QStringList{u"A"_s, u"B"_s} << QList<int>{10, 10};

    // Only a line delay splits the text just after each line end; the following piece waits 100
    // ms.
    QTest::newRow("line delay: after the LF of CR LF")
        << u"AB\r\nCD\r\nE"_s << 0 << 100 << none << QStringList{u"AB\r\n"_s, u"CD\r\n"_s, u"E"_s}
        << QList<int>{0, 100, 100};
    QTest::newRow("line delay: after a lone CR")
        << u"A\rB\rC"_s << 0 << 100 << none << QStringList{u"A\r"_s, u"B\r"_s, u"C"_s} << QList<int>{0, 100, 100};
    QTest::newRow("line delay: after a lone LF")
        << u"A\nB"_s << 0 << 100 << none << QStringList{u"A\n"_s, u"B"_s} << QList<int>{0, 100};
    // LF followed by CR is not a pair, so the CR is a line end of its own and forms its own piece.
    QTest::newRow("line delay: LF CR is two line ends")
        << u"A\n\rB"_s << 0 << 100 << none << QStringList{u"A\n"_s, u"\r"_s, u"B"_s} << QList<int>{0, 100, 100};
    // The first CR stands alone; the CR LF after it is one pair, split only after its LF.
    QTest::newRow("line delay: CR, then CR LF")
        << u"A\r\r\nB"_s << 0 << 100 << none << QStringList{u"A\r"_s, u"\r\n"_s, u"B"_s} << QList<int>{0, 100, 100};
    QTest::newRow("line delay: a line end at the end waits before the next text")
        << u"B"_s << 0 << 100 << PacedTail::Lf << QStringList{u"B"_s} << QList<int>{100};
    // An LF that completes a CR sent earlier finishes that line end, so it goes at once and the
    // text after it waits the line delay.
    QTest::newRow("line delay: a CR at the end and an LF at the start are one pair")
        << u"\nB"_s << 0 << 100 << PacedTail::Cr << QStringList{u"\n"_s, u"B"_s} << QList<int>{0, 100};
    QTest::newRow("line delay: a CR at the end without LF after it")
        << u"B"_s << 0 << 100 << PacedTail::Cr << QStringList{u"B"_s} << QList<int>{100};

    // After the line end, C waits 100 ms rather than 10 + 100: the two delays do not add up.
    QTest::newRow("both delays") << u"AB\r\nC"_s << 10 << 100 << none
                                 << QStringList{u"A"_s, u"B"_s, u"\r"_s, u"\n"_s, u"C"_s}
                                 << QList<int>{0, 10, 10, 10, 100};
    // The LF completing an earlier CR waits only the character delay; the line delay comes after
    // it.
    QTest::newRow("both delays: the pair's LF after its CR")
        << u"\nC"_s << 10 << 100 << PacedTail::Cr << QStringList{u"\n"_s, u"C"_s} << QList<int>{10, 100};
    // After a line end the wait is the larger of the two delays, here 50 rather than 20.
    QTest::newRow("line delay shorter than the character delay")
        << u"A\nB"_s << 50 << 20 << none << QStringList{u"A"_s, u"\n"_s, u"B"_s} << QList<int>{0, 50, 50};

    QTest::newRow("double-byte characters are one character each")
        << u"日本\r\n"_s << 10 << 0 << none << QStringList{u"日"_s, u"本"_s, u"\r"_s, u"\n"_s} << QList<int>{0, 10, 10, 10};
    QTest::newRow("a duplicate's pair with its marker stays whole")
        << twice + u"A"_s << 10 << 0 << none << QStringList{twice, u"A"_s} << QList<int>{0, 10};
    // Both UTF-16 halves of the emoji are sent together as one character.
    QTest::newRow("a surrogate pair stays whole")
        << u"😀A"_s << 10 << 0 << none << QStringList{u"😀"_s, u"A"_s} << QList<int>{0, 10};
    // The marker has no character of its own, so it is joined to the A after it; the Character
    // tail makes that first piece wait 10.
    QTest::newRow("a lone marker rides with the first character")
        << QString(QChar(Cp932::duplicateMarker)) + u"AB"_s << 10 << 0 << PacedTail::Character
        << QStringList{QString(QChar(Cp932::duplicateMarker)) + u"A"_s, u"B"_s} << QList<int>{10, 10};
    QTest::newRow("a lone marker rides with the character before it")
        << u"😀"_s + QChar(Cp932::duplicateMarker) + u"B"_s << 10 << 0 << none
        << QStringList{u"😀"_s + QChar(Cp932::duplicateMarker), u"B"_s} << QList<int>{0, 10};

    // Delays above their range are cut down to MaxCharDelayMs and MaxLineDelayMs.
    QTest::newRow("delays above their range are their largest")
        << u"A\nB"_s << 5000 << 99999 << none << QStringList{u"A"_s, u"\n"_s, u"B"_s}
        << QList<int>{0, MaxCharDelayMs, MaxLineDelayMs};
    // Negative delays count as 0, so even after a line end the text goes as one piece with no
    // wait.
    QTest::newRow("negative delays are none") << u"A\nB"_s << -5 << -1 << PacedTail::Lf
                                              << QStringList{u"A\nB"_s} << QList<int>{0};
}

void tst_Pacing::schedule()
{
    QFETCH(QString, text);
    QFETCH(int, charMs);
    QFETCH(int, lineMs);
    QFETCH(PacedTail, before);
    QFETCH(QStringList, pieces);
    QFETCH(QList<int>, waits);

    // The tail left by what was sent before is passed in, so the first piece's wait can depend on
    // it.
    const QList<PacedPiece> schedule = pacingSchedule(text, PacingDelays{charMs, lineMs}, before);
    QStringList gotPieces;
    QList<int> gotWaits;
    for (const PacedPiece &piece : schedule) {
        gotPieces.append(piece.text);
        gotWaits.append(piece.waitMs);
        // With a character delay each piece is one whole character, its bytes together.
        if (charMs > 0)
            QVERIFY2(Cp932::characterCount(piece.text) == 1, qPrintable(piece.text));
    }
    QCOMPARE(gotPieces, pieces);
    QCOMPARE(gotWaits, waits);
    // Joining the pieces must give back the text, so splitting neither drops nor adds anything.
    QCOMPARE(gotPieces.join(QString()), text);
}

void tst_Pacing::cursorStepByStep()
{
    // A queue takes one piece per timer tick and asks the cursor where it stands.
    PacingCursor cursor(u"日\r\nB"_s, PacingDelays{10, 200});
    QVERIFY(!cursor.atEnd());
    QCOMPARE(cursor.tail(), PacedTail::Nothing);
    // The four remaining are 日, CR, LF and B.
    QCOMPARE(cursor.remaining(), qsizetype(4));

    QCOMPARE(cursor.next(), (PacedPiece{u"日"_s, 0}));
    QCOMPARE(cursor.tail(), PacedTail::Character);
    QCOMPARE(cursor.position(), qsizetype(1));
    // The CR waits only the character delay; the line delay is held back until the LF completes
    // the pair.
    QCOMPARE(cursor.next(), (PacedPiece{u"\r"_s, 10}));
    QCOMPARE(cursor.tail(), PacedTail::Cr);
    QCOMPARE(cursor.next(), (PacedPiece{u"\n"_s, 10}));
    QCOMPARE(cursor.tail(), PacedTail::Lf);
    QCOMPARE(cursor.remaining(), qsizetype(1));
    // After CR LF the next character waits the line delay of 200 ms, not the character delay.
    QCOMPARE(cursor.next(), (PacedPiece{u"B"_s, 200}));
    QVERIFY(cursor.atEnd());
    QCOMPARE(cursor.remaining(), qsizetype(0));
    // Past the end: nothing more, and the tail stays.
    QCOMPARE(cursor.next(), PacedPiece{});
    // The tail is still the one left by B, the last piece that went out.
    QCOMPARE(cursor.tail(), PacedTail::Character);

    // A default cursor has nothing to give.
    PacingCursor empty;
    QVERIFY(empty.atEnd());
    QCOMPARE(empty.next(), PacedPiece{});
}

void tst_Pacing::droppedCursorKeepsItsTail()
{
    // F2 drops the rest of a paced line; a key typed after it still waits the line delay after
    // the line end that went out before F2.
    const PacingDelays delays{0, 300};
    PacingCursor line(u"AT\r\nMORE\r\n"_s, delays);
    QCOMPARE(line.next(), (PacedPiece{u"AT\r\n"_s, 0}));
    const PacedTail sent = line.tail();
    QCOMPARE(sent, PacedTail::Lf);

    // The tail of the dropped cursor is given to the new one, so the pending line delay is not
    // lost.
    PacingCursor key(u"x"_s, delays, sent);
    QCOMPARE(key.next(), (PacedPiece{u"x"_s, 300}));
    QVERIFY(key.atEnd());
}

void tst_Pacing::splitAnywhere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("charMs");
    QTest::addColumn<int>("lineMs");

    // The text holds a CR LF pair, a lone CR, a lone LF, LF then CR, and double-byte characters.
    const QString text = u"ab\r\ncd\re\nf\n\r日本\r\n"_s;
    QTest::newRow("line delay") << text << 0 << 100;
    QTest::newRow("character delay") << text << 10 << 0;
    QTest::newRow("both") << text << 10 << 100;
    QTest::newRow("none") << text << 0 << 0;
}

void tst_Pacing::splitAnywhere()
{
    // A file goes out in blocks and a queue in items; wherever the text is cut (between the
    // CR and LF of a pair too), each character waits as long as in the whole text.
    QFETCH(QString, text);
    QFETCH(int, charMs);
    QFETCH(int, lineMs);
    const PacingDelays delays{charMs, lineMs};
    const QList<int> whole = waitsPerCharacter(pacingSchedule(text, delays));
    // Every cut from 0 to the full length is tried, empty halves included; the first half goes
    // through a cursor, the rest through pacingSchedule with the cursor's tail.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        PacingCursor first(text.left(cut), delays);
        QList<PacedPiece> pieces;
        while (!first.atEnd())
            pieces.append(first.next());
        pieces.append(pacingSchedule(text.mid(cut), delays, first.tail()));
        // The pieces differ with the cut, so the comparison is made on per-character waits.
        QCOMPARE(waitsPerCharacter(pieces), whole);
    }
}

void tst_Pacing::tailAfterUnpacedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<PacedTail>("before");
    QTest::addColumn<PacedTail>("tail");

    // Empty text leaves whatever tail came before it.
    QTest::newRow("empty keeps what was before") << QString() << PacedTail::Cr << PacedTail::Cr;
    QTest::newRow("nothing sent yet") << QString() << PacedTail::Nothing << PacedTail::Nothing;
    // Control characters count as ordinary characters and replace the earlier Lf tail.
    QTest::newRow("character") << u"\x01\x03"_s << PacedTail::Lf << PacedTail::Character;
    QTest::newRow("double-byte") << u"あ"_s << PacedTail::Nothing << PacedTail::Character;
    QTest::newRow("CR") << u"AT\r"_s << PacedTail::Nothing << PacedTail::Cr;
    QTest::newRow("CR LF") << u"AT\r\n"_s << PacedTail::Nothing << PacedTail::Lf;
    // The marker sends no bytes of its own, so the CR before it still ends the text.
    QTest::newRow("a marker after CR has no bytes") << u"AT\r"_s + QChar(Cp932::duplicateMarker) << PacedTail::Nothing
                                          << PacedTail::Cr;
}

void tst_Pacing::tailAfterUnpacedText()
{
    QFETCH(QString, text);
    QFETCH(PacedTail, before);
    QFETCH(PacedTail, tail);
    QCOMPARE(pacedTail(text, before), tail);
}

QTEST_GUILESS_MAIN(tst_Pacing)
#include "tst_pacing.moc"
