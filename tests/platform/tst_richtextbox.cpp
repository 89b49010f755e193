// The monitor's text box: CR LF positions over a document that keeps one separator per line
// break, insertion and its colour, keys, saving.
#include "platform/cp932codec.h"
#include "platform/platformerror.h"
#include "platform/richtextbox.h"

#include "filesizelimit.h"
#include "uitesthelpers.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

using Platform::RichTextBox;

namespace {

constexpr int32_t Red = 255;
constexpr int32_t Blue = 255 * 65536;

// A line without breaks: Japanese, half-width katakana and ASCII, numbered so that no stretch
// of it repeats another.
QString longLine(qsizetype size)
{
    QString line;
    for (int i = 0; line.size() < size; ++i)
        line += u"日本語ｶﾅabc%1 "_s.arg(i);
    line.truncate(size);
    return line;
}

// The longest block of the document, in characters.
int longestBlock(const RichTextBox &box)
{
    int longest = 0;
    for (QTextBlock b = box.document()->firstBlock(); b.isValid(); b = b.next())
        longest = qMax(longest, b.length());
    return longest;
}

// Position in CR LF units where the block `n` of the document starts.
qsizetype blockStart(const RichTextBox &box, int n)
{
    return box.fromDocPos(box.document()->findBlockByNumber(n).position());
}

// A box holding "head" CR LF, then a 20000-character line appended in pieces of 97 characters.
struct LongLineBox
{
    RichTextBox box;
    QString expected = u"head\r\n"_s;

    LongLineBox()
    {
        box.AppendAtEnd(expected);
        const QString line = longLine(20000);
        for (qsizetype at = 0; at < line.size(); at += 97)
            box.AppendAtEnd(line.mid(at, 97));
        box.flushAppends();
        expected += line;
    }
};

// `count` lines "line NNNNN" and a few more characters, each ended by CR LF.
QString numberedLines(int count, int from = 0)
{
    QString text;
    for (int i = from; i < from + count; ++i)
        text += QStringLiteral("line %1 ").arg(i, 5, 10, QLatin1Char('0')) + QString(i % 7, u'.') + QStringLiteral("\r\n");
    return text;
}

// Appends `text` in pieces as the receive step hands it over (CR LF whole), and lets it in.
void appendInPieces(RichTextBox &box, const QString &text, qsizetype piece = 997)
{
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = qMin(piece, text.size() - at);
        if (at + n < text.size() && text.at(at + n - 1) == u'\r')
            ++n;
        box.AppendAtEnd(text.mid(at, n));
        at += n;
    }
    box.flushAppends();
}

// Shows a box as the monitor shows its text: a window of a fixed size, on screen.
bool showBox(RichTextBox &box)
{
    box.resize(480, 320);
    box.show();
    return QTest::qWaitForWindowExposed(&box);
}

// The rows of text the view shows whole.
int rowsInView(const RichTextBox &box)
{
    return box.viewport()->height() / box.fontMetrics().lineSpacing();
}

// Checks a box that was appended `stream` with a limit: it holds an end of the stream that
// starts at a line start (or, where the line there is longer than a block, at a block start)
// and no more than the limit, and its counts, positions and save agree with that text.
void checkTail(RichTextBox &box, const QString &stream, qsizetype limit, qsizetype dropped)
{
    const QString text = box.Text();
    QCOMPARE(box.Length(), text.size());
    QCOMPARE(dropped, stream.size() - text.size());
    QVERIFY2(box.Length() <= limit, qPrintable(QString::number(box.Length())));
    QVERIFY(stream.endsWith(text));
    const qsizetype lineStart = stream.lastIndexOf(u'\n', dropped - 1) + 1;
    if (dropped > 0 && stream.at(dropped - 1) != u'\n') {
        // Cut inside a line: only in one that goes on from block to block, which a line
        // shorter than half a block never does.
        const qsizetype lineEnd = stream.indexOf(u'\r', lineStart);
        QVERIFY2(lineEnd < 0 || lineEnd - lineStart > 2048, qPrintable(text.left(40)));
    }
    // Only what had to go went: the cut is the first line or block start past the excess.
    QVERIFY2(limit - box.Length() <= 4098, qPrintable(QString::number(box.Length())));

    QCOMPARE(box.SelStart(), box.Length());
    for (qsizetype pos = 0; pos <= text.size(); pos += 1 + pos / 3) {
        if (pos > 0 && text.at(pos - 1) == u'\r')
            continue;   // between CR and LF
        QCOMPARE(box.fromDocPos(box.toDocPos(pos)), pos);
    }
    box.setSelStart(text.size() / 3);
    box.setSelLength(50);
    const qsizetype start = box.SelStart();
    QCOMPARE(box.SelText(), text.mid(start, box.SelLength()));
    QVERIFY(box.SelLength() >= 49);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"tail.txt"_s);
    box.SaveFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Cp932::encode(text));
}

} // namespace

class tst_RichTextBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textHasCrLfBreaks_data();
    void textHasCrLfBreaks();
    void selectionPositions_data();
    void selectionPositions();
    void selTextReplacesSelection();
    void appendAtEndDropsSelection();
    void lengthFollowsEveryEdit();
    void appendsCollectedWithinAFrame();
    void positionsAcrossManyLines();
    void longLineKeepsBlocksShort_data();
    void longLineKeepsBlocksShort();
    void positionsAcrossLongLine_data();
    void positionsAcrossLongLine();
    void editsAcrossLongLine();
    void keysAtContinuation_data();
    void keysAtContinuation();
    void editsMatchTextModel_data();
    void editsMatchTextModel();
    void limitDropsOldestLines_data();
    void limitDropsOldestLines();
    void limitCutsEndlessLineAtBlock();
    void limitKeepsSelection_data();
    void limitKeepsSelection();
    void insertedTextTakesSelColor();
    void typingOverSelectionTakesInsertColor();
    void setSelColorRecoloursSelection();
    void keysInsertText_data();
    void keysInsertText();
    void inputMethodCommitIsInserted();
    void pasteNormalisesLineBreaks();
    void lastLine();
    void textMid_data();
    void textMid();
    void textPieces_data();
    void textPieces();
    void linesOfTheScrollbar_data();
    void linesOfTheScrollbar();
    void viewMovesByWhatItSays_data();
    void viewMovesByWhatItSays();
    void heldView_data();
    void heldView();
    void viewFollowsAgain_data();
    void viewFollowsAgain();
    void heldViewAcrossDroppedText();
    void viewKeepsItsPlaceAcrossResize_data();
    void viewKeepsItsPlaceAcrossResize();
    void caretToEndInPlaceKeepsHeldView();
    void showRangeSelectsAndShows();
    void saveFileWritesCp932();
    void saveFileFailureKeepsOldFile();
};

