/*
 * Shapes decoded received text for the monitor in stateful stages that ReceiveDisplay chains on
 * each read. ControlSequenceFilter holds an unfinished escape sequence across calls, drops it once
 * it is complete, and shows it as it came when it breaks or grows too long. LineEndRule turns CR,
 * LF and SUB into CR LF breaks, remembering a trailing CR between calls. LineStamper stamps each
 * line as its first character is written, using the arrival time that ReceiveDisplay keeps for
 * held text.
 */
#include "core/receivedisplay.h"

#include "core/appstate.h"
#include "platform/cp932bytes.h"

#include <utility>

namespace {

constexpr char16_t BEL = 0x07;
constexpr char16_t LF = 0x0A;
constexpr char16_t CR = 0x0D;
constexpr char16_t SUB = 0x1A;
constexpr char16_t ESC = 0x1B;

constexpr QChar crLf[] = {QChar(CR), QChar(LF)};

void append(QString &out, const char16_t *from, qsizetype n)
{
    if (n > 0)
        out.append(reinterpret_cast<const QChar *>(from), n);
}

// The opening characters after ESC of the strings ended by BEL or ST: OSC, DCS, SOS, PM, APC.
bool opensString(char16_t c)
{
    return c == u']' || c == u'P' || c == u'X' || c == u'^' || c == u'_';
}

bool isIntermediate(char16_t c)
{
    return c >= 0x20 && c <= 0x2F;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void ControlSequenceFilter::hold(char16_t c)
{
    m_held += QChar(c);
    m_heldBytes += Cp932::byteLength(c);
}

// In Ground, whole runs up to the next ESC or BEL are copied at once; in any other state each
// character is either held, completes the sequence (dropping what is held), or is malformed.
qsizetype ControlSequenceFilter::take(QStringView in, QString &out)
{
    const char16_t *s = in.utf16();
    const qsizetype n = in.size();
    // The sequence held when this call began, until it is settled: if it is shown rather than
    // hidden, what is shown of it came (at least in part) before this call.
    bool earlierHeld = holding();
    qsizetype fromEarlier = 0;
    const auto release = [&](qsizetype keep) {
        // Shows the held text as it came, less its last `keep` units, which stay held.
        const qsizetype shown = m_held.size() - keep;
        out.append(m_held.constData(), shown);
        // Only the first settlement in a call can carry earlier text, and nothing comes before it
        // in out, because a call that starts while holding begins outside Ground.
        if (earlierHeld)
            fromEarlier = shown;
        earlierHeld = false;
        m_held.remove(0, shown);
        m_heldBytes = 0;
        for (const QChar c : std::as_const(m_held))
            m_heldBytes += Cp932::byteLength(c.unicode());
    };
    const auto complete = [&] {
        m_held.clear();
        m_heldBytes = 0;
        m_state = State::Ground;
        earlierHeld = false;
    };
    m_heldBeganInLastTake = false;
    out.reserve(out.size() + m_held.size() + n);

    qsizetype i = 0;
    while (i < n) {
        if (m_state == State::Ground) {
            // The text between sequences goes out as one piece.
            qsizetype j = i;
            // ESC and BEL lie below 0x20, so the first test passes every character from 0x20 up at
            // once; other controls, CR and LF among them, stay in the run.
            while (j < n && (s[j] >= 0x20 || (s[j] != ESC && s[j] != BEL)))
                ++j;
            append(out, s + i, j - i);
            if (j == n)
                break;
            i = j + 1;
            if (s[j] == ESC) {
                hold(ESC);
                m_state = State::Escape;
                m_heldBeganInLastTake = true;
            }
            continue;   // a lone BEL is dropped
        }

        const char16_t c = s[i];
        enum { Hold, Complete, Malformed } step = Malformed;
        switch (m_state) {
        case State::Ground:
            break;
        case State::Escape:
            if (c == u'[') {
                m_state = State::Csi;
                step = Hold;
            } else if (opensString(c)) {
                m_state = State::String;
                step = Hold;
            } else if (isIntermediate(c)) {
                m_state = State::EscapeIntermediate;
                step = Hold;
            } else if (c >= 0x30 && c <= 0x7E) {
                step = Complete;
            }
            break;
        case State::EscapeIntermediate:
            if (isIntermediate(c))
                step = Hold;
            else if (c >= 0x30 && c <= 0x7E)
                step = Complete;
            break;
        case State::Csi:
            if (c >= 0x20 && c <= 0x3F)
                step = Hold;
            else if (c >= 0x40 && c <= 0x7E)
                step = Complete;
            break;
        case State::String:
            if (c == BEL) {
                step = Complete;
            } else if (c == ESC) {
                m_state = State::StringEscape;
                step = Hold;
            } else if (c >= 0x20) {
                step = Hold;
            }
            break;
        case State::StringEscape:
            if (c == u'\\') {
                step = Complete;
            } else {
                // The string ends without its terminator: it is shown, and its ESC begins a
                // sequence of its own, taken on with this character.
                release(1);
                m_state = State::Escape;
                // The continue skips the step switch and leaves i unchanged, so the Escape case
                // sees this same character next.
                continue;
            }
            break;
        }

        switch (step) {
        case Hold:
            hold(c);
            ++i;
            // The bound is checked after every held character on hold()'s byte count, so the text
            // is released on reaching 256 bytes and the next character starts in Ground.
            if (m_heldBytes >= MaxSequenceBytes) {
                release(0);
                m_state = State::Ground;
            }
            break;
        case Complete:
            complete();
            ++i;
            break;
        case Malformed:
            // Not a sequence: shown as it came, and this character is taken afresh.
            release(0);
            m_state = State::Ground;
            break;
        }
    }
    // Example: one call ends holding ESC [ 3; the next call gets LF, which is malformed in Csi, so
    // those 3 units are appended first, 3 is returned, and the LF follows.
    return fromEarlier;
}

QString ControlSequenceFilter::flush()
{
    m_state = State::Ground;
    m_heldBytes = 0;
    return std::exchange(m_held, QString());
}

void ControlSequenceFilter::reset()
{
    flush();
    m_heldBeganInLastTake = false;
}

// ---------------------------------------------------------------------------------------------

void LineEndRule::take(QStringView in, QString &out)
{
    const char16_t *s = in.utf16();
    const qsizetype n = in.size();
    // Returning here keeps a pending CR pending and avoids reading s[n - 1] of an empty view.
    if (n == 0)
        return;
    out.reserve(out.size() + n + n / 8 + 8);
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c > SUB || (c != CR && c != LF && c != SUB))
            continue;
        append(out, s + run, i - run);
        run = i + 1;
        if (c == SUB) {
            out += EOF_Mark;
            out.append(crLf, 2);
        } else if (c == CR) {
            if (m_mode != RxLineEnd::Lf)
                out.append(crLf, 2);
        } else if (m_mode != RxLineEnd::Cr) {
            // An LF right after a CR that made a break belongs to that break.
            const bool afterCrBreak = i > 0 ? s[i - 1] == CR && m_mode != RxLineEnd::Lf : m_afterCrBreak;
            if (!afterCrBreak)
                out.append(crLf, 2);
        }
    }
    append(out, s + run, n - run);
    // Only a CR that made a break counts, so after a CR dropped under Lf, a leading LF in the next
    // call still breaks.
    m_afterCrBreak = s[n - 1] == CR && m_mode != RxLineEnd::Lf;
}

