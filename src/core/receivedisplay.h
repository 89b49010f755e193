#pragma once
// How received text is shown in the monitor: the display pipeline of the receive step, with
// state kept between reads. Qt Core only; it sees decoded text (the port's CP932 decoder has
// run) and gives the text to append at the end of the monitor. It never changes what a file
// receive writes: that path takes the port's text before this pipeline.
//
// Three stages, run in this order, each usable alone:
//
//   ControlSequenceFilter   drops terminal control sequences (only while hiding is on).
//   LineEndRule             turns the line ends and SUB into the monitor's text.
//   LineStamper             begins each shown line with the time its first character came.
//
// and ReceiveDisplay, which runs them as the options say.
//
// Times are the local time of day the caller read the port (QTime, millisecond precision); an
// invalid QTime shows as "[--:--:--.---] ". Nothing here reads a clock.
//
// ---------------------------------------------------------------------------------------------
// ControlSequenceFilter: the 7-bit control sequences of ECMA-48 and the terminals after it.
//
//   Hidden:  CSI       ESC [ , parameter bytes 0x30-0x3F and intermediate bytes 0x20-0x2F in
//                      any order, a final byte 0x40-0x7E
//            strings   ESC ] (OSC), ESC P (DCS), ESC X (SOS), ESC ^ (PM), ESC _ (APC), then any
//                      characters but controls, ended by BEL or ESC \ (ST)
//            escapes   ESC, intermediate bytes 0x20-0x2F, a final byte 0x30-0x7E (ESC ( B,
//                      ESC 7, ESC =, a stray ESC \)
//            BEL       a lone BEL (0x07)
//   Text:    U+009B and U+009D are never CSI or OSC: on the line 0x9B and 0x9D are CP932 lead
//            bytes, and decoded text holds the double-byte characters they begin.
//
//   A sequence split between calls is held and recognised when its end comes.
//   Malformed: a character that cannot continue the sequence (a control character such as CR,
//            LF, SUB, NUL or CAN; ESC; DEL; a non-ASCII character outside a string; after ESC
//            inside a string, anything but \) ends it as not a sequence: what was held is
//            shown as it came, and that character is then taken afresh (a CR or LF still
//            breaks the line, SUB still shows "[EOF]", an ESC begins a new sequence, BEL is
//            dropped). So a fault on the line shows up as visible text and never hides a line
//            end; a CR or LF in the middle of a CSI is the common case.
//   Bound:   a sequence that has not ended within MaxSequenceBytes (256) bytes is given up and
//            shown as it came; the characters after it are taken afresh. Bytes are counted as
//            they were on the line: ASCII, half-width katakana and the placeholders of invalid
//            bytes one each, a duplicate pair's marker none, every other character two. So
//            nothing on the line can hide more than 256 bytes, and the held text stays small.
//
//   take(in, out)      appends to `out` what of `in` is shown (everything outside sequences,
//                      plus any held text given up or found malformed). Returns how many units
//                      at the start of what it appended belong to a sequence begun in an
//                      earlier call and shown now (0 when none): such text always comes first,
//                      since a held sequence is settled before anything after it, and it holds
//                      no line end.
//   flush()            gives the held text, as it came, and forgets it (the link closes, or
//                      hiding is turned off).
//   holding()          a sequence is held, waiting for its end.
//   heldBeganInLastTake()
//                      the held sequence began in the last take() (a caller that keeps the
//                      time of a held sequence's first character reads this).
//   reset()            forgets the held text (a new link).
//
// ---------------------------------------------------------------------------------------------
// LineEndRule: the received line ends as the monitor shows them, always as CR LF.
//
//   RxLineEnd::Cr      CR or CR LF is one break, a lone LF is dropped: LF dropped, CR -> CR LF.
//                      Exactly p_RcvTranslate (core/terminal.h), and stateless. The default.
//   RxLineEnd::Lf      LF or CR LF is one break, a lone CR is dropped: CR dropped, LF -> CR LF.
//                      Stateless too.
//   RxLineEnd::Both    CR, LF and CR LF each one break: CR -> CR LF, LF -> CR LF unless the
//                      character before it in the received stream was a CR, also when that CR
//                      came in an earlier call.
//   In every mode SUB -> "[EOF]" CR LF and every other character is kept.
//
//   take(in, out)      appends the translation of `in` to `out`.
//   setMode(mode)      from the next character on. A CR taken under Cr or Both and not yet
//                      followed by anything keeps the LF after it from making a second break
//                      under Both; a CR dropped under Lf does not.
//   reset()            forgets the last CR (a new link).
//   translateLineEnds(text, mode)
//                      the translation of a whole text with no earlier CR.
//
// ---------------------------------------------------------------------------------------------
// LineStamper: "[HH:MM:SS.mmm] " at the start of each line that is shown.
//
//   A line is what lies between two LFs of the shown text (every line end the pipeline makes
//   is CR LF; the stamper keys on the LF). A line begins with its first shown character,
//   whatever it is: an ordinary character, the CR LF of an empty line, the "[EOF]" of a SUB at
//   a line's start, or a sequence shown because it was malformed or given up. What is hidden
//   begins nothing: a line holding only hidden sequences and its line end is an empty line
//   stamped when its line end comes. The stamp is written when the line's first character is
//   shown, so a line split between reads has the time of the read that began it and the
//   reads after it add no stamp.
//
//   take(shown, out, stamp, firstStamp)
//                      appends `shown` to `out`, putting `stamp` before each line it begins;
//                      when `shown` begins a line at its first character, that line gets
//                      `firstStamp` instead (the caller's time for text held from an earlier
//                      read). Stamps come from timestamp().
//   atLineStart()      the next shown character begins a line. True at first.
//   setAtLineStart(b)  says where the monitor's text ends, for text that did not pass here
//                      (a new document, text typed in the monitor).
//   timestamp(time)    "[HH:MM:SS.mmm] " (24-hour clock, zero-padded).
//
// ---------------------------------------------------------------------------------------------
// ReceiveDisplay: the receive step's pipeline, ControlSequenceFilter -> LineEndRule ->
// LineStamper, as its Options say. The defaults (nothing hidden, RxLineEnd::Cr, no times)
// give exactly p_RcvTranslate's text, at no more cost.
//
//   take(decoded, arrival)
//                      the text to append to the monitor for one read; `arrival` is the time
//                      the read was taken from the port.
//   echo(text, time)   the text to append for an echoed chat line (already ending with its
//                      line break). The echo is not received text: no sequence is hidden and
//                      its line ends are kept as they are. With times on it is stamped; if a
//                      received line is still open (no line end yet), the echo first ends it
//                      with CR LF, so that it begins a line of its own with its stamp and the
//                      rest of the received line comes on the next line with a stamp of its
//                      own. With times off it is returned as it is, appended where the text
//                      ends (as without this pipeline). The received stream's state (a held
//                      sequence, a CR waiting for its LF) is left as it was.
//   flush(now)         what a held sequence has kept back, shown as it came (the link closes).
//                      Its line's stamp is the time its first character arrived.
//   setOptions(o)      at any time; what was shown is never rewritten. Hiding turned off
//                      while a sequence is held: the held text comes first in the next take()
//                      or flush(). Times turned on in the middle of a line: the next line is
//                      the first stamped. Line ends: as LineEndRule::setMode.
//   reset()            a new link: nothing held, no CR pending, at a line's start (the caller
//                      then tells setAtLineStart where the monitor's text ends).
//   setAtLineStart(b), atLineStart()
//                      as LineStamper's: kept by every option, so times turned on later start
//                      at the right place.

