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
//   AppendAtEnd(text)      SelStart = Length(); SelText = text, while the view follows (below);
//                          while it is held, the text goes to the end and the caret, the
//                          selection and the view stay where they are. Costs what is appended,
//                          never the size of the whole text. Pieces appended in quick succession
//                          reach the screen together, at most one frame (25 ms) later; every
//                          operation here sees them at once. Code that reads the QPlainTextEdit
//                          or its document directly calls flushAppends() first.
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
//                          the dropped text goes to the start; so does a held view (its top
//                          row stays on the text it showed, or the view shows the start).
//                          Length() counts appended pieces still waiting, before they make the
//                          box drop anything.
//
// The view: following the end, or held.
//
//   following()            whether the view follows the end of the text: true at first, after
//                          setText and after follow(). While it follows, appended text keeps
//                          the view at the end and puts the caret there, dropping a selection.
//                          The operator holds the view by scrolling away from the end (wheel,
//                          scrollbar, PgUp, Ctrl+Home, arrow keys that move the view), by a
//                          mouse button pressed in the text, or by selecting with the keys.
//                          While held, appended text goes to the end without moving the view,
//                          the caret or the selection, so text can be read, selected and
//                          copied while a device sends. The view follows again when the
//                          operator scrolls towards the end and the view then shows it (wheel,
//                          scrollbar, PgDn, Ctrl+End), on follow(), on setText, and when the
//                          program sets SelStart to Length(): the caret to the end is how the
//                          program asks to show the end (the main loop after a document or
//                          transfer command, file send). Programmatic SelStart elsewhere,
//                          SelLength and SelText leave the state as it is.
//   follow()               the view follows again. If text arrived while it was held, the
//                          caret goes to the end and the selection is dropped, as the arrivals
//                          would have done; the view goes to the end. The monitor calls it when
//                          the operator types in direct-send mode.
//   hold()                 holds the view where it is.
//   heldArrivals()         characters (CR LF counting two) appended since the view was held; 0
//                          while it follows. heldArrivalsChanged() reports each change (at most
//                          once a frame while a device streams), followingChanged() each change
//                          of following(): what a status panel needs to say that text is
//                          arriving below a held view.
//   caretToEndInPlace()    SelStart = Length() without moving a held view, which stays held on
//                          the text it shows (the monitor's focus rule: a click that gives the
//                          box the focus lands on the text it was aimed at). While the view
//                          follows, the same as setSelStart(Length()).
//   showRange(start, len)  selects [start, start + len) (CR LF units) and scrolls it into view,
//                          its start first where it is taller than the view; holds the view so
//                          that arriving text leaves the selection alone (for a search).
//   TextMid(start, len)    the text of [start, start + len) with CR LF breaks: costs the range
//                          and a lookup, never the whole text (Text() builds the whole string,
//                          100 MB at the limit). The document belongs to the user-interface
//                          thread: a search on another thread is handed pieces read with
//                          TextMid between passes of the main loop (or a copy), never the
//                          document; a position it finds moves left by what oldTextDropped()
//                          reports meanwhile.
//   TextPieces(n)          the whole text as pieces of about n characters (64 K unless given),
//                          CR LF breaks, none empty: their concatenation is Text(). A snapshot
//                          for a search on another thread: it copies the text, as Text() does,
//                          in about half Text()'s time (0.2 s for 43 million characters on a
//                          busy build machine) and never into one string of its size; the
//                          pieces, implicitly shared, stay as they are whatever the box does
//                          next.
//
// The scrollbar counts lines. A line is what ends with a line break, however many rows it wraps
// to on screen; a line longer than a block of the document (over 4096 characters) counts once
// for each block it runs through, so that even a line that never ends can be scrolled. The
// bar's value is the line at the top of the view, its maximum the line at the top when the
// view shows the end, its page step the lines wholly in view (so the thumb's size is their
// share, down to the style's least). Moving the bar shows that line at the top (its maximum
// shows the end); its arrows, the wheel and the keys move the view by rows and pages as they
// say, whatever has been shown before. PgUp and PgDn move the caret and the view a page, as in
// any editor; with the caret out of view (the operator scrolled away from it) they turn the
// view's page as the bar does and leave the caret. The bar is brought up to date whenever the
// view or the text changes (at most once a frame while a device streams, costing a lookup and
// one block, never the text), and only while the box is shown.
//
//   lineScrollBar()        that scrollbar (QPlainTextEdit's own stays hidden and keeps the
//                          view's position in rows of the blocks laid out so far).
//   LineCount()            the lines the bar counts; O(1).
//   TopLine()              the line at the top of the view.
//   LineOf(pos)            the line that CR LF position `pos` lies in;
//   LineStart(line)        the CR LF position where `line` starts. Both cost a lookup among the
//                          blocks and a pass over one block.
//   scrollToLine(line)     shows `line` at the top of the view and holds it there; a line in the
//                          last screen shows the end, and the view follows.
//
// Undo is off: the monitor can hold tens of megabytes and needs no history. Inside, most line
// breaks are Unicode line separators within blocks of a few kilobytes (see the .cpp), which
// keeps the memory per line small; Text and every position count them as CR LF. A line longer
// than a block may be goes on in the next block: that block boundary is no line break (the
// line only wraps there on screen), and Text and every position count it as nothing.

