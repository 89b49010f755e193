#pragma once
// The monitor's text box: a plain-text editor with the properties the program uses.
//
//   Text / setText         the whole text, line breaks as CR LF. Reading it builds the string,
//                          so the program reads Length() when it only needs the length.
//   Length()               length of Text in characters, counting each line break as two (CR LF);
//                          O(1): never rebuilds the text.
//   SelStart / SelLength   caret and selection, in the same CR LF units; setting SelStart moves
//                          the caret there and empties the selection.
//   SelText / setSelText   the selected text; setting it replaces the selection or inserts at the
//                          caret, leaving the caret after the inserted text. CR LF, a lone CR and
//                          a lone LF in inserted text all become one line break.
//   SelColor               colour (32-bit, red low) of the selection and of text inserted at the
//                          caret (typed, pasted, set through SelText or appended).
//   setInsertColor(c)      the colour of text inserted at the caret only; a selection keeps its
//                          colour (cheap however large the selection is).
//   BackColor              background colour.
//   LastLine()             the text after the last line break (costs that line's length only).
//   AppendAtEnd(text)      SelStart = Length(); SelText = text. Costs what is appended, never the
//                          size of the whole text. Pieces appended in quick succession reach the
//                          screen together, at most one frame (25 ms) later; every operation
//                          here sees them at once. Code that reads the QPlainTextEdit or its
//                          document directly calls flushAppends() first.
//   AppendInterval()       that frame in ms: FrameMs (25) unless set. A piece after a quiet
//                          frame always goes in at once; a longer interval only makes a
//                          steady stream reach the screen less often (each showing lays out
//                          and paints the view).
//   SaveFile(path)         writes Text as CP932 plain text through a temporary file, so a failed
//                          save keeps the old file; throws Platform::Error.
//   MaxLength()            the most text the box keeps (MaxTextLength unless set otherwise).
//                          Whenever appended pieces go into the document and the text is then
//                          longer, its oldest whole lines are dropped, so that it holds at most
//                          MaxLength() characters again, and oldTextDropped() is emitted; this
//                          happens only when pieces go in (at most once a frame while a device streams). A line
//                          longer than what must go is cut where one of the document's blocks
//                          ends (see below); when the cut would fall in the last line of the
//                          last block, that block is kept whole (with a small limit only: a
//                          block holds a few kilobytes). setMaxLength applies the new limit at
//                          once. Positions, the caret and the selection keep to the text they
//                          stood at: they move left by what was dropped, and one that stood in
//                          the dropped text goes to the start. Length() counts appended pieces
//                          still waiting, before they make the box drop anything.
//
// Undo is off: the monitor can hold tens of megabytes and needs no history. Inside, most line
// breaks are Unicode line separators within blocks of a few kilobytes (see the .cpp), which
// keeps the memory per line small; Text and every position count them as CR LF. A line longer
// than a block may be goes on in the next block: that block boundary is no line break (the
// line only wraps there on screen), and Text and every position count it as nothing.

#include <QElapsedTimer>
#include <QList>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTimer>
#include <cstdint>

namespace Platform {

class RichTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit RichTextBox(QWidget *parent = nullptr);

    QString Text() const;
    void setText(const QString &text);
    qsizetype Length() const;

    qsizetype SelStart() const;
    void setSelStart(qsizetype pos);
    qsizetype SelLength() const;
    void setSelLength(qsizetype length);
    QString SelText() const;
    void setSelText(const QString &text);

    int32_t SelColor() const;
    void setSelColor(int32_t color);
    void setInsertColor(int32_t color);
    int32_t BackColor() const;
    void setBackColor(int32_t color);

    QString LastLine() const;
    void AppendAtEnd(const QString &text);
    void flushAppends();
    void SaveFile(const QString &path);

    // The monitor keeps at most this many characters (CR LF counting two): far below the
    // int positions of the document, and a few hundred megabytes of memory at most.
    static constexpr qsizetype MaxTextLength = 50'000'000;
    qsizetype MaxLength() const;
    void setMaxLength(qsizetype length);

    static constexpr int FrameMs = 25;
    int AppendInterval() const { return m_appendInterval; }
    void setAppendInterval(int ms) { m_appendInterval = qMax(1, ms); }

Q_SIGNALS:
    // The oldest lines were dropped to keep the text within MaxLength(); `length` characters
    // went from the start of the text.
    void oldTextDropped(qsizetype length);

public:

    // Conversions between CR LF positions and the document's positions (one per line break).
    int toDocPos(qsizetype pos) const;
    qsizetype fromDocPos(int docPos) const;

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void sync() const;
    void prepareTyping();
    // `text` with CR LF, CR, LF and Unicode line or paragraph separators turned into the
    // document's breaks, for insertion into a block that already holds `blockLength` characters
    // (updated to the length of the block the text ends in). Where a line would make its block
    // too long, the offset in the result where a continuation block starts goes to `continuations`.
    QString toDocumentText(const QString &text, qsizetype &blockLength, QList<qsizetype> &continuations) const;
    // Inserts converted text at `cursor`, starting a continuation block at each offset given.
    void insertDocumentText(QTextCursor &cursor, const QString &text, const QList<qsizetype> &continuations);
    bool deleteAcrossContinuation(bool backward);
    void dropOldText();
    void trackChange(int from, int removed, int added);
    void recountBlocks();
    qsizetype extraBefore(int blockNumber) const;

    // Appended text not yet in the document (its breaks already converted), where continuation
    // blocks start in it, its length in CR LF units, the length of the block its end falls in,
    // and when appended text last went in.
    QString m_pending;
    QList<qsizetype> m_pendingContinuations;
    qsizetype m_pendingLength = 0;
    qsizetype m_pendingBlockLength = 0;
    QTimer m_flushTimer;
    QElapsedTimer m_lastFlush;
    // For each block of the document, the CR LF units its breaks add to its characters: one
    // for each line separator, one for a paragraph separator that ends a line and minus one for
    // one that continues the line in the next block. And their sum over all blocks.
    QList<int> m_blockExtra;
    qsizetype m_extraTotal = 0;
    int m_blockCount = 1;
    qsizetype m_maxLength = MaxTextLength;
    int m_appendInterval = FrameMs;
    int32_t m_selColor = 0;
    int32_t m_backColor = 16777215;
    QTextCharFormat m_insertFormat;
};

} // namespace Platform
