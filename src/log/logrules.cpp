/*
 * Formats a serial link's traffic as a CP932 text log, and supplies the log's timestamps, file
 * names and note texts. TextLogFormatter appends to a caller's byte array: a timestamp starts each
 * line, sent lines add "> ", and CR LF ends it. It keeps one open line, plus line-end and
 * lead-byte state for each direction, so interleaved received and sent bytes stay on separate
 * lines; notes restart both directions.
 */
#include "log/logrules.h"

#include "platform/appinfo.h"
#include "platform/cp932codec.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr uchar CR = 0x0D;
constexpr uchar LF = 0x0A;
constexpr uchar SUB = 0x1A;
constexpr char crLf[] = "\r\n";

// The bytes that can begin a CP932 double-byte character.
constexpr bool isLeadByte(uchar b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

} // namespace

// Returns false when b is the second byte of a pair begun by the pending lead byte, so it cannot
// start a new character; otherwise b starts one, and is remembered as the pending lead only when
// it can begin a pair.
bool TextLogFormatter::Characters::takeAfterLead(uchar b)
{
    if (lead >= 0 && Cp932::isPair(uchar(lead), b)) {
        lead = -1;
        return false;
    }
    lead = isLeadByte(b) ? b : -1;
    return true;
}

const QByteArray &TextLogFormatter::stamp(qint64 time)
{
    if (m_stamp.isEmpty() || time != m_stampTime) {
        m_stamp = logTimestamp(time);
        m_stampTime = time;
    }
    return m_stamp;
}

void TextLogFormatter::endLine(QByteArray &out)
{
    out.append(crLf, 2);
    m_open = Open::None;
    m_pieceBytes = 0;
}

void TextLogFormatter::begin(Open kind, qint64 time, QByteArray &out)
{
    // A received line that a sent line interrupts is marked as cut, so that its own CR or LF, when
    // it arrives, does not end a second line.
    if (m_open == Open::Received && kind == Open::Sent)
        m_receivedCut = true;
    if (m_open != Open::None)
        endLine(out);
    out += stamp(time);
    if (kind == Open::Sent)
        out.append("> ", 2);
    m_open = kind;
    m_pieceBytes = 0;
}

qsizetype TextLogFormatter::takeRun(Open kind, Characters &chars, QByteArrayView bytes, qint64 time, QByteArray &out,
                                    bool subEndsLine)
{
    if (m_open != kind)
        begin(kind, time, out);
    const char *p = bytes.data();
    qsizetype n = bytes.size();
    qsizetype start = 0;   // the first byte not yet appended
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = uchar(p[i]);
        if (b == CR || b == LF) {
            n = i;
            break;
        }
        // A full piece ends before the next character, and so does a piece with room for one
        // byte when that character may take two.
        if (chars.take(b) && (m_pieceBytes >= MaxLineBytes || (m_pieceBytes == MaxLineBytes - 1 && isLeadByte(b)))) {
            // The bytes before i finish the full line; begin then closes it and opens a fresh
            // stamped line of the same kind.
            out.append(p + start, i - start);
            start = i;
            begin(kind, time, out);
        }
        ++m_pieceBytes;
        if (b == SUB && subEndsLine) {
            out.append(p + start, i + 1 - start);
            endLine(out);
            return i + 1;
        }
    }
    out.append(p + start, n - start);
    return n;
}

void TextLogFormatter::received(QByteArrayView bytes, qint64 arrival, QByteArray &out)
{
    const char *p = bytes.data();
    for (qsizetype i = 0, n = bytes.size(); i < n;) {
        const auto b = uchar(p[i]);
        if (b == CR || b == LF) {
            // With Both, "\r\n" gives one line end because the LF follows a CR that broke, while
            // "\n\n" gives two; with Lf, a CR is left out of the text but ends nothing.
            const bool breaks = b == CR ? m_lineEnd != RxLineEnd::Lf
                                        : m_lineEnd == RxLineEnd::Lf
                                              || (m_lineEnd == RxLineEnd::Both && !m_receivedAfterCrBreak);
            // The line end of a line a sent line has cut is already written.
            if (breaks && !(m_receivedCut && m_open != Open::Received)) {
                if (m_open != Open::Received)
                    begin(Open::Received, arrival, out);   // an empty line
                endLine(out);
            }
            if (breaks)
                m_receivedCut = false;
            m_receivedAfterCrBreak = b == CR && breaks;
            // A line end also drops any pending lead byte, so the next byte is never read as the
            // second half of a pair.
            m_received.lead = -1;
            ++i;
            continue;
        }
        m_receivedAfterCrBreak = false;
        m_receivedCut = false;
        i += takeRun(Open::Received, m_received, bytes.sliced(i), arrival, out, true);
    }
}