void tst_RichTextBox::textHasCrLfBreaks_data()
{
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF") << "ab\r\ncd" << "ab\r\ncd";
    QTest::newRow("lone CR") << "ab\rcd" << "ab\r\ncd";
    QTest::newRow("lone LF") << "ab\ncd" << "ab\r\ncd";
    QTest::newRow("LF CR is two breaks") << "ab\n\rcd" << "ab\r\n\r\ncd";
    QTest::newRow("mixed") << "a\rb\nc\r\nd" << "a\r\nb\r\nc\r\nd";
    QTest::newRow("trailing break") << "abc\r\n" << "abc\r\n";
    QTest::newRow("only breaks") << "\r\n\r\r\n" << "\r\n\r\n\r\n";
    QTest::newRow("CR at the very end") << "abc\r" << "abc\r\n";
    QTest::newRow("Japanese") << u"日本語\r\nｶﾅ"_s << u"日本語\r\nｶﾅ"_s;
    QTest::newRow("empty") << "" << "";
}

void tst_RichTextBox::textHasCrLfBreaks()
{
    QFETCH(QString, inserted);
    QFETCH(QString, text);

    RichTextBox viaSetText;
    viaSetText.setText(inserted);
    QCOMPARE(viaSetText.Text(), text);
    QCOMPARE(viaSetText.Length(), text.size());

    RichTextBox viaSelText;
    viaSelText.setText(u"<>"_s);
    viaSelText.setSelStart(1);
    viaSelText.setSelText(inserted);
    QCOMPARE(viaSelText.Text(), u"<"_s + text + u">"_s);
    QCOMPARE(viaSelText.SelStart(), 1 + text.size());

    RichTextBox viaAppend;
    viaAppend.AppendAtEnd(inserted);
    QCOMPARE(viaAppend.Text(), text);
    QCOMPARE(viaAppend.SelStart(), text.size());
}

void tst_RichTextBox::selectionPositions_data()
{
    // Text: "ab" CR LF "cd" CR LF CR LF "ef"  (positions: a0 b1 CR2 LF3 c4 d5 CR6 LF7 CR8 LF9 e10 f11)
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selLength");
    QTest::addColumn<QString>("selText");
    QTest::newRow("start, nothing") << qsizetype(0) << qsizetype(0) << qsizetype(0) << qsizetype(0) << "";
    QTest::newRow("first line") << qsizetype(0) << qsizetype(2) << qsizetype(0) << qsizetype(2) << "ab";
    QTest::newRow("line with its break") << qsizetype(0) << qsizetype(4) << qsizetype(0) << qsizetype(4) << "ab\r\n";
    QTest::newRow("after first break") << qsizetype(4) << qsizetype(2) << qsizetype(4) << qsizetype(2) << "cd";
    QTest::newRow("across a break") << qsizetype(1) << qsizetype(4) << qsizetype(1) << qsizetype(4) << "b\r\nc";
    QTest::newRow("empty line") << qsizetype(8) << qsizetype(2) << qsizetype(8) << qsizetype(2) << "\r\n";
    QTest::newRow("after two breaks") << qsizetype(10) << qsizetype(2) << qsizetype(10) << qsizetype(2) << "ef";
    QTest::newRow("between CR and LF falls back") << qsizetype(3) << qsizetype(0) << qsizetype(2) << qsizetype(0) << "";
    QTest::newRow("length ending between CR and LF") << qsizetype(4) << qsizetype(3) << qsizetype(4) << qsizetype(2) << "cd";
    QTest::newRow("end") << qsizetype(12) << qsizetype(0) << qsizetype(12) << qsizetype(0) << "";
    QTest::newRow("past the end") << qsizetype(99) << qsizetype(5) << qsizetype(12) << qsizetype(0) << "";
    QTest::newRow("length past the end") << qsizetype(10) << qsizetype(99) << qsizetype(10) << qsizetype(2) << "ef";
    QTest::newRow("negative start") << qsizetype(-3) << qsizetype(1) << qsizetype(0) << qsizetype(1) << "a";
    QTest::newRow("everything") << qsizetype(0) << qsizetype(12) << qsizetype(0) << qsizetype(12) << "ab\r\ncd\r\n\r\nef";
}

void tst_RichTextBox::selectionPositions()
{
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selLength);
    QFETCH(QString, selText);

    RichTextBox box;
    box.setText(u"ab\r\ncd\r\n\r\nef"_s);
    box.setSelStart(start);
    box.setSelLength(length);
    QCOMPARE(box.SelStart(), selStart);
    QCOMPARE(box.SelLength(), selLength);
    QCOMPARE(box.SelText(), selText);
    QCOMPARE(box.fromDocPos(box.toDocPos(selStart)), selStart);
}

void tst_RichTextBox::selTextReplacesSelection()
{
    RichTextBox box;
    box.setText(u"one\r\ntwo\r\nthree"_s);
    box.setSelStart(5);
    box.setSelLength(5);   // "two" CR LF
    box.setSelText(u"2\r"_s);
    QCOMPARE(box.Text(), u"one\r\n2\r\nthree"_s);
    QCOMPARE(box.SelStart(), 8);
    QCOMPARE(box.SelLength(), 0);
}

void tst_RichTextBox::appendAtEndDropsSelection()
{
    RichTextBox box;
    box.setText(u"abc\r\ndef"_s);
    box.setSelStart(1);
    box.setSelLength(2);
    box.AppendAtEnd(u"\rgh"_s);
    QCOMPARE(box.Text(), u"abc\r\ndef\r\ngh"_s);
    QCOMPARE(box.SelStart(), box.Length());
    QCOMPARE(box.SelLength(), 0);
}

void tst_RichTextBox::lengthFollowsEveryEdit()
{
    // Length is computed from the document's counts, never from the text: check it against
    // the text after edits of every kind, typing included.
    RichTextBox box;
    const auto check = [&box] { QCOMPARE(box.Length(), box.Text().size()); };
    check();
    box.AppendAtEnd(u"line 1\r\nline 2\r"_s);
    check();
    box.setSelStart(3);
    box.setSelLength(6);
    box.setSelText(QString());
    check();
    box.setSelStart(box.Length());
    QTest::keyClicks(&box, u"xy"_s);
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Return);
    check();
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Delete);
    check();
    QCOMPARE(box.Length(), 0);
}

void tst_RichTextBox::appendsCollectedWithinAFrame()
{
    RichTextBox box;
    box.setText(u"abc"_s);
    box.setSelStart(1);
    box.setSelLength(1);
    for (int i = 0; i < 50; ++i)
        box.AppendAtEnd(u"\r%1"_s.arg(i % 10));
    // Whatever is still waiting, every operation sees all of it, with the caret at the end.
    QCOMPARE(box.Length(), 3 + 50 * 3);
    QCOMPARE(box.SelStart(), box.Length());
    QCOMPARE(box.SelLength(), 0);
    QVERIFY(box.Text().endsWith(u"\r\n8\r\n9"_s));

    // Without anyone asking, the waiting pieces reach the document within a frame.
    box.AppendAtEnd(u"\rlast"_s);
    QTRY_VERIFY(box.document()->toPlainText().endsWith(u"\nlast"_s));
    QCOMPARE(box.Text().size(), box.Length());

    // Text replaced while pieces wait: they go with the rest.
    box.AppendAtEnd(u"1"_s);
    box.AppendAtEnd(u"2"_s);
    box.setText(u"new"_s);
    QCOMPARE(box.Text(), u"new"_s);
    QTest::qWait(60);
    QCOMPARE(box.document()->toPlainText(), u"new"_s);
}

