#include "platform/richtextbox.h"

#include "platform/desktop.h"
#include "platform/textfile.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <utility>

using namespace Qt::StringLiterals;

// How the text is kept. A line break is either a paragraph separator, which ends a block of the
// document, or a line separator (U+2028) inside a block; both stand for one CR LF pair. Breaks
// are inserted as line separators until the block holds BlockChars characters, then the next
// break starts a new block. This keeps the number of blocks, and so the memory the document and
// the view keep for each block (a layout of some 400 bytes once it has been shown), small: a
// monitor that shows every line it receives would otherwise need ten times the size of its
// text. Only the last block is laid out again when text is appended, so its size bounds the
// cost of an append.
//
// A block is always laid out whole, so a line that never ends (a device that ends its lines
// with LF alone, which the terminal drops, or sends no breaks at all) must not grow one block
// without end: each append would lay out the whole line again. Appended and inserted text that
// would make a block longer than MaxBlockChars goes on in a new block, and the paragraph
// separator between the two is a continuation, not a line break: it counts as nothing in Text
// and in every position. On screen the line wraps there, as it would at the box's edge. The
// block that ends in a continuation has the user state Continued; every other block has
// RealBreak. Qt keeps a block's state when text is removed or inserted inside it; when blocks
// merge, the merged block keeps the state of the last one, which is the state of the separator
// that now ends it; when a block is split, the first part keeps the state and the new blocks
// have none (-1). So after every change the new blocks take over the state from the block they
// were split from, which now ends in a separator that was typed or inserted, a real break.
//
// Positions in CR LF units: document position d lies in block k; what the breaks before it add
// is the sum of m_extras over blocks 0..k-1 plus the line separators in block k before d.
//
// The scrollbar. QPlainTextEdit scrolls in rows: its own scrollbar counts the rows of every
// block that has been laid out and one row for any other block, so with a few kilobytes to a
// block its thumb would say little about where the view is (and steps over blocks never shown
// would jump by whole blocks). That scrollbar stays hidden and keeps doing what it does for the
// view; the box shows a scrollbar of its own that counts lines: m_lines holds each block's
// line count (one more than its line separators, so that a line which runs on through
// several blocks counts once in each), with its sums before every block. A value of the bar
// is a line, found among the blocks by those sums, then within its block; that block alone is
// laid out to find the row the line starts in, and QPlainTextEdit is scrolled to that row. The
// view's top row maps back the same way. The rows the hidden scrollbar steps over (wheel,
// arrows) are laid out first, so those steps move by rows on screen.
//
// Following or held. While the view follows, appended text brings the caret and the view to
// the end, as the receive display requires. Once the operator holds the view, appended text is
// put in at the end through a cursor of the box's own, which moves neither the editor's caret
// nor its top block; dropping old text shifts every block number, so the view's top is taken
// as a document position before the drop and put back after it.
//
// The text is kept within MaxLength() by dropping its oldest lines after appended pieces go in,
// so a device that never stops sending neither fills the memory nor runs the document's int
// positions over. The cut lies at or after the point where exactly the excess would go: at the
// first line start or block start from there, whichever comes first. Lines end within a few
// kilobytes of the point, so the cut is a line start unless the line there is longer than a
// block, and then it is the start of one of its continuation blocks: a block is never split.
// Only the blocks before the cut are walked and removed, so a drop costs about what it drops.
// With undo off, Qt compacts the document's character store now and then as removed text
// piles up in it, so memory stays flat under a stream without end (the flood benchmark).

namespace Platform {

namespace {

constexpr QChar LineSeparator = QChar(QChar::LineSeparator);
constexpr QChar ParagraphSeparator = QChar(QChar::ParagraphSeparator);
constexpr int BlockChars = 2048;
constexpr int MaxBlockChars = 2 * BlockChars;
constexpr int RealBreak = 0;
constexpr int Continued = 1;

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == LineSeparator || c == ParagraphSeparator;
}

// Whether the paragraph separator that ends `block` continues its line in the next block.
bool continues(const QTextBlock &block)
{
    return block.isValid() && block.userState() == Continued && block.next().isValid();
}

// Document text that begins in `block` with every break as CR LF and every continuation as
// nothing.
QString toCrLf(const QString &raw, qsizetype reserve, QTextBlock block)
{
    QString out;
    out.reserve(reserve);
    const QChar *p = raw.constData();
    const QChar *end = p + raw.size();
    const QChar *run = p;
    for (; p != end; ++p) {
        if (*p == LineSeparator || *p == ParagraphSeparator) {
            out.append(run, p - run);
            if (*p == LineSeparator || !continues(block))
                out += u"\r\n"_s;
            if (*p == ParagraphSeparator)
                block = block.next();
            run = p + 1;
        }
    }
    out.append(run, end - run);
    return out;
}

// Blocks from `first` to `last` that were made by splitting a block (state -1) take over its
// state, and the block they were split from now ends in a real break.
void takeOverStates(const QTextBlock &first, const QTextBlock &last)
{
    QTextBlock previous;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (b.userState() != RealBreak && b.userState() != Continued) {
            if (previous.isValid()) {
                b.setUserState(previous.userState());
                previous.setUserState(RealBreak);
            } else {
                b.setUserState(RealBreak);
            }
        }
        previous = b;
        if (b == last)
            break;
    }
}

