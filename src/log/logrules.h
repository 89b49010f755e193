#pragma once
// What a session log holds: the rules that turn the line's traffic into the bytes of a log
// file, and the log's default name. Qt Core only; nothing here touches a file or reads a clock
// (LogWriter, log/logwriter.h, does both and runs these rules on its own thread).
//
// Two formats:
//
//   LogFormat::Raw     the received bytes exactly as they came off the line, nothing added,
//                      nothing taken away: binary data, bytes that are not valid CP932, SUB, the
//                      line ends as they came. What was sent, the link's notes and gaps (bytes
//                      the log had to drop) cannot show in it.
//   LogFormat::Text    CP932 lines, each "[YYYY-MM-DD HH:MM:SS.mmm] " + bytes + CR LF; see
//                      TextLogFormatter.
//
// Times are milliseconds since the epoch (QDateTime::currentMSecsSinceEpoch() when the bytes
// were read, or sent); stamps show them in local time.
//
// ---------------------------------------------------------------------------------------------
// TextLogFormatter: the text log, one stream of bytes in, the file's bytes out.
//
// Received bytes. Lines are split by the monitor's line-end rule (RxLineEnd, as
// core/receivedisplay.h defines it for the display), applied to the raw bytes: CR and LF are
// never part of a CP932 double-byte character, so the bytes need no decoding.
//   RxLineEnd::Cr      CR or CR LF ends a line; every LF is dropped.
//   RxLineEnd::Lf      LF or CR LF ends a line; every CR is dropped.
//   RxLineEnd::Both    CR, LF and CR LF each end a line; an LF right after a CR belongs to that
//                      CR's line end, also when the two came in different reads.
//   SUB (0x1A)         stays in the line as the byte it is and ends the line after it (the
//                      monitor shows "[EOF]" and a break there).
//   Every other byte is written as it came (NUL, ESC, controls, invalid CP932 included). The
//   line end written is always CR LF, whatever ended the line on the line. So a text log has
//   the monitor's lines, line for line, with the received bytes in them.
//
//   A line begins with the stamp of the time its first byte arrived (for an empty line, the
//   byte that ended it). A line is written as its bytes come, never held back whole, so what
//   has arrived is in the file even while its line is still open.
//
//   A long line is written in pieces of at most MaxLineBytes (4096) bytes, each a line of the
//   log with the stamp of the time its own first byte arrived. A piece never ends inside a
//   double-byte character: a piece that has 4095 bytes ends before a byte that begins one
//   (a CP932 lead byte), even when no trail byte follows it after all. The pieces are cut as
//   the decoder reads the bytes (Cp932::isPair): a lead byte followed by a byte that cannot
//   trail it stands alone.
//
// Sent bytes (sent()). Logged as "[time] > " + the bytes + CR LF. What one call sends is one
// line, or several when it holds line ends: CR, LF or CR LF in it ends a line (a CR LF split
// between two calls too), and is written as the log's CR LF. A call that ends without a line
// end still ends its line; with `continues` the next call goes on with the same line (a long
// send handed over in parts). An empty call logs nothing. Long lines are cut as above.
//   A sent line first ends the received line that is still open (its bytes so far are on a
//   line of their own, ended with CR LF); the rest of that received line, when it comes,
//   begins a new line with the stamp of its own first byte. When the rest is only its line
//   end, that line end has already been written and makes no empty line. The received
//   stream's state (a CR whose LF may still come, a lead byte waiting for its trail) is kept,
//   as the monitor keeps it across an echoed chat line. A received byte likewise ends a sent
//   line left open by a call with `continues`.
//
// Notes (note(), gap()). "[time] (" + text + ")" + CR LF, e.g. "[...] (COM1 を開きました)". A note
// first ends any open line. A note marks a break in the stream (the link opened or closed, a
// pause, bytes dropped): the received and sent streams start afresh after it (no CR waiting for
// its LF, no lead byte waiting for its trail).
//
//   received(bytes, arrival, out)    appends the log's bytes for one read to `out`.
//   sent(bytes, time, out, continues) the same for what was sent.
//   note(text, time, out)            a note; `text` is encoded to CP932.
//   gap(bytes, time, out)            the note "(N ﾊﾞｲﾄ欠落)": `bytes` bytes of the line's traffic
//                                    are missing here; `time` is when the first of them came.
//   finish(out)                      ends the open line, if any (the end of the log).
//   setFileEndsInsideLine()          the file the log is appended to ends without a line end
//                                    (an earlier log cut short): the first thing written ends
//                                    that line with CR LF, so the new lines stand on their own.
//   setLineEnd(mode)                 from the next byte on (a CR already taken still keeps its
//                                    LF from a second break under Both, as in the monitor).
//   lineOpen()                       a line has been begun and not yet ended.
//
// ---------------------------------------------------------------------------------------------
// Names and notes.
//
//   logTimestamp(ms)          "[YYYY-MM-DD HH:MM:SS.mmm] " (local time, 24-hour clock), CP932.
//   defaultLogFolder()        the folder "log" in the application folder (App::path).
//   defaultLogFileName(port, time)
//                             "COM<port>_YYYYMMDD_HHMMSS.log", the time in local time.
//   proposedLogPath(folder, port, time)
//                             that name in `folder`.
//   unusedLogPath(folder, port, time)
//                             the proposed path, or, when something is there already (a file,
//                             a folder, a link, even a dangling one), the first free of
//                             "COM<port>_YYYYMMDD_HHMMSS_2.log", "_3", ... (for a log started
//                             by itself, which must not land in an earlier one).
//   LogNote::...              the texts of the notes a text log gets, in the program's style.