void tst_RichTextBox::positionsAcrossManyLines()
{
    // Enough lines that the box keeps them in several blocks: positions, selections and edits
    // must not see where one block ends and the next begins.
    QString expected;
    RichTextBox box;
    for (int i = 0; i < 600; ++i) {
        const QString line = u"line %1 "_s.arg(i) + QString(i % 37, u'x') + u"\r\n"_s;
        expected += line;
        box.AppendAtEnd(line);
    }
    QCOMPARE(box.Text(), expected);
    QVERIFY(box.document()->blockCount() > 2);
    QCOMPARE(box.Length(), expected.size());

    for (qsizetype pos = 0; pos <= expected.size(); ++pos) {
        if (pos > 0 && expected.at(pos - 1) == u'\r')
            continue;   // between CR and LF
        QCOMPARE(box.fromDocPos(box.toDocPos(pos)), pos);
    }
    for (qsizetype pos = 0; pos + 40 < expected.size(); pos += 97) {
        if (pos > 0 && expected.at(pos - 1) == u'\r')
            continue;
        box.setSelStart(pos);
        box.setSelLength(40);
        QCOMPARE(box.SelStart(), pos);
        QString want = expected.mid(pos, 40);
        if (want.endsWith(u'\r'))
            want.chop(1);   // a selection cannot end between CR and LF
        QCOMPARE(box.SelText(), want);
    }

    // Replace a stretch that spans the start of the second block, then join two lines there.
    const qsizetype blockStart = box.fromDocPos(box.document()->findBlockByNumber(1).position());
    QCOMPARE(expected.mid(blockStart - 2, 2), u"\r\n"_s);
    box.setSelStart(blockStart - 10);
    box.setSelLength(20);
    box.setSelText(u"<\r>"_s);
    expected.replace(blockStart - 10, 20, u"<\r\n>"_s);
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());

    const qsizetype joined = expected.indexOf(u"\r\n"_s, blockStart) + 2;
    box.setSelStart(joined);
    QTest::keyClick(&box, Qt::Key_Backspace);
    expected.remove(joined - 2, 2);
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());
    QCOMPARE(box.SelStart(), joined - 2);

    box.setSelStart(0);
    box.setSelLength(box.Length());
    box.setSelText(QString());
    QCOMPARE(box.Length(), 0);
    QCOMPARE(box.Text(), QString());
}

void tst_RichTextBox::longLineKeepsBlocksShort_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("appended in pieces") << "append";
    QTest::newRow("appended at once") << "append once";
    QTest::newRow("set") << "set";
    QTest::newRow("inserted") << "insert";
}

void tst_RichTextBox::longLineKeepsBlocksShort()
{
    // A line that never ends is laid out a block at a time, and a block is laid out whole on
    // every change: the line must go on from block to block, with no break in the text.
    QFETCH(QString, how);
    const QString line = longLine(20000);
    const QString expected = u"ab\r\n"_s + line + u"\r\ncd"_s;
    RichTextBox box;
    if (how == u"append"_s) {
        box.AppendAtEnd(u"ab\r\n"_s);
        for (qsizetype at = 0; at < line.size(); at += 97)
            box.AppendAtEnd(line.mid(at, 97));
        box.AppendAtEnd(u"\r\ncd"_s);
    } else if (how == u"append once"_s) {
        box.AppendAtEnd(expected);
    } else if (how == u"set"_s) {
        box.setText(expected);
    } else {
        box.setText(u"ab\r\n\r\ncd"_s);
        box.setSelStart(4);
        box.setSelText(line);
        QCOMPARE(box.SelStart(), 4 + line.size());
    }
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());
    QVERIFY(box.document()->blockCount() >= 5);
    QVERIFY2(longestBlock(box) <= 4097, qPrintable(QString::number(longestBlock(box))));
    QCOMPARE(box.LastLine(), u"cd"_s);

    box.setSelStart(0);
    box.setSelLength(box.Length());
    QCOMPARE(box.SelText(), expected);
    for (qsizetype pos = 0; pos <= expected.size(); ++pos) {
        if (pos == 3 || pos == expected.size() - 3)
            continue;   // between CR and LF
        QCOMPARE(box.fromDocPos(box.toDocPos(pos)), pos);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(u"long.txt"_s);
    box.SaveFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Cp932::encode(expected));
}

void tst_RichTextBox::positionsAcrossLongLine_data()
{
    // Selections placed relative to where the line goes on in the next block (b1) and the
    // one after (b2); the text selected is what the same positions hold in the text.
    QTest::addColumn<int>("fromBlock");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("caret at a continuation") << 1 << qsizetype(0) << qsizetype(0);
    QTest::newRow("caret before a continuation") << 1 << qsizetype(-1) << qsizetype(0);
    QTest::newRow("caret after a continuation") << 1 << qsizetype(1) << qsizetype(0);
    QTest::newRow("last character before it") << 1 << qsizetype(-1) << qsizetype(1);
    QTest::newRow("first character after it") << 1 << qsizetype(0) << qsizetype(1);
    QTest::newRow("one either side") << 1 << qsizetype(-1) << qsizetype(2);
    QTest::newRow("across one") << 1 << qsizetype(-50) << qsizetype(100);
    QTest::newRow("across two") << 1 << qsizetype(-10) << qsizetype(4200);
    QTest::newRow("ending at one") << 2 << qsizetype(-30) << qsizetype(30);
    QTest::newRow("from the head across all") << 0 << qsizetype(2) << qsizetype(20004);
    QTest::newRow("to the end") << 3 << qsizetype(-7) << qsizetype(99999);
}

void tst_RichTextBox::positionsAcrossLongLine()
{
    QFETCH(int, fromBlock);
    QFETCH(qsizetype, offset);
    QFETCH(qsizetype, length);

    LongLineBox f;
    RichTextBox &box = f.box;
    QVERIFY(box.document()->blockCount() > 4);
    const qsizetype start = blockStart(box, fromBlock) + offset;
    const qsizetype selLength = qMin(length, f.expected.size() - start);
    box.setSelStart(start);
    box.setSelLength(length);
    QCOMPARE(box.SelStart(), start);
    QCOMPARE(box.SelLength(), selLength);
    QCOMPARE(box.SelText(), f.expected.mid(start, selLength));
    QCOMPARE(box.fromDocPos(box.toDocPos(start)), start);
    QCOMPARE(box.fromDocPos(box.toDocPos(start + selLength)), start + selLength);
}