// What a block adds to the CR LF units of its characters (see m_extras), and the lines the
// scrollbar counts in it.
struct BlockCounts
{
    int extra;
    int lines;
};

BlockCounts countBlock(const QTextBlock &block)
{
    const int separators = int(block.text().count(LineSeparator));
    int extra = separators;
    if (block.next().isValid())
        extra += continues(block) ? -1 : 1;
    return {extra, separators + 1};
}

QPlainTextDocumentLayout *plainLayout(const QTextDocument *doc)
{
    return qobject_cast<QPlainTextDocumentLayout *>(doc->documentLayout());
}

// The direction in which a key moves the caret and so the view: -1 towards the start, 1
// towards the end, 0 for every key that does not move it.
int viewKeyDirection(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
    case Qt::Key_Left:
        return -1;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Right:
        return 1;
    default:
        return 0;
    }
}

} // namespace

RichTextBox::RichTextBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // No undo history, and no block limit: the box keeps its text within MaxLength() itself.
    setUndoRedoEnabled(false);
    setMaximumBlockCount(0);
    setCenterOnScroll(false);
    // Long lines wrap at the box's width. Only the lines in view are laid out, so wrapping
    // costs about what unwrapped lines cost, however much text the box holds.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab and Enter are text here: in direct-send mode both are typed into the monitor.
    setTabChangesFocus(false);
    m_insertFormat.setForeground(colorFromValue(m_selColor));

    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &RichTextBox::flushAppends);

    document()->firstBlock().setUserState(RealBreak);
    recountBlocks();
    connect(document(), &QTextDocument::contentsChange, this, &RichTextBox::trackChange);

    // The scrollbar that counts lines stands where QPlainTextEdit's own would; that one stays
    // hidden and reports every move of the view, which the line bar then follows (at most once
    // per pass of the event loop, however often the view moved meanwhile).
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lineBar = new QScrollBar(Qt::Vertical, this);
    m_lineBar->setObjectName(QStringLiteral("lineScrollBar"));
    m_lineBar->setSingleStep(1);
    m_lineBar->installEventFilter(this);
    connect(m_lineBar, &QScrollBar::actionTriggered, this, &RichTextBox::lineBarAction);
    connect(m_lineBar, &QScrollBar::valueChanged, this, &RichTextBox::lineBarMoved);
    m_lineBarSync.setSingleShot(true);
    m_lineBarSync.setInterval(0);
    connect(&m_lineBarSync, &QTimer::timeout, this, &RichTextBox::syncLineBar);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &RichTextBox::scheduleLineBarSync);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &RichTextBox::scheduleLineBarSync);
    placeLineBar();
    syncLineBar();
}

void RichTextBox::BlockSums::reset(const QList<int> &counts)
{
    m_marks.resize(counts.size() + 1);
    qint64 sum = 0;
    m_marks[0] = 0;
    for (qsizetype i = 0; i < counts.size(); ++i) {
        sum += counts.at(i);
        m_marks[i + 1] = sum;
    }
}

void RichTextBox::BlockSums::replace(int first, int oldCount, const QList<int> &counts)
{
    // Marks are sums plus a constant that only the differences cancel, so either side of the
    // change may keep its marks as they are: a change near the end rewrites the marks after
    // it, one near the start those before it. The first mark stands for the start of the text.
    const int newCount = int(counts.size());
    qint64 sum = 0;
    for (const int c : counts)
        sum += c;
    const qint64 delta = sum - (m_marks.at(first + oldCount) - m_marks.at(first));
    const qsizetype after = m_marks.size() - 1 - (first + oldCount);
    if (after <= first) {
        m_marks.remove(first + 1, oldCount);
        m_marks.insert(first + 1, newCount, 0);
        qint64 at = m_marks.at(first);
        for (int i = 0; i < newCount; ++i) {
            at += counts.at(i);
            m_marks[first + 1 + i] = at;
        }
        for (qsizetype j = first + newCount + 1; j < m_marks.size(); ++j)
            m_marks[j] += delta;
    } else {
        m_marks.remove(first, oldCount);
        m_marks.insert(first, newCount, 0);
        qint64 at = m_marks.at(first + newCount);
        for (int i = newCount - 1; i >= 0; --i) {
            at -= counts.at(i);
            m_marks[first + i] = at;
        }
        for (int j = 0; j < first; ++j)
            m_marks[j] -= delta;
    }
}

int RichTextBox::BlockSums::blockAt(qint64 sum) const
{
    const auto it = std::upper_bound(m_marks.cbegin(), m_marks.cend() - 1, m_marks.first() + sum);
    return qBound(0, int(it - m_marks.cbegin()) - 1, blocks() - 1);
}

