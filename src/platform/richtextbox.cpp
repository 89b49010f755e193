#include "platform/richtextbox.h"

#include "platform/desktop.h"
#include "platform/textfile.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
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
// is the sum of m_blockExtra over blocks 0..k-1 plus the line separators in block k before d.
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

int blockExtra(const QTextBlock &block)
{
    int extra = int(block.text().count(LineSeparator));
    if (block.next().isValid())
        extra += continues(block) ? -1 : 1;
    return extra;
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
    if (oldSpan < 1 || b0 + oldSpan > m_blockExtra.size()) {
        recountBlocks();
        return;
    }
    for (int i = b0; i < b0 + oldSpan; ++i)
        m_extraTotal -= m_blockExtra.at(i);
    m_blockExtra.remove(b0, oldSpan);
    m_blockExtra.insert(b0, newSpan, 0);
    int i = b0;
    for (QTextBlock b = first; b.isValid(); b = b.next(), ++i) {
        m_blockExtra[i] = blockExtra(b);
        m_extraTotal += m_blockExtra.at(i);
        if (b == last)
            break;
    }
    m_blockCount = newBlockCount;
}

void RichTextBox::recountBlocks()
{
    m_blockExtra.clear();
    m_extraTotal = 0;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        if (b.userState() != Continued)
            b.setUserState(RealBreak);
        m_blockExtra.append(blockExtra(b));
        m_extraTotal += m_blockExtra.last();
    }
    m_blockCount = document()->blockCount();
}

qsizetype RichTextBox::extraBefore(int blockNumber) const
{
    qsizetype sum = 0;
    const int n = qMin(blockNumber, int(m_blockExtra.size()));
    for (int i = 0; i < n; ++i)
        sum += m_blockExtra.at(i);
    return sum;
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
}

qsizetype RichTextBox::Length() const
{
    // characterCount() includes the separator after the last block; the breaks add what
    // m_blockExtra says (a separator that ends a line counts twice, a continuation not at all).
    return qsizetype(document()->characterCount()) - 1 + m_extraTotal + m_pendingLength;
}

int RichTextBox::toDocPos(qsizetype pos) const
{
    sync();
    const QTextDocument *doc = document();
    pos = qBound<qsizetype>(0, pos, Length());

    // Where each block starts in CR LF units; find the last block starting at or before pos.
    QList<qsizetype> before(m_blockExtra.size() + 1, 0);
    for (int i = 0; i < m_blockExtra.size(); ++i)
        before[i + 1] = before[i] + m_blockExtra.at(i);
    const auto blockStart = [&](int k) {
        return doc->findBlockByNumber(k).position() + before.value(k);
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
    return qsizetype(docPos) + extraBefore(k) + lsInBlock;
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
    m_pendingLength = 0;
    m_lastFlush.start();

    const QTextCursor caret = textCursor();
    const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();

    // Insert through a cursor of our own at the end: the editor's caret, when it stands at the
    // end, moves along with the insertion without a full cursor update.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    insertDocumentText(end, text, continuations);

    dropOldText();

    if (!caretAtEnd)
        setTextCursor(end);   // drops a selection and moves the caret to the end
    // The view follows the caret; the scroll only looks at the blocks near the view.
    ensureCursorVisible();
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
        const qsizetype units = block.length() + m_blockExtra.value(k);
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
    QTextCursor front(document());
    front.setPosition(cut, QTextCursor::KeepAnchor);
    front.removeSelectedText();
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

} // namespace Platform