#include <QElapsedTimer>
#include <QList>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCharFormat>
#include <QTimer>
#include <cstdint>

class QScrollBar;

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
    QString TextMid(qsizetype start, qsizetype length) const;
    QStringList TextPieces(qsizetype pieceLength = 1 << 16) const;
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

    bool following() const { return m_following; }
    void follow();
    void hold();
    qsizetype heldArrivals() const;
    void caretToEndInPlace();
    void showRange(qsizetype start, qsizetype length);

    QScrollBar *lineScrollBar() const;
    qint64 LineCount() const;
    qint64 TopLine() const;
    qint64 LineOf(qsizetype pos) const;
    qsizetype LineStart(qint64 line) const;
    void scrollToLine(qint64 line);

Q_SIGNALS:
    // The oldest lines were dropped to keep the text within MaxLength(); `length` characters
    // went from the start of the text.
    void oldTextDropped(qsizetype length);
    void followingChanged(bool following);
    void heldArrivalsChanged(qsizetype length);

public:

    // Conversions between CR LF positions and the document's positions (one per line break).
    int toDocPos(qsizetype pos) const;
    qsizetype fromDocPos(int docPos) const;

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Sums of a count per block of the document, kept as marks where each block starts: a
    // change rewrites the marks on the shorter side of it, so appending at the end and dropping
    // blocks at the start cost what they change, and any sum before a block is O(1).
    class BlockSums
    {
    public:
        void reset(const QList<int> &counts);
        // Blocks [first, first + oldCount) are now `counts.size()` blocks with these counts.
        void replace(int first, int oldCount, const QList<int> &counts);
        qint64 before(int block) const { return mark(block) - m_marks.first(); }
        int count(int block) const { return int(mark(block + 1) - mark(block)); }
        qint64 total() const { return m_marks.last() - m_marks.first(); }
        int blocks() const { return int(m_marks.size()) - 1; }
        // The last block that starts at or before `sum` (for counts that are never 0).
        int blockAt(qint64 sum) const;

    private:
        qint64 mark(int block) const { return m_marks.at(qBound(0, block, blocks())); }
        QList<qint64> m_marks{0};
    };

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

    // Lines (as the scrollbar counts them) and document positions.
    qint64 lineOfDocPos(int docPos) const;
    int docPosOfLine(qint64 line) const;
    // The view: the document position at the start of its top row, putting the row that holds
    // a position at the top, the end, and whether it shows the end. They move QPlainTextEdit's
    // own (hidden) scrollbar, which counts rows of laid-out blocks and one for any other block.
    int viewTopDocPos() const;
    void scrollViewTo(int docPos);
    void scrollViewToEnd();
    bool viewAtEnd() const;
    // The line at the top of the view when it shows the end.
    qint64 lastTopLine() const;
    // Lays out the blocks within `rows` rows above and below the view, so that the hidden
    // scrollbar's rows there are the rows on screen.
    void layOutAround(int rows);
    // After the operator moved the view (direction > 0 towards the end, < 0 towards the start):
    // held unless it shows the end, following when it shows the end and moved towards it.
    void operatorScrolled(int direction);
    void placeLineBar();
    void scheduleLineBarSync();
    void syncLineBar();
    void lineBarAction(int action);
    void lineBarMoved(int value);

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
    // one that continues the line in the next block.
    BlockSums m_extras;
    // For each block, the lines the scrollbar counts in it: one more than its line separators.
    BlockSums m_lines;
    int m_blockCount = 1;
    QScrollBar *m_lineBar = nullptr;
    QTimer m_lineBarSync;
    bool m_syncingLineBar = false;
    bool m_following = true;
    qsizetype m_heldArrivals = 0;
    qsizetype m_maxLength = MaxTextLength;
    int m_appendInterval = FrameMs;
    int32_t m_selColor = 0;
    int32_t m_backColor = 16777215;
    QTextCharFormat m_insertFormat;
};

} // namespace Platform