QString RichTextBox::toDocumentText(const QString &text, qsizetype &blockLength, QList<qsizetype> &continuations) const
{
    const qsizetype n = text.size();
    if (blockLength + n <= MaxBlockChars && std::none_of(text.cbegin(), text.cend(), isBreak)) {
        blockLength += n;
        return text;
    }
    QString out;
    out.reserve(n + 1);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!isBreak(c)) {
            // A full block: the line goes on in the next one (never between a surrogate pair).
            if (blockLength >= MaxBlockChars && !c.isLowSurrogate()) {
                continuations.append(out.size());
                blockLength = 0;
            }
            out += c;
            ++blockLength;
            continue;
        }
        if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
            ++i;
        if (blockLength >= BlockChars) {
            out += u'\n';   // QTextCursor::insertText makes it a paragraph separator
            blockLength = 0;
        } else {
            out += LineSeparator;
            ++blockLength;
        }
    }
    return out;
}

void RichTextBox::insertDocumentText(QTextCursor &cursor, const QString &text, const QList<qsizetype> &continuations)
{
    // One edit, so the view lays out the blocks it makes when they are shown, not each as it
    // is filled. The blocks' states are settled here after each step, as trackChange does at
    // the end, so that each continuation can be marked on the block it ends.
    const QTextDocument *doc = document();
    cursor.beginEditBlock();
    qsizetype from = 0;
    for (qsizetype i = 0; i <= continuations.size(); ++i) {
        const qsizetype at = i < continuations.size() ? continuations.at(i) : text.size();
        const int start = cursor.selectionStart();
        cursor.insertText(from == 0 && at == text.size() ? text : text.mid(from, at - from), m_insertFormat);
        takeOverStates(doc->findBlock(start), cursor.block());
        if (i == continuations.size())
            break;
        QTextBlock ended = cursor.block();
        cursor.insertBlock();
        takeOverStates(ended, cursor.block());
        ended.setUserState(Continued);
        from = at;
    }
    cursor.endEditBlock();
}

void RichTextBox::trackChange(int from, int removed, int added)
{
    // The range [from, from + removed) of the old text became [from, from + added). Blocks made
    // by splitting one take over its state; the blocks the range touches get their extra units
    // counted again; the old blocks' counts go.
    Q_UNUSED(removed);
    const QTextDocument *doc = document();
    const int newBlockCount = doc->blockCount();
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + added);
    if (!last.isValid())
        last = doc->lastBlock();
    if (!first.isValid()) {
        recountBlocks();
        return;
    }
    takeOverStates(first, last);

    const int b0 = first.blockNumber();
    const int newSpan = last.blockNumber() - b0 + 1;
    const int oldSpan = newSpan - (newBlockCount - m_blockCount);
    if (oldSpan < 1 || b0 + oldSpan > m_extras.blocks()) {
        recountBlocks();
        return;
    }
    QList<int> extras;
    QList<int> lines;
    extras.reserve(newSpan);
    lines.reserve(newSpan);
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const BlockCounts counts = countBlock(b);
        extras.append(counts.extra);
        lines.append(counts.lines);
        if (b == last)
            break;
    }
    m_extras.replace(b0, oldSpan, extras);
    m_lines.replace(b0, oldSpan, lines);
    m_blockCount = newBlockCount;
}

void RichTextBox::recountBlocks()
{
    QList<int> extras;
    QList<int> lines;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (b.userState() != Continued)
            b.setUserState(RealBreak);
        const BlockCounts counts = countBlock(b);
        extras.append(counts.extra);
        lines.append(counts.lines);
    }
    m_extras.reset(extras);
    m_lines.reset(lines);
    m_blockCount = document()->blockCount();
}

QString RichTextBox::Text() const
{
    sync();
    return toCrLf(document()->toRawText(), Length(), document()->firstBlock());
}

void RichTextBox::setText(const QString &text)
{
    // Whatever was still waiting to be appended is replaced with the rest.
    m_pending.clear();
    m_pendingContinuations.clear();
    m_pendingLength = 0;
    m_flushTimer.stop();
    // Replaces everything; the caret goes to the start, as after loading a box afresh.
    qsizetype blockLength = 0;
    QList<qsizetype> continuations;
    const QString converted = toDocumentText(text, blockLength, continuations);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    insertDocumentText(cursor, converted, continuations);
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
    // A new text is shown from its start, and what arrives next follows it as usual.
    const bool wasHeld = !m_following;
    const bool hadArrivals = m_heldArrivals != 0;
    m_following = true;
    m_heldArrivals = 0;
    if (hadArrivals)
        Q_EMIT heldArrivalsChanged(0);
    if (wasHeld)
        Q_EMIT followingChanged(true);
    syncLineBar();
}