#include <QString>
#include <QStringView>
#include <QTime>

enum class RxLineEnd : quint8 { Cr, Lf, Both };

class ControlSequenceFilter
{
public:
    static constexpr int MaxSequenceBytes = 256;

    qsizetype take(QStringView in, QString &out);
    QString flush();
    bool holding() const { return m_state != State::Ground; }
    bool heldBeganInLastTake() const { return m_heldBeganInLastTake; }
    void reset();

private:
    enum class State : quint8 { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };

    void hold(char16_t c);

    State m_state = State::Ground;
    QString m_held;
    int m_heldBytes = 0;
    bool m_heldBeganInLastTake = false;
};

class LineEndRule
{
public:
    explicit LineEndRule(RxLineEnd mode = RxLineEnd::Cr) : m_mode(mode) {}

    void take(QStringView in, QString &out);
    RxLineEnd mode() const { return m_mode; }
    void setMode(RxLineEnd mode) { m_mode = mode; }
    void reset() { m_afterCrBreak = false; }

private:
    RxLineEnd m_mode;
    bool m_afterCrBreak = false;   // the last character taken was a CR that made a break
};

QString translateLineEnds(QStringView text, RxLineEnd mode);

class LineStamper
{
public:
    void take(QStringView shown, QString &out, QStringView stamp, QStringView firstStamp);
    bool atLineStart() const { return m_atLineStart; }
    void setAtLineStart(bool atStart) { m_atLineStart = atStart; }

    static QString timestamp(const QTime &time);

private:
    bool m_atLineStart = true;
};

class ReceiveDisplay
{
public:
    struct Options
    {
        bool hideControl = false;
        RxLineEnd lineEnd = RxLineEnd::Cr;
        bool timestamps = false;
        bool operator==(const Options &) const = default;
    };

    ReceiveDisplay() = default;
    explicit ReceiveDisplay(const Options &options) { setOptions(options); }

    const Options &options() const { return m_options; }
    void setOptions(const Options &options);

    QString take(QStringView decoded, const QTime &arrival);
    QString echo(QStringView text, const QTime &time);
    QString flush(const QTime &now);
    void reset();

    bool atLineStart() const { return m_stamper.atLineStart(); }
    void setAtLineStart(bool atStart) { m_stamper.setAtLineStart(atStart); }

private:
    // The line-end rule and, with times on, the stamps; keeps the line-start state either way.
    QString finish(QStringView visible, const QTime &arrival, const QTime &firstArrival);

    Options m_options;
    ControlSequenceFilter m_filter;
    LineEndRule m_lineEnds;
    LineStamper m_stamper;
    QString m_released;   // held text released when hiding was turned off, shown next
    QTime m_heldArrival;  // when the first character of the held (or released) text came
    QString m_visible;    // work buffers, kept to spare allocations
    QString m_lines;
};
