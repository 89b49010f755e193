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

// How the text is kept. A line break is either a paragraph separator, which ends a block of the
// document, or a line separator (U+2028) inside a block; both stand for one CR LF pair. Breaks
// are inserted as line separators until the block holds BlockChars characters, then the next
// break starts a new block. This keeps the number of blocks, and so the memory the document and
// the view keep for each block (a layout of some 400 bytes once it has been shown), small: a
// monitor that shows every line it receives would otherwise need ten times the size of its
// text. Only the last block is laid out again when text is appended, so its size bounds the
// cost of an append.
//
// Positions in CR LF units: document position d lies in block k; the breaks before it are the k
// paragraph separators, the line separators of blocks 0..k-1 (kept per block in m_lsCounts) and
// those in block k before d.

namespace Platform {

namespace {

constexpr QChar LineSeparator = QChar(QChar::LineSeparator);
constexpr QChar ParagraphSeparator = QChar(QChar::ParagraphSeparator);
constexpr int BlockChars = 2048;
constexpr qint64 FrameMs = 25;

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n' || c == LineSeparator || c == ParagraphSeparator;
}

// The document's text with every break as CR LF.
QString toCrLf(const QString &raw, qsizetype reserve)
{
    QString out;
    out.reserve(reserve);
    const QChar *p = raw.constData();
    const QChar *end = p + raw.size();
    const QChar *run = p;
    for (; p != end; ++p) {
        if (*p == LineSeparator || *p == ParagraphSeparator) {
            out.append(run, p - run);
            out += QLatin1String("\r\n");
            run = p + 1;
        }
    }
    out.append(run, end - run);
    return out;
}

qsizetype countLineSeparators(const QTextBlock &block)
{
    return block.text().count(LineSeparator);
}

} // namespace

RichTextBox::RichTextBox(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The monitor grows for as long as the link is open: no undo history, no block limit.
    setUndoRedoEnabled(false);
    setMaximumBlockCount(0);
    setCenterOnScroll(false);
    // Long lines wrap at the box's width. Only the lines in view are laid out, so wrapping
    // costs about what unwrapped lines cost, however much text the box holds.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab and Enter are text here: in direct-send mode both are typed into the monitor.
    setTabChangesFocus(false);
    m_insertFormat.setForeground(ColorFromVb(m_selColor));

    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &RichTextBox::flushAppends);

    m_lsCounts = {0};
    m_blockCount = document()->blockCount();
    connect(document(), &QTextDocument::contentsChange, this, &RichTextBox::trackChange);
}

QString RichTextBox::toDocumentText(const QString &text, qsizetype blockLength) const
{
    if (std::none_of(text.cbegin(), text.cend(), isBreak))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!isBreak(c)) {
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

void RichTextBox::trackChange(int from, int removed, int added)
{
    // The range [from, from + removed) of the old text became [from, from + added). The blocks
    // it touched get their line separators counted again; the old blocks' counts go.
    Q_UNUSED(removed);
    const QTextDocument *doc = document();
    const int newBlockCount = doc->blockCount();
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + added);
    if (!last.isValid())
        last = doc->lastBlock();
    if (!first.isValid()) {
        recountLineSeparators();
        return;
    }
    const int b0 = first.blockNumber();
    const int newSpan = last.blockNumber() - b0 + 1;
    const int oldSpan = newSpan - (newBlockCount - m_blockCount);
    if (oldSpan < 1 || b0 + oldSpan > m_lsCounts.size()) {
        recountLineSeparators();
        return;
    }
    for (int i = b0; i < b0 + oldSpan; ++i)
        m_lsTotal -= m_lsCounts.at(i);
    m_lsCounts.remove(b0, oldSpan);
    m_lsCounts.insert(b0, newSpan, 0);
    int i = b0;
    for (QTextBlock b = first; b.isValid(); b = b.next(), ++i) {
        m_lsCounts[i] = countLineSeparators(b);
        m_lsTotal += m_lsCounts.at(i);
        if (b == last)
            break;
    }
    m_blockCount = newBlockCount;
}