qsizetype RichTextBox::Length() const
{
    // characterCount() includes the separator after the last block; the breaks add what
    // m_extras says (a separator that ends a line counts twice, a continuation not at all).
    return qsizetype(document()->characterCount()) - 1 + m_extras.total() + m_pendingLength;
}

int RichTextBox::toDocPos(qsizetype pos) const
{
    sync();
    const QTextDocument *doc = document();
    pos = qBound<qsizetype>(0, pos, Length());

    // Where each block starts in CR LF units; find the last block starting at or before pos.
    const auto blockStart = [&](int k) {
        return doc->findBlockByNumber(k).position() + m_extras.before(k);
    };
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (blockStart(mid) <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);

    // Walk the block: a line separator counts two. A position between the CR and the LF of a
    // break falls back to the end of the line.
    const QString text = block.text();
    qsizetype units = pos - blockStart(lo);
    int offset = 0;
    while (offset < text.size() && units > 0) {
        const qsizetype width = text.at(offset) == LineSeparator ? 2 : 1;
        if (units < width)
            break;
        units -= width;
        ++offset;
    }
    return block.position() + offset;
}

qsizetype RichTextBox::fromDocPos(int docPos) const
{
    sync();
    const QTextDocument *doc = document();
    docPos = qBound(0, docPos, doc->characterCount() - 1);
    const QTextBlock block = doc->findBlock(docPos);
    const int k = block.blockNumber();
    const int inBlock = docPos - block.position();
    const qsizetype lsInBlock = QStringView(block.text()).left(inBlock).count(LineSeparator);
    return qsizetype(docPos) + m_extras.before(k) + lsInBlock;
}

qsizetype RichTextBox::SelStart() const
{
    sync();
    return fromDocPos(textCursor().selectionStart());
}

void RichTextBox::setSelStart(qsizetype pos)
{
    sync();
    QTextCursor cursor = textCursor();
    cursor.setPosition(toDocPos(pos));
    setTextCursor(cursor);
    // The caret to the end: the program asks to show the end, and what arrives follows it.
    if (pos >= Length())
        follow();
}

qsizetype RichTextBox::SelLength() const
{
    sync();
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return 0;
    return fromDocPos(cursor.selectionEnd()) - fromDocPos(cursor.selectionStart());
}

void RichTextBox::setSelLength(qsizetype length)
{
    sync();
    // Selects from SelStart forward, as the program always sets SelStart first.
    QTextCursor cursor = textCursor();
    const int startDoc = cursor.selectionStart();
    const int end = toDocPos(fromDocPos(startDoc) + qMax<qsizetype>(0, length));
    cursor.setPosition(startDoc);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QString RichTextBox::SelText() const
{
    sync();
    const QTextCursor cursor = textCursor();
    const QString selected = cursor.selectedText();
    return toCrLf(selected, selected.size() + 64, document()->findBlock(cursor.selectionStart()));
}

void RichTextBox::setSelText(const QString &text)
{
    sync();
    QTextCursor cursor = textCursor();
    qsizetype blockLength = cursor.block().length();
    QList<qsizetype> continuations;
    const QString converted = toDocumentText(text, blockLength, continuations);
    insertDocumentText(cursor, converted, continuations);
    setTextCursor(cursor);
}

int32_t RichTextBox::SelColor() const
{
    return m_selColor;
}

void RichTextBox::setSelColor(int32_t color)
{
    sync();
    setInsertColor(color);
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(m_insertFormat);
}

void RichTextBox::setInsertColor(int32_t color)
{
    sync();
    m_selColor = color;
    m_insertFormat.setForeground(colorFromValue(color));
    if (!textCursor().hasSelection())
        setCurrentCharFormat(m_insertFormat);
}

int32_t RichTextBox::BackColor() const
{
    return m_backColor;
}

void RichTextBox::setBackColor(int32_t color)
{
    m_backColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, colorFromValue(color));
    setPalette(pal);
}

QString RichTextBox::LastLine() const
{
    sync();
    // The line may begin some blocks back, where it was continued from block to block.
    QStringList parts;
    for (QTextBlock b = document()->lastBlock(); b.isValid(); b = b.previous()) {
        const QString text = b.text();
        const qsizetype at = text.lastIndexOf(LineSeparator);
        parts.prepend(text.mid(at + 1));
        if (at >= 0 || !continues(b.previous()))
            break;
    }
    return parts.join(QString());
}

QString RichTextBox::TextMid(qsizetype start, qsizetype length) const
{
    sync();
    const int from = toDocPos(start);
    const int to = toDocPos(start + qMax<qsizetype>(0, length));
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(qMax(from, to), QTextCursor::KeepAnchor);
    const QString selected = cursor.selectedText();
    return toCrLf(selected, selected.size() + 64, document()->findBlock(from));
}