#include "core/receivedisplay.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

enum class LogFormat : quint8 { Raw, Text };

class TextLogFormatter
{
public:
    static constexpr qsizetype MaxLineBytes = 4096;

    explicit TextLogFormatter(RxLineEnd lineEnd = RxLineEnd::Cr) : m_lineEnd(lineEnd) {}

    void received(QByteArrayView bytes, qint64 arrival, QByteArray &out);
    void sent(QByteArrayView bytes, qint64 time, QByteArray &out, bool continues = false);
    void note(QStringView text, qint64 time, QByteArray &out);
    void gap(qint64 bytes, qint64 time, QByteArray &out);
    void finish(QByteArray &out);

    RxLineEnd lineEnd() const { return m_lineEnd; }
    void setLineEnd(RxLineEnd lineEnd) { m_lineEnd = lineEnd; }
    bool lineOpen() const { return m_open != Open::None; }
    void setFileEndsInsideLine() { m_open = Open::Earlier; }

private:
    enum class Open : quint8 { None, Received, Sent, Earlier };

    // Where a double-byte character stands in one stream: a lead byte at a character's start
    // waits for the byte after it.
    struct Characters
    {
        int lead = -1;
        // Whether `b` begins a character (else it is the trail of the waiting lead byte), and
        // takes it.
        bool take(uchar b) { return lead < 0 && b < 0x81 ? true : takeAfterLead(b); }
        bool takeAfterLead(uchar b);
    };

    void begin(Open kind, qint64 time, QByteArray &out);
    void endLine(QByteArray &out);
    // Appends bytes of the stream `kind` to its line, beginning a line (or the next piece of a
    // long one) as needed, up to the first CR or LF, or up to and including a SUB when
    // `subEndsLine` (which then ends the line). Returns how many bytes it took.
    qsizetype takeRun(Open kind, Characters &chars, QByteArrayView bytes, qint64 time, QByteArray &out,
                      bool subEndsLine);
    void restartStreams();
    const QByteArray &stamp(qint64 time);

    RxLineEnd m_lineEnd;
    Open m_open = Open::None;
    qsizetype m_pieceBytes = 0;   // bytes in the open line's current piece
    Characters m_received;
    Characters m_sent;
    bool m_receivedAfterCrBreak = false;   // the last received byte was a CR that ended a line
    bool m_receivedCut = false;            // a sent line ended the open received line, and no
                                           // received byte has come since
    bool m_sentAfterCr = false;            // the last sent byte was a CR
    qint64 m_stampTime = 0;
    QByteArray m_stamp;                    // logTimestamp(m_stampTime), once made
};

QByteArray logTimestamp(qint64 msecsSinceEpoch);

QString defaultLogFolder();
QString defaultLogFileName(int port, const QDateTime &time);
QString proposedLogPath(const QString &folder, int port, const QDateTime &time);
QString unusedLogPath(const QString &folder, int port, const QDateTime &time);

namespace LogNote {
QString opened(int port);        // "COM1 を開きました"
QString closed(int port);        // "COM1 を閉じました"
QString lost(int port);          // "COM1 との接続が切れました"
QString reconnected(int port);   // "COM1 に再接続しました"
QString started();               // "ﾛｸﾞ開始"
QString ended();                 // "ﾛｸﾞ終了"
QString paused();                // "ﾛｸﾞ一時停止"
QString resumed();               // "ﾛｸﾞ再開"
QString gap(qint64 bytes);       // "12 ﾊﾞｲﾄ欠落"
} // namespace LogNote