void tst_RichTextBox::editsAcrossLongLine()
{
    LongLineBox f;
    RichTextBox &box = f.box;
    QString expected = f.expected;
    QCOMPARE(box.LastLine(), expected.mid(6));

    // Removing a stretch across a continuation joins the blocks: nothing else changes.
    const int blocks = box.document()->blockCount();
    const qsizetype b1 = blockStart(box, 1);
    box.setSelStart(b1 - 5);
    box.setSelLength(10);
    box.setSelText(QString());
    expected.remove(b1 - 5, 10);
    QCOMPARE(box.document()->blockCount(), blocks - 1);
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());
    QCOMPARE(box.SelStart(), b1 - 5);

    // Replacing a stretch across a continuation with a line break: a real break, once.
    const qsizetype b2 = blockStart(box, 2);
    box.setSelStart(b2 - 3);
    box.setSelLength(6);
    box.setSelText(u"X\rY"_s);
    expected.replace(b2 - 3, 6, u"X\r\nY"_s);
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());

    // Enter right at a continuation is a line break there.
    const qsizetype b3 = blockStart(box, 4);
    box.setSelStart(b3);
    QTest::keyClick(&box, Qt::Key_Return);
    expected.insert(b3, u"\r\n"_s);
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());
    QCOMPARE(box.SelStart(), b3 + 2);

    // The line keeps growing after all this, and a real CR LF ends it.
    const QString more = longLine(9000);
    box.AppendAtEnd(more);
    box.AppendAtEnd(u"\r\n"_s);
    expected += more + u"\r\n"_s;
    QCOMPARE(box.LastLine(), QString());
    box.AppendAtEnd(u"tail"_s);
    box.flushAppends();
    expected += u"tail"_s;
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());
    QCOMPARE(box.LastLine(), u"tail"_s);
    // Joined blocks may be longer, but what was appended after them is in short blocks again.
    for (QTextBlock b = box.document()->lastBlock(); b.isValid() && b.blockNumber() > blocks; b = b.previous())
        QVERIFY(b.length() <= 4097);
}

void tst_RichTextBox::keysAtContinuation_data()
{
    // Keys with the caret at a continuation, on either side of it: they act on the characters
    // of the text around it, as anywhere else.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("atBlockStart");
    QTest::addColumn<qsizetype>("removedAt");   // relative to the continuation; 0 = nothing
    QTest::addColumn<QString>("typed");
    QTest::newRow("Backspace at the start of the continued block") << int(Qt::Key_Backspace) << true << qsizetype(-1) << "";
    QTest::newRow("Backspace at the end of the block before") << int(Qt::Key_Backspace) << false << qsizetype(-1) << "";
    QTest::newRow("Delete at the end of the block before") << int(Qt::Key_Delete) << false << qsizetype(0) << "";
    QTest::newRow("Delete at the start of the continued block") << int(Qt::Key_Delete) << true << qsizetype(0) << "";
    QTest::newRow("typing at the start of the continued block") << int(Qt::Key_Q) << true << qsizetype(99) << "q";
    QTest::newRow("typing at the end of the block before") << int(Qt::Key_Q) << false << qsizetype(99) << "q";
}

void tst_RichTextBox::keysAtContinuation()
{
    QFETCH(int, key);
    QFETCH(bool, atBlockStart);
    QFETCH(qsizetype, removedAt);
    QFETCH(QString, typed);

    LongLineBox f;
    RichTextBox &box = f.box;
    QString expected = f.expected;
    const QTextBlock block = box.document()->findBlockByNumber(2);
    const qsizetype at = blockStart(box, 2);
    QTextCursor cursor(box.document());
    cursor.setPosition(atBlockStart ? block.position() : block.position() - 1);
    box.setTextCursor(cursor);
    QCOMPARE(box.SelStart(), at);

    QTest::keyClick(&box, Qt::Key(key));
    if (typed.isEmpty()) {
        expected.remove(at + removedAt, 1);
        QCOMPARE(box.SelStart(), at + removedAt);
    } else {
        expected.insert(at, typed);
        QCOMPARE(box.SelStart(), at + 1);
    }
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.Length(), expected.size());
}

void tst_RichTextBox::editsMatchTextModel_data()
{
    QTest::addColumn<qsizetype>("limit");
    QTest::newRow("no drop") << RichTextBox::MaxTextLength;
    // Appends push the oldest lines out again and again, in between the edits.
    QTest::newRow("at a limit") << qsizetype(50000);
}

void tst_RichTextBox::editsMatchTextModel()
{
    // Many edits of every kind at places all over a box holding long lines: after each, the
    // box holds what the same edits make of a plain string, and its counts agree. Where the
    // box drops old text, the model drops what the box says it dropped, which must be the
    // least that brings it within the limit, up to the next line or block start.
    QFETCH(qsizetype, limit);
    RichTextBox box;
    box.setMaxLength(limit);
    qsizetype dropped = 0;
    connect(&box, &RichTextBox::oldTextDropped, &box, [&dropped](qsizetype n) { dropped += n; });
    QString model;
    const QString line = longLine(12000);
    const QString seed = u"a\r\n"_s + line + u"\r\nb\r\n"_s + line.left(6000);
    box.AppendAtEnd(seed);
    model = seed;
    const QString inserts[] = {QString(), u"x"_s, u"日本"_s, u"p\r\nq"_s,
                               u"\r\n"_s, longLine(5000)};
    QRandomGenerator random(1234);
    for (int step = 0; step < 400; ++step) {
        const QByteArray where = QByteArray::number(step);
        const qsizetype pos = random.bounded(int(model.size() + 1));
        box.setSelStart(pos);
        const qsizetype start = box.SelStart();   // falls back from between CR and LF
        QVERIFY2(start == pos || (start == pos - 1 && model.at(start) == u'\r'), where);
        const int kind = random.bounded(5);
        if (kind == 0) {
            box.setSelLength(random.bounded(9000));
            const qsizetype length = box.SelLength();
            QCOMPARE(box.SelText(), model.mid(start, length));
            const QString text = inserts[random.bounded(6)];
            box.setSelText(text);
            model.replace(start, length, text);
            QCOMPARE(box.SelStart(), start + text.size());
        } else if (kind == 1) {
            QTest::keyClick(&box, Qt::Key_Backspace);
            const qsizetype n = start >= 2 && model.mid(start - 2, 2) == u"\r\n"_s ? 2 : qMin<qsizetype>(start, 1);
            model.remove(start - n, n);
            QCOMPARE(box.SelStart(), start - n);
        } else if (kind == 2) {
            QTest::keyClick(&box, Qt::Key_Delete);
            model.remove(start, model.mid(start, 2) == u"\r\n"_s ? 2 : 1);
        } else if (kind == 3) {
            QTest::keyClick(&box, Qt::Key_Return);
            model.insert(start, u"\r\n"_s);
        } else {
            box.AppendAtEnd(inserts[5]);
            model += inserts[5];
            box.flushAppends();
            const qsizetype excess = model.size() - limit;
            if (excess > 0) {
                QVERIFY2(dropped >= excess && dropped <= excess + 4098, where);
                QVERIFY2(dropped == model.size() || model.at(dropped) != u'\n', where);
            } else {
                QCOMPARE(dropped, 0);
            }
            model.remove(0, dropped);
            dropped = 0;
        }
        QVERIFY2(box.Text() == model, where);
        QCOMPARE(box.Length(), model.size());
    }
}

void tst_RichTextBox::limitDropsOldestLines_data()
{
    // What a device sends, as the receive step hands it over, and the limit.
    QTest::addColumn<QString>("stream");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<int>("piece");
    QString lines;
    for (int i = 0; lines.size() < 300000; ++i)
        lines += u"%1 日本語ｶﾅ "_s.arg(i) + QString(i % 83, u'x') + u"\r\n"_s;
    QString subs;
    while (subs.size() < 200000)
        subs += u"[EOF]\r\n"_s;
    QString mixed;
    QRandomGenerator random(77);
    for (int i = 0; mixed.size() < 300000; ++i)
        mixed += longLine(random.bounded(i % 10 == 0 ? 9000 : 120)) + u"\r\n"_s;
    QTest::newRow("lines, small pieces") << lines << qsizetype(20000) << 97;
    QTest::newRow("lines, large pieces") << lines << qsizetype(20000) << 30000;
    QTest::newRow("lines, one piece") << lines << qsizetype(20000) << 1000000;
    QTest::newRow("SUB after SUB") << subs << qsizetype(10000) << 3000;
    QTest::newRow("short and very long lines") << mixed << qsizetype(40000) << 3000;
}