QStringList RichTextBox::TextPieces(qsizetype pieceLength) const
{
    sync();
    pieceLength = qMax<qsizetype>(1, pieceLength);
    // A piece is filled block by block, each line separator becoming CR LF (found by a search
    // that scans many characters at a time), and goes once it holds pieceLength characters.
    const qsizetype capacity = pieceLength + 2 * MaxBlockChars + 2;
    QStringList pieces;
    QString piece;
    piece.reserve(capacity);
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        qsizetype run = 0;
        for (qsizetype at = text.indexOf(LineSeparator); at >= 0; at = text.indexOf(LineSeparator, run)) {
            piece.append(text.constData() + run, at - run);
            piece += QLatin1String("\r\n");
            run = at + 1;
        }
        piece.append(text.constData() + run, text.size() - run);
        if (b.next().isValid() && !continues(b))
            piece += QLatin1String("\r\n");
        if (piece.size() >= pieceLength) {
            pieces.append(std::exchange(piece, QString()));
            piece.reserve(capacity);
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

void RichTextBox::AppendAtEnd(const QString &text)
{
    // A stream arrives in many small pieces, one each pass of the main loop. Each insertion
    // costs a layout of the last lines and a repaint, far more than the piece itself; so the
    // pieces are collected and go into the document together, at most one frame later. The
    // first piece after a quiet frame goes in at once, so an echo shows without delay. Each
    // piece has its line breaks converted on its own, as if it had been inserted at once.
    if (m_pending.isEmpty())
        m_pendingBlockLength = document()->lastBlock().length();
    QList<qsizetype> continuations;
    const QString piece = toDocumentText(text, m_pendingBlockLength, continuations);
    for (const qsizetype at : continuations)
        m_pendingContinuations.append(m_pending.size() + at);
    m_pending += piece;
    qsizetype breaks = 0;
    for (const QChar c : piece) {
        if (c == LineSeparator || c == u'\n')
            ++breaks;
    }
    m_pendingLength += piece.size() + breaks;

    if (!m_lastFlush.isValid() || m_lastFlush.elapsed() >= m_appendInterval) {
        flushAppends();
    } else if (!m_flushTimer.isActive()) {
        m_flushTimer.start(int(m_appendInterval - m_lastFlush.elapsed()));
    }
}

void RichTextBox::sync() const
{
    // Every operation sees the text as appended: pieces still waiting go in first. This does
    // not change the text the box holds, only where it is kept.
    if (!m_pending.isEmpty())
        const_cast<RichTextBox *>(this)->flushAppends();
}

void RichTextBox::flushAppends()
{
    m_flushTimer.stop();
    if (m_pending.isEmpty())
        return;
    const QString text = std::exchange(m_pending, QString());
    const QList<qsizetype> continuations = std::exchange(m_pendingContinuations, {});
    const qsizetype length = std::exchange(m_pendingLength, 0);
    m_lastFlush.start();

    const QTextCursor caret = textCursor();
    const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();

    // Insert through a cursor of our own at the end: the editor's caret, when it stands at the
    // end, moves along with the insertion without a full cursor update; anywhere else it stays.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    insertDocumentText(end, text, continuations);

    dropOldText();

    if (m_following) {
        if (!caretAtEnd)
            setTextCursor(end);   // drops a selection and moves the caret to the end
        // The view follows the caret, to the end of the scrollbar's range (showing the caret
        // may stop a row short of it); the scroll only looks at the blocks near the view.
        ensureCursorVisible();
        scrollViewToEnd();
    } else {
        m_heldArrivals += length;
        Q_EMIT heldArrivalsChanged(m_heldArrivals);
    }
    syncLineBar();
}

qsizetype RichTextBox::MaxLength() const
{
    return m_maxLength;
}

void RichTextBox::setMaxLength(qsizetype length)
{
    m_maxLength = qMax<qsizetype>(0, length);
    sync();
    dropOldText();
}

void RichTextBox::dropOldText()
{
    // Called with nothing pending, so Length() is the document's text.
    const qsizetype excess = Length() - m_maxLength;
    if (excess <= 0)
        return;

    // The block in which the first `excess` units of the text end, and where it starts.
    const QTextDocument *doc = document();
    QTextBlock block = doc->firstBlock();
    qsizetype blockStart = 0;
    for (int k = 0; block.next().isValid(); ++k) {
        const qsizetype units = block.length() + m_extras.count(k);
        if (blockStart + units > excess)
            break;
        blockStart += units;
        block = block.next();
    }

    // The first line start in the block at or after that point, else the next block's start;
    // in the last block, where there is no next one, the start of the block itself.
    int cut = -1;
    const qsizetype want = excess - blockStart;
    if (want == 0) {
        cut = block.position();
    } else {
        const QString text = block.text();
        qsizetype units = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool separator = text.at(i) == LineSeparator;
            units += separator ? 2 : 1;
            if (separator && units >= want) {
                cut = block.position() + int(i) + 1;
                break;
            }
        }
        if (cut < 0)
            cut = block.next().isValid() ? block.next().position() : block.position();
    }
    if (cut <= 0)
        return;

    const qsizetype before = Length();
    const int top = viewTopDocPos();
    QTextCursor front(document());
    front.setPosition(cut, QTextCursor::KeepAnchor);
    front.removeSelectedText();
    // QPlainTextEdit keeps the number of its top block, which now stands for later text: a
    // held view goes back to the text it showed, or to the start if that went.
    if (!m_following)
        scrollViewTo(qMax(0, top - cut));
    scheduleLineBarSync();
    Q_EMIT oldTextDropped(before - Length());
}

bool RichTextBox::event(QEvent *event)
{
    // What the operator does acts on the whole text, appended pieces included.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
        flushAppends();
        break;
    default:
        break;
    }
    return QPlainTextEdit::event(event);
}