QString translateLineEnds(QStringView text, RxLineEnd mode)
{
    QString out;
    LineEndRule(mode).take(text, out);
    return out;
}

// ---------------------------------------------------------------------------------------------

void LineStamper::take(QStringView shown, QString &out, QStringView stamp, QStringView firstStamp)
{
    // Each pass writes one line piece, up to and including its LF; a stamp goes before a piece
    // only when the last thing written ended a line.
    const qsizetype n = shown.size();
    qsizetype i = 0;
    while (i < n) {
        if (m_atLineStart) {
            out += i == 0 ? firstStamp : stamp;
            m_atLineStart = false;
        }
        const qsizetype lf = shown.indexOf(QChar(LF), i);
        const qsizetype end = lf < 0 ? n : lf + 1;
        out += shown.sliced(i, end - i);
        i = end;
        // A trailing LF sets the line start without writing a stamp, so the next call stamps with
        // its own time; an empty shown changes nothing.
        m_atLineStart = lf >= 0;
    }
}

QString LineStamper::timestamp(const QTime &time)
{
    // Example: 9:05:03.042 gives [09:05:03.042] followed by a space; digits fills each field from
    // its right end, dividing by ten.
    if (!time.isValid())
        return QStringLiteral("[--:--:--.---] ");
    // Written by hand: this runs for every line, and QTime::toString parses its format.
    char16_t text[15] = {u'[', 0, 0, u':', 0, 0, u':', 0, 0, u'.', 0, 0, 0, u']', u' '};
    const auto digits = [&text](int at, int value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10)
            text[at + k] = char16_t(u'0' + value % 10);
    };
    digits(1, time.hour(), 2);
    digits(4, time.minute(), 2);
    digits(7, time.second(), 2);
    digits(10, time.msec(), 3);
    return QString(reinterpret_cast<const QChar *>(text), 15);
}