void TextLogFormatter::sent(QByteArrayView bytes, qint64 time, QByteArray &out, bool continues)
{
    const char *p = bytes.data();
    for (qsizetype i = 0, n = bytes.size(); i < n;) {
        const auto b = uchar(p[i]);
        if (b == CR || b == LF) {
            // A sent CR always ends a line; an LF does so only when it does not directly follow a
            // CR, so "AB\r\n" is logged as one line.
            if (b == CR || !m_sentAfterCr) {
                if (m_open != Open::Sent)
                    begin(Open::Sent, time, out);   // an empty line was sent
                endLine(out);
            }
            m_sentAfterCr = b == CR;
            m_sent.lead = -1;
            ++i;
            continue;
        }
        m_sentAfterCr = false;
        i += takeRun(Open::Sent, m_sent, bytes.sliced(i), time, out, false);
    }
    // Unless more of the same send follows, its last line is closed now, so the next bytes begin a
    // new stamped line.
    if (!continues && m_open == Open::Sent)
        endLine(out);
}

void TextLogFormatter::restartStreams()
{
    m_received = {};
    m_sent = {};
    m_receivedAfterCrBreak = false;
    m_receivedCut = false;
    m_sentAfterCr = false;
}

void TextLogFormatter::note(QStringView text, qint64 time, QByteArray &out)
{
    if (m_open != Open::None)
        endLine(out);
    out += stamp(time);
    out += '(';
    out += Cp932::encode(text.toString());
    out += ')';
    out.append(crLf, 2);
    // After a note, a half-seen CR LF pair, a pending lead byte or a cut received line is
    // forgotten.
    restartStreams();
}

void TextLogFormatter::gap(qint64 bytes, qint64 time, QByteArray &out)
{
    note(LogNote::gap(bytes), time, out);
}

void TextLogFormatter::finish(QByteArray &out)
{
    if (m_open != Open::None)
        endLine(out);
}

QByteArray logTimestamp(qint64 msecsSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
    const QDate d = local.date();
    const QTime t = local.time();
    char text[64];
    const int n = std::snprintf(text, sizeof text, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", d.year(), d.month(),
                                d.day(), t.hour(), t.minute(), t.second(), t.msec());
    // snprintf returns the length it wanted, or a negative number on error; the bound keeps the
    // copied length within the buffer, and empty on error.
    return QByteArray(text, qBound(0, n, int(sizeof text) - 1));
}

QString defaultLogFolder()
{
    return App::path(u"log"_s);
}

QString defaultLogFileName(int port, const QDateTime &time)
{
    return u"COM%1_%2.log"_s.arg(port).arg(time.toString(u"yyyyMMdd_HHmmss"_s));
}

QString proposedLogPath(const QString &folder, int port, const QDateTime &time)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(defaultLogFileName(port, time)));
}

QString unusedLogPath(const QString &folder, int port, const QDateTime &time)
{
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        // A path that names a symbolic link, even one whose target is missing, is passed over.
        return info.exists() || info.isSymLink();
    };
    const QString first = proposedLogPath(folder, port, time);
    if (!taken(first))
        return first;
    const QString stem = first.chopped(4);   // without ".log"
    QString path;
    for (int n = 2; n < 10000; ++n) {
        // Numbers from 2 are tried in turn: COM3_<time>.log, then COM3_<time>_2.log, then _3.
        path = u"%1_%2.log"_s.arg(stem).arg(n);
        if (!taken(path))
            break;
    }
    return path;
}

namespace LogNote {

QString opened(int port)
{
    return u"COM%1 を開きました"_s.arg(port);
}

QString closed(int port)
{
    return u"COM%1 を閉じました"_s.arg(port);
}

QString lost(int port)
{
    return u"COM%1 との接続が切れました"_s.arg(port);
}

QString reconnected(int port)
{
    return u"COM%1 に再接続しました"_s.arg(port);
}

QString started()
{
    return u"ﾛｸﾞ開始"_s;
}

QString ended()
{
    return u"ﾛｸﾞ終了"_s;
}

QString paused()
{
    return u"ﾛｸﾞ一時停止"_s;
}

QString resumed()
{
    return u"ﾛｸﾞ再開"_s;
}

QString gap(qint64 bytes)
{
    return u"%1 ﾊﾞｲﾄ欠落"_s.arg(bytes);
}

} // namespace LogNote