bool RichTextBox::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click in the text places the caret or starts a selection there: the view holds,
        // so that what arrives meanwhile leaves both alone.
        flushAppends();
        hold();
        break;
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        flushAppends();
        break;
    default:
        break;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void RichTextBox::SaveFile(const QString &path)
{
    // Written to a temporary file and put in place whole: a failed save keeps the old file.
    TextFile::WriteAtomically(path, Text());
}

void RichTextBox::prepareTyping()
{
    // Text typed over a selection replaces it in the insertion colour, not in the colour of
    // the text it replaces: remove the selection first, then set the caret's format.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    setCurrentCharFormat(m_insertFormat);
}

bool RichTextBox::deleteAcrossContinuation(bool backward)
{
    // Backspace at the start of a block that continues the line before it, or Delete at the
    // end of one that goes on in the next, would only remove the continuation, which is no
    // character of the text: they remove the character beyond it, as they do anywhere else.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return false;
    if (backward) {
        if (!cursor.atBlockStart() || !continues(cursor.block().previous()))
            return false;
        while (cursor.atBlockStart() && continues(cursor.block().previous()))
            cursor.movePosition(QTextCursor::PreviousCharacter);
        cursor.deletePreviousChar();
    } else {
        if (!cursor.atBlockEnd() || !continues(cursor.block()))
            return false;
        while (cursor.atBlockEnd() && continues(cursor.block()))
            cursor.movePosition(QTextCursor::NextCharacter);
        cursor.deleteChar();
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void RichTextBox::keyPressEvent(QKeyEvent *event)
{
    if (const int direction = viewKeyDirection(event)) {
        // A key that moves the caret, and with it the view: a selection made with it holds the
        // view; otherwise the view holds or follows by where it went. PgUp and PgDn with the
        // caret out of view (the operator scrolled away from it) turn the page from the view,
        // as the scrollbar does, instead of from the caret.
        const bool page = event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
        if (page && !(event->modifiers() & Qt::ShiftModifier) && !viewport()->rect().intersects(cursorRect())) {
            layOutAround(1);
            verticalScrollBar()->triggerAction(direction > 0 ? QAbstractSlider::SliderPageStepAdd
                                                             : QAbstractSlider::SliderPageStepSub);
            event->accept();
        } else {
            QPlainTextEdit::keyPressEvent(event);
        }
        if (textCursor().hasSelection())
            hold();
        else
            operatorScrolled(direction);
        syncLineBar();
        return;
    }
    if (!isReadOnly()) {
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        if (plain && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
            && deleteAcrossContinuation(event->key() == Qt::Key_Backspace)) {
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter with any modifier is one line break, inserted like any other.
            setSelText(u"\n"_s);
            ensureCursorVisible();
            event->accept();
            return;
        }
        const QString typed = event->text();
        if (!typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\t')
            && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            prepareTyping();
    }
    QPlainTextEdit::keyPressEvent(event);
}

void RichTextBox::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isReadOnly() && !event->commitString().isEmpty())
        prepareTyping();
    QPlainTextEdit::inputMethodEvent(event);
}

void RichTextBox::insertFromMimeData(const QMimeData *source)
{
    // Pasted and dropped text is plain text in the insertion colour, line breaks normalised.
    if (source && source->hasText()) {
        setSelText(source->text());
        ensureCursorVisible();
    }
}

// The view and its line scrollbar ------------------------------------------------------------

void RichTextBox::follow()
{
    sync();
    if (m_following)
        return;
    m_following = true;
    // What arrived while the view was held would have put the caret at the end.
    const bool arrived = m_heldArrivals != 0;
    m_heldArrivals = 0;
    if (arrived) {
        QTextCursor cursor = textCursor();
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
    }
    scrollViewToEnd();
    if (arrived)
        Q_EMIT heldArrivalsChanged(0);
    Q_EMIT followingChanged(true);
    syncLineBar();
}

void RichTextBox::hold()
{
    if (!m_following)
        return;
    m_following = false;
    m_heldArrivals = 0;
    Q_EMIT followingChanged(false);
}

qsizetype RichTextBox::heldArrivals() const
{
    sync();
    return m_heldArrivals;
}

void RichTextBox::caretToEndInPlace()
{
    if (m_following) {
        setSelStart(Length());
        return;
    }
    sync();
    const int top = viewTopDocPos();
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);   // scrolls to the caret; the view goes back
    scrollViewTo(top);
    syncLineBar();
}