void tst_RichTextBox::limitDropsOldestLines()
{
    QFETCH(QString, stream);
    QFETCH(qsizetype, limit);
    QFETCH(int, piece);
    RichTextBox box;
    box.setMaxLength(limit);
    QCOMPARE(box.MaxLength(), limit);
    qsizetype dropped = 0;
    int drops = 0;
    connect(&box, &RichTextBox::oldTextDropped, &box, [&](qsizetype n) { dropped += n; ++drops; });
    int pieces = 0;
    for (qsizetype at = 0; at < stream.size();) {
        // The receive step hands over CR LF whole.
        qsizetype n = piece;
        if (at + n < stream.size() && stream.at(at + n - 1) == u'\r')
            ++n;
        box.AppendAtEnd(stream.mid(at, n));
        at += n;
        // The receive step lets the main loop run between pieces: now and then a frame passes.
        if (++pieces % 50 == 0)
            QTest::qWait(30);
    }
    box.flushAppends();
    QVERIFY(drops > 0);
    checkTail(box, stream, limit, dropped);

    // More arrives: the box keeps to the limit.
    box.AppendAtEnd(u"\r\nlast line"_s);
    box.flushAppends();
    QVERIFY(box.Text().endsWith(u"\r\nlast line"_s) || limit < 11);
    QVERIFY(box.Length() <= qMax<qsizetype>(limit, 11));
    QCOMPARE(box.Length(), box.Text().size());
}

void tst_RichTextBox::limitCutsEndlessLineAtBlock()
{
    // A device that ends its lines with LF alone: one line without end, cut where a block of
    // the document ends, and going on as before.
    RichTextBox box;
    box.setMaxLength(30000);
    qsizetype dropped = 0;
    connect(&box, &RichTextBox::oldTextDropped, &box, [&dropped](qsizetype n) { dropped += n; });
    const QString line = longLine(200000);
    QString stream = u"head\r\n"_s;
    box.AppendAtEnd(stream);
    for (qsizetype at = 0; at < line.size(); at += 3000) {
        box.AppendAtEnd(line.mid(at, 3000));
        box.flushAppends();
    }
    stream += line;
    checkTail(box, stream, 30000, dropped);
    QVERIFY(box.Length() > 30000 - 4097);
    QCOMPARE(box.LastLine(), box.Text());
    QVERIFY(longestBlock(box) <= 4097);
    // The line still ends with a real break where the device sends one.
    box.AppendAtEnd(u"\r\nend"_s);
    QCOMPARE(box.LastLine(), u"end"_s);
    QVERIFY(box.Text().endsWith(line.right(100) + u"\r\nend"_s));
}

void tst_RichTextBox::limitKeepsSelection_data()
{
    QTest::addColumn<qsizetype>("selStart");
    QTest::addColumn<qsizetype>("selLength");
    QTest::addColumn<qsizetype>("limit");
    // The box holds 1000 lines "line NNNN" CR LF of 11 characters each: 11000 characters.
    QTest::newRow("selection after the cut moves left") << qsizetype(9900) << qsizetype(30) << qsizetype(5500);
    QTest::newRow("selection across the cut is cut") << qsizetype(5000) << qsizetype(2000) << qsizetype(5500);
    QTest::newRow("selection in the dropped text") << qsizetype(100) << qsizetype(20) << qsizetype(5500);
    QTest::newRow("caret at the end") << qsizetype(11000) << qsizetype(0) << qsizetype(100);
    QTest::newRow("limit above the text") << qsizetype(33) << qsizetype(22) << qsizetype(11000);
}

void tst_RichTextBox::limitKeepsSelection()
{
    // A drop keeps the caret and the selection on the text they stood on.
    QFETCH(qsizetype, selStart);
    QFETCH(qsizetype, selLength);
    QFETCH(qsizetype, limit);
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += u"line %1\r\n"_s.arg(i, 4, 10, QChar(u'0'));
    RichTextBox box;
    box.setText(text);
    box.setSelStart(selStart);
    box.setSelLength(selLength);
    box.setMaxLength(limit);
    const qsizetype dropped = text.size() - box.Length();
    QCOMPARE(box.Text(), text.mid(dropped));
    QCOMPARE(dropped % 11, 0);   // whole lines
    QVERIFY(box.Length() <= limit && box.Length() > limit - 11);
    const qsizetype start = qMax(selStart - dropped, qsizetype(0));
    const qsizetype end = qMax(selStart + selLength - dropped, qsizetype(0));
    QCOMPARE(box.SelStart(), start);
    QCOMPARE(box.SelLength(), end - start);
    QCOMPARE(box.SelText(), text.mid(dropped + start, end - start));
}

void tst_RichTextBox::insertedTextTakesSelColor()
{
    RichTextBox box;
    box.setSelColor(Red);
    box.AppendAtEnd(u"red\r\n"_s);
    box.setSelColor(Blue);
    box.setSelText(u"blue"_s);
    QCOMPARE(box.SelColor(), Blue);
    QCOMPARE(colorAt(box, 0), Red);
    QCOMPARE(colorAt(box, 2), Red);
    QCOMPARE(colorAt(box, 5), Blue);
    QCOMPARE(colorAt(box, 8), Blue);
}

void tst_RichTextBox::typingOverSelectionTakesInsertColor()
{
    RichTextBox box;
    box.setSelColor(Blue);
    box.setText(u"abc"_s);
    box.setSelStart(1);
    box.setSelLength(1);
    box.setInsertColor(Red);
    QCOMPARE(colorAt(box, 1), Blue);   // the selection keeps its colour
    QTest::keyClick(&box, Qt::Key_Z);
    QCOMPARE(box.Text(), u"azc"_s);
    QCOMPARE(colorAt(box, 0), Blue);
    QCOMPARE(colorAt(box, 1), Red);
    QCOMPARE(colorAt(box, 2), Blue);
}

void tst_RichTextBox::setSelColorRecoloursSelection()
{
    RichTextBox box;
    box.setSelColor(Blue);
    box.setText(u"ab\r\ncd"_s);
    box.setSelStart(1);
    box.setSelLength(4);   // b CR LF c
    box.setSelColor(Red);
    QCOMPARE(colorAt(box, 0), Blue);
    QCOMPARE(colorAt(box, 1), Red);
    QCOMPARE(colorAt(box, 4), Red);
    QCOMPARE(colorAt(box, 5), Blue);
}

void tst_RichTextBox::keysInsertText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << "abc|a";
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << "abc|\r\n";
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "abc|\r\n";
    QTest::newRow("Shift+Enter is a line break too") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "abc|\r\n";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << "abc|\t";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << "abc";
}