// ---------------------------------------------------------------------------------------------

void ReceiveDisplay::setOptions(const Options &options)
{
    // A sequence held when hiding stops was never shown: it comes first in the next text.
    if (!options.hideControl && m_filter.holding())
        m_released += m_filter.flush();
    m_lineEnds.setMode(options.lineEnd);
    m_options = options;
}

QString ReceiveDisplay::take(QStringView decoded, const QTime &arrival)
{
    // With nothing to hide or release, the decoded text goes straight to finish, with this read's
    // time for every line.
    if (!m_options.hideControl && m_released.isEmpty())
        return finish(decoded, arrival, arrival);

    // The filter's text, after any held text released when hiding was turned off. Held text
    // settled now (shown, not hidden) came with the first character of its sequence.
    QTime first = arrival;
    m_visible.resize(0);
    if (!m_released.isEmpty()) {
        m_visible = std::exchange(m_released, QString());
        first = m_heldArrival;
    }
    if (m_options.hideControl) {
        const bool nothingYet = m_visible.isEmpty();
        // A positive count means the front is a sequence held from an earlier read, so the first
        // line takes that read's time, unless released text already leads.
        if (m_filter.take(decoded, m_visible) > 0 && nothingYet)
            first = m_heldArrival;
        // This is set only after the check above, which needs the earlier time: one read can
        // settle an old sequence and begin a new one.
        if (m_filter.holding() && m_filter.heldBeganInLastTake())
            m_heldArrival = arrival;
    } else {
        m_visible += decoded;
    }
    return finish(m_visible, arrival, first);
}

QString ReceiveDisplay::finish(QStringView visible, const QTime &arrival, const QTime &firstArrival)
{
    if (!m_options.timestamps) {
        QString out;
        m_lineEnds.take(visible, out);
        if (!out.isEmpty())
            m_stamper.setAtLineStart(out.back() == QChar(LF));
        return out;
    }
    m_lines.resize(0);
    m_lineEnds.take(visible, m_lines);
    QString out;
    if (m_lines.isEmpty())
        return out;
    out.reserve(m_lines.size() + m_lines.size() / 4 + 32);
    const QString stamp = LineStamper::timestamp(arrival);
    // The second stamp is formatted only when the times differ; LineStamper uses it only if the
    // text begins a line at its first character.
    m_stamper.take(m_lines, out, stamp, firstArrival == arrival ? stamp : LineStamper::timestamp(firstArrival));
    return out;
}

QString ReceiveDisplay::echo(QStringView text, const QTime &time)
{
    if (text.isEmpty())
        return QString();
    if (!m_options.timestamps) {
        m_stamper.setAtLineStart(text.back() == QChar(LF));
        return text.toString();
    }
    QString out;
    if (!m_stamper.atLineStart()) {
        out.append(crLf, 2);
        m_stamper.setAtLineStart(true);
    }
    const QString stamp = LineStamper::timestamp(time);
    m_stamper.take(text, out, stamp, stamp);
    return out;
}

QString ReceiveDisplay::flush(const QTime &now)
{
    // Released text was held before what the filter holds now, so it comes first; held text never
    // contains CR, LF or SUB, so the line-end rule leaves it as it is.
    const QString held = std::exchange(m_released, QString()) + m_filter.flush();
    if (held.isEmpty())
        return QString();
    return finish(held, now, m_heldArrival);
}

void ReceiveDisplay::reset()
{
    m_filter.reset();
    m_lineEnds.reset();
    m_released.clear();
    m_stamper.setAtLineStart(true);
}