void RichTextBox::showRange(qsizetype start, qsizetype length)
{
    sync();
    hold();
    const int from = toDocPos(start);
    const int to = qMax(from, toDocPos(start + qMax<qsizetype>(0, length)));
    QTextCursor cursor = textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    setTextCursor(cursor);   // shows the end of the range
    if (viewTopDocPos() > from)
        scrollViewTo(from);
    syncLineBar();
}

QScrollBar *RichTextBox::lineScrollBar() const
{
    sync();
    if (m_lineBarSync.isActive())
        const_cast<RichTextBox *>(this)->syncLineBar();
    return m_lineBar;
}

qint64 RichTextBox::LineCount() const
{
    sync();
    return m_lines.total();
}

qint64 RichTextBox::TopLine() const
{
    sync();
    return lineOfDocPos(viewTopDocPos());
}

qint64 RichTextBox::LineOf(qsizetype pos) const
{
    return lineOfDocPos(toDocPos(pos));
}

qsizetype RichTextBox::LineStart(qint64 line) const
{
    sync();
    return fromDocPos(docPosOfLine(line));
}

void RichTextBox::scrollToLine(qint64 line)
{
    sync();
    if (line >= lastTopLine())
        scrollViewToEnd();
    else
        scrollViewTo(docPosOfLine(line));
    if (viewAtEnd())
        follow();
    else
        hold();
    syncLineBar();
}

qint64 RichTextBox::lineOfDocPos(int docPos) const
{
    const QTextBlock block = document()->findBlock(qBound(0, docPos, document()->characterCount() - 1));
    const int inBlock = docPos - block.position();
    return m_lines.before(block.blockNumber()) + QStringView(block.text()).left(inBlock).count(LineSeparator);
}

int RichTextBox::docPosOfLine(qint64 line) const
{
    line = qBound(qint64(0), line, m_lines.total() - 1);
    const int k = m_lines.blockAt(line);
    const QTextBlock block = document()->findBlockByNumber(k);
    const QString text = block.text();
    int offset = 0;
    for (qint64 n = line - m_lines.before(k); n > 0 && offset >= 0; --n)
        offset = int(text.indexOf(LineSeparator, offset)) + 1;
    return block.position() + qMax(0, offset);
}

int RichTextBox::viewTopDocPos() const
{
    // QPlainTextEdit's scrollbar value is its top block's first row plus the row at the top.
    const QTextBlock top = firstVisibleBlock();
    if (!top.isValid())
        return 0;
    const QTextLayout *layout = top.layout();
    const int row = verticalScrollBar()->value() - top.firstLineNumber();
    if (row <= 0 || !layout || layout->lineCount() == 0)
        return top.position();
    return top.position() + layout->lineAt(qMin(row, layout->lineCount() - 1)).textStart();
}

void RichTextBox::scrollViewTo(int docPos)
{
    const QTextBlock block = document()->findBlock(qBound(0, docPos, document()->characterCount() - 1));
    if (!block.isValid())
        return;
    if (QPlainTextDocumentLayout *layout = plainLayout(document()))
        layout->ensureBlockLayout(block);
    const QTextLine row = block.layout()->lineForTextPosition(docPos - block.position());
    verticalScrollBar()->setValue(block.firstLineNumber() + (row.isValid() ? row.lineNumber() : 0));
}

void RichTextBox::scrollViewToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool RichTextBox::viewAtEnd() const
{
    // QPlainTextEdit's scrollbar at its maximum, or the last row in view: showing the caret at
    // the end can leave the view a row short of that maximum, with the last row in view all
    // the same.
    const QScrollBar *rows = verticalScrollBar();
    if (rows->value() >= rows->maximum())
        return true;
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    return cursorRect(end).bottom() < viewport()->height();
}

void RichTextBox::layOutAround(int rows)
{
    QPlainTextDocumentLayout *layout = plainLayout(document());
    const QTextBlock top = firstVisibleBlock();
    if (!layout || !top.isValid())
        return;
    int above = verticalScrollBar()->value() - top.firstLineNumber();
    for (QTextBlock b = top.previous(); b.isValid() && above < rows; b = b.previous()) {
        layout->ensureBlockLayout(b);
        above += b.lineCount();
    }
    const int inView = viewport()->height() / qMax(1, fontMetrics().lineSpacing()) + 1;
    int below = -(verticalScrollBar()->value() - top.firstLineNumber());
    for (QTextBlock b = top; b.isValid() && below < inView + rows; b = b.next()) {
        layout->ensureBlockLayout(b);
        below += b.lineCount();
    }
}

void RichTextBox::operatorScrolled(int direction)
{
    if (!viewAtEnd()) {
        hold();
    } else if (direction >= 0) {
        follow();
        scrollViewToEnd();
    }
}