void tst_RichTextBox::keysInsertText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);

    QWidget window;
    auto *box = new RichTextBox(&window);
    new RichTextBox(&window);   // somewhere Tab could move the focus to
    box->setText(u"abc|"_s);
    box->setSelStart(box->Length());
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box->Text(), text);
}

void tst_RichTextBox::inputMethodCommitIsInserted()
{
    RichTextBox box;
    box.setSelColor(Red);
    box.setText(u"ab"_s);
    box.setSelStart(2);
    QInputMethodEvent preedit(u"かんじ"_s, {});
    QCoreApplication::sendEvent(&box, &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(u"漢字"_s);
    QCoreApplication::sendEvent(&box, &commit);
    QCOMPARE(box.Text(), u"ab漢字"_s);
    QCOMPARE(colorAt(box, 3), Red);
}

void tst_RichTextBox::pasteNormalisesLineBreaks()
{
    RichTextBox box;
    QGuiApplication::clipboard()->setText(u"x\ry\nz"_s);
    box.paste();
    QCOMPARE(box.Text(), u"x\r\ny\r\nz"_s);
    QCOMPARE(box.Length(), 7);
}

void tst_RichTextBox::lastLine()
{
    RichTextBox box;
    QCOMPARE(box.LastLine(), QString());
    box.setText(u"one"_s);
    QCOMPARE(box.LastLine(), u"one"_s);
    box.AppendAtEnd(u"\r\ntwo\r\nthree"_s);
    QCOMPARE(box.LastLine(), u"three"_s);
    box.AppendAtEnd(u"\r\n"_s);
    QCOMPARE(box.LastLine(), QString());
}

void tst_RichTextBox::textMid_data()
{
    // Ranges of the LongLineBox text ("head" CR LF and a 20000-character line that runs on
    // through several blocks), relative to where block 1 starts.
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("from the start") << qsizetype(0) << qsizetype(8);
    QTest::newRow("the break") << qsizetype(4) << qsizetype(2);
    QTest::newRow("across a continuation") << qsizetype(4000) << qsizetype(300);
    QTest::newRow("across several") << qsizetype(3) << qsizetype(12000);
    QTest::newRow("past the end") << qsizetype(19990) << qsizetype(500);
    QTest::newRow("empty") << qsizetype(77) << qsizetype(0);
    QTest::newRow("everything") << qsizetype(0) << qsizetype(30000);
}

void tst_RichTextBox::textMid()
{
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    LongLineBox f;
    QCOMPARE(f.box.TextMid(start, length), f.expected.mid(start, length));
}

void tst_RichTextBox::textPieces_data()
{
    // The text a device sent, the monitor's limit and the size of the pieces asked for.
    QTest::addColumn<QString>("stream");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<qsizetype>("piece");
    QTest::newRow("short lines") << numberedLines(3000) << RichTextBox::MaxTextLength << qsizetype(5000);
    QTest::newRow("lines that run on through blocks")
        << QStringLiteral("head\r\n") + longLine(20000) + QStringLiteral("\r\n") + numberedLines(50)
        << RichTextBox::MaxTextLength << qsizetype(3000);
    QTest::newRow("one piece") << numberedLines(300) << RichTextBox::MaxTextLength << qsizetype(1 << 16);
    QTest::newRow("after old text was dropped") << numberedLines(3000) << qsizetype(20000) << qsizetype(4000);
    QTest::newRow("empty") << QString() << RichTextBox::MaxTextLength << qsizetype(100);
}

void tst_RichTextBox::textPieces()
{
    QFETCH(QString, stream);
    QFETCH(qsizetype, limit);
    QFETCH(qsizetype, piece);
    RichTextBox box;
    box.setMaxLength(limit);
    appendInPieces(box, stream);
    const QStringList pieces = box.TextPieces(piece);
    QCOMPARE(pieces.join(QString()), box.Text());
    for (const QString &p : pieces) {
        QVERIFY(!p.isEmpty());
        QVERIFY2(p.size() < piece + 4100, qPrintable(QString::number(p.size())));
    }
    // A snapshot: what the box does next leaves it as it was.
    const QString before = pieces.join(QString());
    box.AppendAtEnd(QStringLiteral("more\r\n"));
    box.setSelStart(0);
    box.setSelText(QStringLiteral("front "));
    box.flushAppends();
    QCOMPARE(pieces.join(QString()), before);
}

void tst_RichTextBox::linesOfTheScrollbar_data()
{
    // The text a device sends, and the monitor's limit.
    QTest::addColumn<QString>("stream");
    QTest::addColumn<qsizetype>("limit");
    QString wrapped;
    QRandomGenerator random(5);
    for (int i = 0; i < 300; ++i)
        wrapped += QString::number(i) + u' ' + longLine(random.bounded(20, 900)) + QStringLiteral("\r\n");
    QTest::newRow("short lines") << numberedLines(3000) << RichTextBox::MaxTextLength;
    QTest::newRow("lines that wrap") << wrapped << RichTextBox::MaxTextLength;
    QTest::newRow("lines that run on through blocks")
        << QStringLiteral("head\r\n") + longLine(20000) + QStringLiteral("\r\n") + numberedLines(50) + longLine(9000)
        << RichTextBox::MaxTextLength;
    QTest::newRow("a line that never ends") << longLine(30000) << RichTextBox::MaxTextLength;
    QTest::newRow("empty lines") << QString(4000, u'\r') << RichTextBox::MaxTextLength;
    QTest::newRow("after old text was dropped") << numberedLines(3000) << qsizetype(20000);
}

void tst_RichTextBox::linesOfTheScrollbar()
{
    // The scrollbar counts lines: every line start of the text is a line, in order, and so is
    // the start of each block a line runs on into. Each line maps back to its start, and shows
    // at the top of the view when the bar is set to it.
    QFETCH(QString, stream);
    QFETCH(qsizetype, limit);
    RichTextBox box;
    QVERIFY(showBox(box));
    box.setMaxLength(limit);
    appendInPieces(box, stream);
    const QString text = box.Text();
    QVERIFY(limit == RichTextBox::MaxTextLength || text.size() < stream.size());

    QList<qsizetype> starts{0};
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
        starts.append(at + 1);
    int runsOn = 0;
    for (QTextBlock b = box.document()->firstBlock().next(); b.isValid(); b = b.next()) {
        const qsizetype at = box.fromDocPos(b.position());
        if (text.mid(at - 2, 2) != QLatin1String("\r\n"))
            ++runsOn;
    }
    QCOMPARE(box.LineCount(), starts.size() + runsOn);
    qsizetype previous = -1;
    int next = 0;
    for (qint64 line = 0; line < box.LineCount(); ++line) {
        const qsizetype at = box.LineStart(line);
        QVERIFY2(at > previous, qPrintable(QString::number(line)));
        QCOMPARE(box.LineOf(at), line);
        if (next < starts.size() && starts.at(next) == at)
            ++next;
        else
            QVERIFY2(at > 0 && text.mid(at - 2, 2) != QLatin1String("\r\n"), qPrintable(QString::number(line)));
        previous = at;
    }
    QCOMPARE(next, starts.size());

    const QScrollBar *bar = box.lineScrollBar();
    QVERIFY(box.following());
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(box.TopLine(), bar->maximum());
    const qint64 count = box.LineCount();
    for (const qint64 line : {qint64(0), qint64(1), count / 3, count / 2, count - 40, count - 1}) {
        if (line < 0)
            continue;
        box.scrollToLine(line);
        if (line < bar->maximum()) {
            QVERIFY(!box.following());
            QCOMPARE(bar->value(), line);
            QCOMPARE(box.TopLine(), line);
            QCOMPARE(firstShown(box), box.LineStart(line));
        } else {
            // The last screen: the view shows the end.
            QVERIFY(box.following());
            QCOMPARE(bar->value(), bar->maximum());
        }
        QVERIFY(bar->pageStep() >= 1);
    }
}

void tst_RichTextBox::viewMovesByWhatItSays_data()
{
    // From the middle of 20000 short lines, shown without anything before it ever having been
    // shown: what the operator does, and how many lines the top moves by (a row is
    // a line here; `page` stands for the rows in view).
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("page");
    QTest::newRow("wheel towards the start") << "wheel -1" << -3 << false;
    QTest::newRow("wheel towards the end") << "wheel 1" << 3 << false;
    QTest::newRow("wheel, five notches back") << "wheel -5" << -15 << false;
    QTest::newRow("bar's arrow up") << "arrow -1" << -1 << false;
    QTest::newRow("bar's arrow down") << "arrow 1" << 1 << false;
    QTest::newRow("beside the thumb, above") << "bar page -1" << -1 << true;
    QTest::newRow("beside the thumb, below") << "bar page 1" << 1 << true;
    QTest::newRow("PgUp") << "key PgUp" << -1 << true;
    QTest::newRow("PgDn") << "key PgDn" << 1 << true;
}

void tst_RichTextBox::viewMovesByWhatItSays()
{
    QFETCH(QString, action);
    QFETCH(int, lines);
    QFETCH(bool, page);
    RichTextBox box;
    QVERIFY(showBox(box));
    box.setText(numberedLines(20000));
    // The top at the start of a block of the document, the one before never laid out.
    const QTextBlock block = box.document()->findBlockByNumber(box.document()->blockCount() / 2);
    const qint64 middle = box.LineOf(box.fromDocPos(block.position()));
    QVERIFY(middle > 5000 && middle < 15000);
    QVERIFY(block.previous().layout()->lineCount() == 0);
    box.scrollToLine(middle);
    QCOMPARE(box.TopLine(), middle);
    QScrollBar *bar = box.lineScrollBar();
    QVERIFY(qAbs(bar->pageStep() - rowsInView(box)) <= 1);

    const QStringList words = action.split(u' ');
    const int n = words.last().toInt();
    if (words.first() == u"wheel") {
        turnWheel(box.viewport(), n);
    } else if (words.first() == u"arrow") {
        bar->triggerAction(n > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    } else if (words.first() == u"bar") {
        bar->triggerAction(n > 0 ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
    } else {
        box.setFocus();
        QTest::keyClick(&box, words.last() == u"PgUp" ? Qt::Key_PageUp : Qt::Key_PageDown);
    }
    const int moved = int(box.TopLine() - middle);
    if (page)
        QVERIFY2(moved * lines >= rowsInView(box) - 1 && moved * lines <= rowsInView(box), qPrintable(QString::number(moved)));
    else
        QCOMPARE(moved, lines);
    QCOMPARE(bar->value(), box.TopLine());
    QCOMPARE(firstShown(box), box.LineStart(box.TopLine()));
    QVERIFY(!box.following());
}

void tst_RichTextBox::heldView_data()
{
    // How the operator leaves the end.
    QTest::addColumn<QString>("how");
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("scrollbar") << "bar";
    QTest::newRow("scrollbar's arrow") << "arrow";
    QTest::newRow("PgUp") << "PgUp";
    QTest::newRow("Ctrl+Home") << "Ctrl+Home";
    QTest::newRow("a click in the text") << "click";
    QTest::newRow("a selection with the keys") << "Shift+Up";
}

void tst_RichTextBox::heldView()
{
    // Once held, what arrives goes to the end: the view, the caret and the selection stay.
    QFETCH(QString, how);
    RichTextBox box;
    QVERIFY(showBox(box));
    QList<bool> changes;
    connect(&box, &RichTextBox::followingChanged, &box, [&changes](bool f) { changes.append(f); });
    appendInPieces(box, numberedLines(500));
    QVERIFY(box.following());
    box.setFocus();
    QScrollBar *bar = box.lineScrollBar();
    if (how == u"wheel")
        turnWheel(box.viewport(), -4);
    else if (how == u"bar")
        bar->setValue(bar->maximum() / 2);
    else if (how == u"arrow")
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (how == u"PgUp")
        QTest::keyClick(&box, Qt::Key_PageUp);
    else if (how == u"Ctrl+Home")
        QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
    else if (how == u"click")
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(30, 40));
    else
        QTest::keyClick(&box, Qt::Key_Up, Qt::ShiftModifier);
    QVERIFY(!box.following());
    QCOMPARE(changes, QList<bool>{false});
    QCOMPARE(box.heldArrivals(), 0);

    // A selection the operator makes, where the view is.
    const qsizetype start = firstShown(box) + 3;
    box.setSelStart(start);
    box.setSelLength(25);
    const QString selected = box.SelText();
    const qint64 top = box.TopLine();
    const int value = bar->value();
    const int maximum = bar->maximum();
    qsizetype arrived = 0;
    connect(&box, &RichTextBox::heldArrivalsChanged, &box, [&arrived](qsizetype n) { arrived = n; });

    const QString more = numberedLines(300, 500);
    appendInPieces(box, more);
    QCOMPARE(box.Length(), numberedLines(800).size());
    QCOMPARE(box.TopLine(), top);
    QCOMPARE(firstShown(box), box.LineStart(top));
    QCOMPARE(box.SelStart(), start);
    QCOMPARE(box.SelText(), selected);
    QCOMPARE(box.heldArrivals(), more.size());
    QCOMPARE(arrived, more.size());
    QCOMPARE(bar->value(), value);
    QCOMPARE(bar->maximum(), maximum + 300);
    QVERIFY(!box.following());
    QCOMPARE(changes, QList<bool>{false});
}

void tst_RichTextBox::viewFollowsAgain_data()
{
    // How the view comes back to the end after text arrived while it was held, and where the
    // caret then stands: at the end, as the arrivals would have put it, or where the program
    // put it.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("caretAtEnd");
    QTest::newRow("wheel to the end") << "wheel" << true;
    QTest::newRow("scrollbar to its end") << "bar" << true;
    QTest::newRow("Ctrl+End") << "Ctrl+End" << true;
    QTest::newRow("the program puts the caret at the end") << "SelStart" << true;
    QTest::newRow("follow()") << "follow" << true;
    QTest::newRow("a new text") << "setText" << false;
}

void tst_RichTextBox::viewFollowsAgain()
{
    QFETCH(QString, how);
    QFETCH(bool, caretAtEnd);
    RichTextBox box;
    QVERIFY(showBox(box));
    appendInPieces(box, numberedLines(500));
    box.setFocus();
    QScrollBar *bar = box.lineScrollBar();
    bar->setValue(100);
    box.setSelStart(box.LineStart(110));
    box.setSelLength(30);
    appendInPieces(box, numberedLines(100, 500));
    QVERIFY(!box.following());
    QCOMPARE(box.SelLength(), 30);

    if (how == u"wheel") {
        for (int turns = 0; turns < 100 && !box.following(); ++turns)
            turnWheel(box.viewport(), 5);
    }
    else if (how == u"bar")
        bar->setValue(bar->maximum());
    else if (how == u"Ctrl+End")
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    else if (how == u"SelStart")
        box.setSelStart(box.Length());
    else if (how == u"follow")
        box.follow();
    else
        box.setText(numberedLines(500));
    QVERIFY(box.following());
    QCOMPARE(box.heldArrivals(), 0);
    QCOMPARE(box.SelLength(), 0);
    QCOMPARE(box.SelStart() == box.Length(), caretAtEnd);

    // What arrives now moves the caret and the view to the end, as it always did.
    box.setSelStart(3);
    box.setSelLength(4);
    appendInPieces(box, QStringLiteral("last\r\n"));
    QCOMPARE(box.SelStart(), box.Length());
    QCOMPARE(box.SelLength(), 0);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(box.TopLine(), bar->maximum());
}

void tst_RichTextBox::heldViewAcrossDroppedText()
{
    // At the limit, every showing drops the oldest lines: a held view stays on the text it
    // shows, and shows the start once that text has gone.
    RichTextBox box;
    QVERIFY(showBox(box));
    box.setMaxLength(30000);
    appendInPieces(box, numberedLines(2000));
    const QString text = box.Text();
    box.scrollToLine(box.LineCount() / 2);
    const qsizetype at = firstShown(box);
    const QString shown = text.mid(at, 40);
    qsizetype dropped = 0;
    connect(&box, &RichTextBox::oldTextDropped, &box, [&dropped](qsizetype n) { dropped += n; });
    int next = 2000;
    while (dropped < at) {
        appendInPieces(box, numberedLines(100, next));
        next += 100;
        QVERIFY(!box.following());
        if (dropped < at) {
            QCOMPARE(firstShown(box), at - dropped);
            QCOMPARE(box.TextMid(firstShown(box), 40), shown);
            QCOMPARE(box.lineScrollBar()->value(), box.TopLine());
        }
    }
    QCOMPARE(firstShown(box), 0);
    QCOMPARE(box.TopLine(), 0);
    QCOMPARE(box.lineScrollBar()->value(), 0);
}

void tst_RichTextBox::viewKeepsItsPlaceAcrossResize_data()
{
    // A new width lays every block out again (QPlainTextEdit counts each as one row until it
    // is shown again): a held view keeps its top line, a following view the end.
    QTest::addColumn<bool>("held");
    QTest::addColumn<int>("width");
    QTest::newRow("held, narrower") << true << 200;
    QTest::newRow("held, wider") << true << 900;
    QTest::newRow("following, narrower") << false << 200;
    QTest::newRow("following, wider") << false << 900;
}

void tst_RichTextBox::viewKeepsItsPlaceAcrossResize()
{
    QFETCH(bool, held);
    QFETCH(int, width);
    RichTextBox box;
    QVERIFY(showBox(box));
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QString::number(i) + u' ' + longLine(i % 50 * 3) + QStringLiteral("\r\n");
    appendInPieces(box, text);
    if (held)
        box.scrollToLine(1234);
    box.resize(width, box.height());
    QTRY_COMPARE(box.viewport()->width(), width - box.lineScrollBar()->width() - 2 * box.frameWidth());
    QCOMPARE(box.following(), !held);
    if (held) {
        QCOMPARE(box.TopLine(), 1234);
        QCOMPARE(firstShown(box), box.LineStart(1234));
        QCOMPARE(box.lineScrollBar()->value(), 1234);
    } else {
        QCOMPARE(box.lineScrollBar()->value(), box.lineScrollBar()->maximum());
        QCOMPARE(box.TopLine(), box.lineScrollBar()->maximum());
    }
}

void tst_RichTextBox::caretToEndInPlaceKeepsHeldView()
{
    RichTextBox box;
    QVERIFY(showBox(box));
    appendInPieces(box, numberedLines(500));
    box.scrollToLine(120);
    box.setSelStart(box.LineStart(125));
    box.setSelLength(5);
    box.caretToEndInPlace();
    QCOMPARE(box.SelStart(), box.Length());
    QCOMPARE(box.SelLength(), 0);
    QCOMPARE(box.TopLine(), 120);
    QVERIFY(!box.following());
    // What arrives goes in after the caret at the end; the view stays.
    appendInPieces(box, numberedLines(50, 500));
    QCOMPARE(box.SelStart(), box.Length());
    QCOMPARE(box.TopLine(), 120);

    // While the view follows, it is the caret to the end, as always.
    box.follow();
    box.setSelStart(7);
    box.caretToEndInPlace();
    QCOMPARE(box.SelStart(), box.Length());
    QVERIFY(box.following());
}

void tst_RichTextBox::showRangeSelectsAndShows()
{
    RichTextBox box;
    QVERIFY(showBox(box));
    const QString text = numberedLines(3000);
    appendInPieces(box, text);
    const qsizetype start = text.indexOf(QStringLiteral("line 01234"));
    box.showRange(start, 10);
    QCOMPARE(box.SelStart(), start);
    QCOMPARE(box.SelText(), QStringLiteral("line 01234"));
    QVERIFY(!box.following());
    const qint64 line = box.LineOf(start);
    QVERIFY(box.TopLine() <= line && line < box.TopLine() + rowsInView(box));

    // A range taller than the view shows its start.
    box.showRange(box.LineStart(100), box.LineStart(400) - box.LineStart(100));
    QCOMPARE(box.TopLine(), 100);
    appendInPieces(box, QStringLiteral("more\r\n"));
    QCOMPARE(box.SelStart(), box.LineStart(100));
    QCOMPARE(box.TopLine(), 100);
}

void tst_RichTextBox::saveFileWritesCp932()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.txt"_s);
    RichTextBox box;
    const QString text = u"日本語 ｶﾅ\\\r\n～"_s + QChar(Cp932::placeholderBase + 0xFF) + u"\r\n"_s;
    box.setText(text);
    box.SaveFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Cp932::encode(text));
    QCOMPARE(Cp932::encode(text).right(5), QByteArray("\x81\x60\xFF\r\n"));
}

void tst_RichTextBox::saveFileFailureKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.txt"_s);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents\r\n");
    }
    RichTextBox box;
    box.setText(QString(4096, u'x'));

#ifdef Q_OS_UNIX
    {
        // The disk "fills" after 100 bytes: the save fails part-way through.
        FileSizeLimit limit(100);
        QVERIFY(limit.active());
        try {
            box.SaveFile(path);
            QFAIL("a save that cannot be written must fail");
        } catch (const Platform::Error &e) {
            QCOMPARE(e.number(), int(Platform::errFile));
            QVERIFY(e.description().contains(path));
        }
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old contents\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"out.txt"_s});
#endif

    // A folder that does not exist: nothing can be written.
    QVERIFY_THROWS_EXCEPTION(Platform::Error, box.SaveFile(dir.filePath(u"missing/out.txt"_s)));
}

QTEST_MAIN(tst_RichTextBox)
#include "tst_richtextbox.moc"