void RichTextBox::recountLineSeparators()
{
    m_lsCounts.clear();
    m_lsTotal = 0;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        m_lsCounts.append(countLineSeparators(b));
        m_lsTotal += m_lsCounts.last();
    }
    m_blockCount = document()->blockCount();
}

qsizetype RichTextBox::lineSeparatorsBefore(int blockNumber) const
{
    qsizetype sum = 0;
    const int n = qMin(blockNumber, int(m_lsCounts.size()));
    for (int i = 0; i < n; ++i)
        sum += m_lsCounts.at(i);
    return sum;
}

QString RichTextBox::Text() const
{
    sync();
    return toCrLf(document()->toRawText(), Length());
}

void RichTextBox::setText(const QString &text)
{
    // Whatever was still waiting to be appended is replaced with the rest.
    m_pending.clear();
    m_pendingLength = 0;
    m_flushTimer.stop();
    // Replaces everything; the caret goes to the start, as after loading a box afresh.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(toDocumentText(text, 0), m_insertFormat);
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
}

qsizetype RichTextBox::Length() const
{
    // characterCount() includes the separator after the last block; every other paragraph
    // separator and every line separator stands for a CR LF pair and so counts twice.
    const QTextDocument *doc = document();
    return qsizetype(doc->characterCount()) - 1 + (doc->blockCount() - 1) + m_lsTotal + m_pendingLength;
}

int RichTextBox::toDocPos(qsizetype pos) const
{
    sync();
    const QTextDocument *doc = document();
    pos = qBound<qsizetype>(0, pos, Length());

    // Where each block starts in CR LF units; find the last block starting at or before pos.
    QList<qsizetype> lsBefore(m_lsCounts.size() + 1, 0);
    for (int i = 0; i < m_lsCounts.size(); ++i)
        lsBefore[i + 1] = lsBefore[i] + m_lsCounts.at(i);
    const auto blockStart = [&](int k) {
        return doc->findBlockByNumber(k).position() + qsizetype(k) + lsBefore.value(k);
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
    return qsizetype(docPos) + k + lineSeparatorsBefore(k) + lsInBlock;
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
    const QString selected = textCursor().selectedText();
    return toCrLf(selected, selected.size() + 64);
}

void RichTextBox::setSelText(const QString &text)
{
    sync();
    QTextCursor cursor = textCursor();
    cursor.insertText(toDocumentText(text, cursor.block().length()), m_insertFormat);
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
    m_insertFormat.setForeground(ColorFromVb(color));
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
    pal.setColor(QPalette::Base, ColorFromVb(color));
    setPalette(pal);
}

QString RichTextBox::LastLine() const
{
    sync();
    const QString last = document()->lastBlock().text();
    return last.mid(last.lastIndexOf(LineSeparator) + 1);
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
    const QString piece = toDocumentText(text, m_pendingBlockLength);
    m_pending += piece;
    qsizetype breaks = 0;
    qsizetype lastBreak = -1;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece.at(i) == LineSeparator || piece.at(i) == u'\n') {
            ++breaks;
            if (piece.at(i) == u'\n')
                lastBreak = i;
        }
    }
    m_pendingLength += piece.size() + breaks;
    m_pendingBlockLength = lastBreak < 0 ? m_pendingBlockLength + piece.size() : piece.size() - lastBreak - 1;

    if (!m_lastFlush.isValid() || m_lastFlush.elapsed() >= FrameMs) {
        flushAppends();
    } else if (!m_flushTimer.isActive()) {
        m_flushTimer.start(int(FrameMs - m_lastFlush.elapsed()));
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
    m_pendingLength = 0;
    m_lastFlush.start();

    const QTextCursor caret = textCursor();
    const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();

    // Insert through a cursor of our own at the end: the editor's caret, when it stands at the
    // end, moves along with the insertion without a full cursor update.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text, m_insertFormat);

    if (!caretAtEnd)
        setTextCursor(end);   // drops a selection and moves the caret to the end
    // The view follows the caret; the scroll only looks at the blocks near the view.
    ensureCursorVisible();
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

void RichTextBox::keyPressEvent(QKeyEvent *event)
{
    if (!isReadOnly()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter with any modifier is one line break, inserted like any other.
            setSelText(QStringLiteral("\n"));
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