void RichTextBox::placeLineBar()
{
    const int width = m_lineBar->sizeHint().width();
    setViewportMargins(0, 0, width, 0);
    const QRect inside = contentsRect();
    m_lineBar->setGeometry(inside.right() - width + 1, inside.top(), width, inside.height());
}

void RichTextBox::scheduleLineBarSync()
{
    if (!m_lineBarSync.isActive())
        m_lineBarSync.start();
}

qint64 RichTextBox::lastTopLine() const
{
    // Where QPlainTextEdit's scrollbar at its maximum puts the top row.
    const int maximum = verticalScrollBar()->maximum();
    const QTextBlock block = document()->findBlockByLineNumber(maximum);
    if (!block.isValid())
        return 0;
    if (QPlainTextDocumentLayout *layout = plainLayout(document()))
        layout->ensureBlockLayout(block);
    const QTextLayout *layout = block.layout();
    const int row = maximum - block.firstLineNumber();
    int pos = block.position();
    if (row > 0 && layout->lineCount() > 0)
        pos += layout->lineAt(qMin(row, layout->lineCount() - 1)).textStart();
    return lineOfDocPos(pos);
}

void RichTextBox::syncLineBar()
{
    m_lineBarSync.stop();
    // A box not on screen has no view to tell of (and lays out nothing for it); showing it
    // brings the bar up to date.
    if (!isVisible())
        return;
    const qint64 last = lastTopLine();
    // The last row wholly in view is the one a row's height above the bottom edge.
    const qint64 top = lineOfDocPos(viewTopDocPos());
    const int bottomRow = qMax(0, viewport()->height() - fontMetrics().lineSpacing());
    const qint64 bottom = lineOfDocPos(cursorForPosition(QPoint(0, bottomRow)).position());
    m_syncingLineBar = true;
    m_lineBar->setRange(0, int(qMin(last, qint64(INT_MAX))));
    m_lineBar->setPageStep(int(qBound(qint64(1), bottom - top + 1, qint64(INT_MAX))));
    m_lineBar->setValue(int(qMin(top, qint64(INT_MAX))));
    m_syncingLineBar = false;
}

void RichTextBox::lineBarAction(int action)
{
    // The bar's arrows and the clicks beside its thumb move the view by a row and by a page,
    // as QPlainTextEdit's own scrollbar does; dragging the thumb goes by lines (lineBarMoved).
    const auto slider = QAbstractSlider::SliderAction(action);
    int direction = 0;
    switch (slider) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        direction = 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        direction = -1;
        break;
    default:
        return;
    }
    sync();
    layOutAround(1);
    verticalScrollBar()->triggerAction(slider);
    operatorScrolled(direction);
    // The bar shows where the view went; the action's own step is set aside.
    syncLineBar();
}

void RichTextBox::lineBarMoved(int value)
{
    if (m_syncingLineBar)
        return;
    sync();
    const qint64 top = lineOfDocPos(viewTopDocPos());
    if (value >= m_lineBar->maximum())
        scrollViewToEnd();
    else if (value != top)
        scrollViewTo(docPosOfLine(value));
    operatorScrolled(value > top ? 1 : value < top ? -1 : 0);
    syncLineBar();
}

bool RichTextBox::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel over the line bar scrolls as it does over the text.
    if (watched == m_lineBar && event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void RichTextBox::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (qAbs(delta.x()) > qAbs(delta.y())) {
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    sync();
    // The hidden scrollbar steps over the rows of the blocks around the view: they are laid out
    // first, so that the wheel moves by the rows it says where they have never been shown.
    // (A turn moves a page at most.)
    const int page = qMax(1, verticalScrollBar()->pageStep());
    int rows = QApplication::wheelScrollLines() * qMax(1, qAbs(delta.y()) / 120);
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        rows = page;
    layOutAround(qMin(rows, page));
    QPlainTextEdit::wheelEvent(event);
    operatorScrolled(delta.y() > 0 ? -1 : 1);
    syncLineBar();
}

void RichTextBox::resizeEvent(QResizeEvent *event)
{
    // A new width lays every block out afresh and QPlainTextEdit's rows with it: the view keeps
    // the text at its top, or the end where it showed the end.
    const bool atEnd = viewAtEnd();
    const int top = viewTopDocPos();
    QPlainTextEdit::resizeEvent(event);
    placeLineBar();
    if (atEnd)
        scrollViewToEnd();
    else
        scrollViewTo(top);
    syncLineBar();
}

void RichTextBox::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    syncLineBar();
}

void RichTextBox::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::FontChange) {
        QPlainTextEdit::changeEvent(event);
        return;
    }
    // As for a new width: a new font lays every block out afresh.
    const bool atEnd = viewAtEnd();
    const int top = viewTopDocPos();
    QPlainTextEdit::changeEvent(event);
    if (atEnd)
        scrollViewToEnd();
    else
        scrollViewTo(top);
    syncLineBar();
}

} // namespace Platform
