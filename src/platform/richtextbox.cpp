#include "platform/richtextbox.h"

#include "platform/desktop.h"
#include "platform/textfile.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace Platform {

namespace {

// The document keeps one paragraph separator per line break; the program counts CR LF.
constexpr QChar ParagraphSeparator = QChar(QChar::ParagraphSeparator);

// CR LF, a lone CR and a lone LF all become '\n', which QTextCursor::insertText turns into a
// paragraph break. One pass, and no copy when the text has no CR.
QString toDocumentLineBreaks(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += u'\n';
            if (i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString toCrLf(QString text)
{
    return text.replace(ParagraphSeparator, QStringLiteral("\r\n"));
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
}

QString RichTextBox::Text() const
{
    return toCrLf(document()->toRawText());
}

void RichTextBox::setText(const QString &text)
{
    // Replaces everything; the caret goes to the start, as after loading a box afresh.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(toDocumentLineBreaks(text), m_insertFormat);
    cursor.movePosition(QTextCursor::Start);
    setTextCursor(cursor);
}

qsizetype RichTextBox::Length() const
{
    // characterCount() includes the separator after the last block; every other separator
    // stands for a CR LF pair and so counts twice.
    const QTextDocument *doc = document();
    return qsizetype(doc->characterCount()) - 1 + (doc->blockCount() - 1);
}

int RichTextBox::toDocPos(qsizetype pos) const
{
    const QTextDocument *doc = document();
    pos = qBound<qsizetype>(0, pos, Length());
    // Block k starts at document position p(k) and at CR LF position p(k) + k. Find the last
    // block starting at or before `pos` by bisection over block numbers.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (doc->findBlockByNumber(mid).position() + qsizetype(mid) <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    // A position between the CR and the LF of a break falls back to the end of the line.
    const qsizetype offset = qMin<qsizetype>(pos - (block.position() + lo), block.length() - 1);
    return int(block.position() + offset);
}

qsizetype RichTextBox::fromDocPos(int docPos) const
{
    const QTextBlock block = document()->findBlock(docPos);
    return qsizetype(docPos) + (block.isValid() ? block.blockNumber() : document()->blockCount() - 1);
}

qsizetype RichTextBox::SelStart() const
{
    const QTextCursor cursor = textCursor();
    return fromDocPos(cursor.selectionStart());
}

void RichTextBox::setSelStart(qsizetype pos)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(toDocPos(pos));
    setTextCursor(cursor);
}

qsizetype RichTextBox::SelLength() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return 0;
    return fromDocPos(cursor.selectionEnd()) - fromDocPos(cursor.selectionStart());
}

void RichTextBox::setSelLength(qsizetype length)
{
    // Selects from SelStart forward, as the program always sets SelStart first.
    QTextCursor cursor = textCursor();
    const qsizetype start = fromDocPos(cursor.selectionStart());
    const int end = toDocPos(start + qMax<qsizetype>(0, length));
    cursor.setPosition(cursor.selectionStart());
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QString RichTextBox::SelText() const
{
    return toCrLf(textCursor().selectedText());
}

void RichTextBox::setSelText(const QString &text)
{
    QTextCursor cursor = textCursor();
    cursor.insertText(toDocumentLineBreaks(text), m_insertFormat);
    setTextCursor(cursor);
}

int32_t RichTextBox::SelColor() const
{
    return m_selColor;
}

void RichTextBox::setSelColor(int32_t color)
{
    setInsertColor(color);
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(m_insertFormat);
}

void RichTextBox::setInsertColor(int32_t color)
{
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
    return document()->lastBlock().text();
}

void RichTextBox::AppendAtEnd(const QString &text)
{
    const QString inserted = toDocumentLineBreaks(text);
    QTextCursor caret = textCursor();
    const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();

    // Insert through a cursor of our own at the end: the editor's caret, when it stands at the
    // end, moves along with the insertion without a full cursor update.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(inserted, m_insertFormat);

    if (!caretAtEnd)
        setTextCursor(end);   // drops a selection and moves the caret to the end
    // The view follows the caret; the scroll only looks at the blocks near the view.
    ensureCursorVisible();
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
            // Enter with any modifier is a line break (never a soft line separator).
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
