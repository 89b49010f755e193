#pragma once
// A session log: writes what the line carries into a file, on a thread of its own, so the
// receive step never waits for a disk. One object is one log: open() it once, feed it from the
// owner's thread, stop() it (or destroy it). The formats and their rules are in
// log/logrules.h.
//
// Opening.
//   open(path, mode, options)
//                  opens `path` and starts the writer thread, or throws Platform::Error with
//                  the file and the reason, and the object stays unopened (it may be opened
//                  again). Only a regular file is written (the file layer's rules,
//                  platform/textfile.h): a FIFO, device, socket or folder, or a link to one,
//                  is refused with a description saying what it is, and is never opened for
//                  writing, truncated or replaced. A missing folder of `path` is created first
//                  (the default folder need not exist). A second open() throws.
//                    Append    writes after what the file holds (never truncates); a missing
//                              file is created.
//                    Replace   empties the file at the open and writes it anew: the caller
//                              has asked the operator first. Not through a temporary file put
//                              in place at the end: a log must be in its file while it runs, so
//                              that a program killed at any time leaves what it had handed over.
//                  A text log begins with the note "(ﾛｸﾞ開始)", on a line of its own even when
//                  it is appended to a file that ends inside a line (an earlier log cut short).
//
// Feeding (the owner's thread; each call copies what it needs and returns at once).
//   received(bytes[, time])   bytes as read from the port, before any decoding; `time` is when
//                  they were read, in milliseconds since the epoch (the clock is read when not
//                  given). The raw log gets exactly these bytes.
//   sent(bytes[, time])       what one send put on the line (e.g. a chat line with its line
//                  end): in a text log with logSent on, "> " lines (TextLogFormatter::sent);
//                  otherwise nothing.
//   note(text[, time])        a note in a text log ("[time] (text)"), e.g. LogNote::opened(1)
//                  when the link opens; nothing in a raw log.
//   setLineEnd(mode)          the monitor's line-end rule changed; lines after this point are
//                  split by the new rule.
//   setLogSent(on)            from the next send on.
//   Nothing is taken before open() or after stop() or a failure.
//
// Pause.
//   setPaused(true) writes nothing of what comes until setPaused(false): what arrives while
//   paused is simply not logged (it is not an error, and it is not counted as dropped). A text
//   log notes both ("(ﾛｸﾞ一時停止)", "(ﾛｸﾞ再開)"), so the hole shows.
//
// Never in the way of the line: the queue.
//   What is fed goes into a queue of QueueCapacity bytes (8 MiB, allocated once at the open),
//   which the writer thread empties. Each read costs the caller a copy into it and a lock; the
//   disk is only ever touched by the writer thread. 8 MiB holds 12 minutes of a 115200-baud
//   line and over a minute at 921600 baud: a disk that stalls for seconds (a USB stick busy,
//   a network folder's hiccup) loses nothing, while the memory a log can take stays small
//   beside the monitor's. Each piece fed takes its bytes plus a 16-byte header.
//   When the disk falls behind the line and a piece does not fit, it is dropped whole and its
//   bytes counted (droppedBytes(), for the status panel); a text log gets a note
//   "[time] (N ﾊﾞｲﾄ欠落)" where the gap is, with the time the first dropped byte came. A raw
//   log cannot show a gap. The last NoteReserve bytes of the queue are kept for notes, so the
//   link's notes and the gap's own note still get through when the line's data no longer does.
//   queuedBytes() never exceeds QueueCapacity.
//
// When things reach the file.
//   The writer thread hands what is queued to the system (a write, no fsync) within
//   FlushIntervalMs (200 ms) of its arrival, at once when a quarter of the queue is filled,
//   and at every end. A program killed at any moment has lost at most what came in the last
//   fraction of a second; a power cut is the system's affair. Nothing runs while nothing is
//   fed: the thread sleeps until the next piece comes.
//
// Ending.
//   stop()         ends the log: nothing more is taken; the writer thread writes what is
//                  queued (a text log's gap note if bytes were dropped at the end, its open line
//                  ended with CR LF, then "(ﾛｸﾞ終了)"), closes the file and finishes. Returns at
//                  once; finished() follows on the owner's thread.
//   ~LogWriter()   stop() and waits for the writer thread, so everything queued is in the file
//                  (the program's exit is an end too).
//
// Failures.
//   A write that fails (a full disk: ENOSPC, or EFBIG past a file-size limit; an I/O error; a
//   removed medium) or a file that has been removed (deleted, or its folder with it: the
//   writes would go nowhere; seen at the first write after it; a file renamed or moved goes
//   on) ends the log: the writer thread stops writing and closes the file, and
//   failed(description) comes on the owner's thread, queued, once. The description names the
//   file and the reason in Japanese, e.g. "ﾌｧｲﾙ /x/a.log に書き込めません（デバイスに空き領域が
//   ありません）。ﾛｸﾞを終了しました。". Everything written before stays in the file. What is fed
//   afterwards is ignored, and not counted. Exactly one of finished() and failed() comes for an
//   opened log, unless the object is destroyed first (a slot that wants to delete it uses
//   deleteLater()).
//
// For a status panel (cheap; no lock but queuedBytes()):
//   isActive()     open and not stopped; false once failed() has been emitted.
//   isPaused(), path(), format()
//   fileSize()     the file's size in bytes as far as the writer has handed it to the system
//                  (for Append, what the file held before counts).
//   droppedBytes() the bytes dropped because the queue was full, since the open.
//   queuedBytes()  the bytes (headers included) waiting in the queue.
//
// Threading. Every public function belongs to the owner's thread (the thread the object
// lives in). The writer thread owns the file and the formatter from the open to its end. The
// queue's positions, the pending gap, the stop and failure flags and the hold-back are shared
// under one mutex, which neither side holds while touching the disk: the owner holds it while
// it checks for room and copies a piece into the free part of the queue (a copy of at most
// 64 kB); the writer thread holds it only to read and move the positions, and reads the filled
// part without it. The owner never writes into the filled part, and the writer gives room
// back (moves the tail) under the mutex only after it has read those bytes: so each byte is
// written before it is published and read before its room is handed back, both ordered by
// the mutex. fileSize() is an atomic written by the writer thread. The end comes back as a
// queued call on the owner's thread that first joins the writer thread: once finished() or
// failed() is emitted the thread is gone, and the object is never destroyed under it.
//
// Test and benchmark hook.
//   holdBack(bytesPerSecond)  the writer thread writes at most this many bytes a second, 0 none
//                  at all, a negative value lifts the limit: a disk slower than the line.
//                  stop() lifts it, so an end is never held.

#include "core/receivedisplay.h"
#include "log/logrules.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {
class TextFile;
}

class LogWriter : public QObject
{
    Q_OBJECT
public:
    enum class Mode : quint8 { Append, Replace };

    struct Options
    {
        LogFormat format = LogFormat::Raw;
        RxLineEnd lineEnd = RxLineEnd::Cr;
        bool logSent = false;
    };

    static constexpr qsizetype QueueCapacity = 8 * 1024 * 1024;
    static constexpr qsizetype NoteReserve = 16 * 1024;
    static constexpr int FlushIntervalMs = 200;

    explicit LogWriter(QObject *parent = nullptr);
    ~LogWriter() override;
    LogWriter(const LogWriter &) = delete;
    LogWriter &operator=(const LogWriter &) = delete;

    void open(const QString &path, Mode mode, const Options &options);
    void stop();

    void received(QByteArrayView bytes);
    void received(QByteArrayView bytes, qint64 time);
    void sent(QByteArrayView bytes);
    void sent(QByteArrayView bytes, qint64 time);
    void note(const QString &text);
    void note(const QString &text, qint64 time);
    void setLineEnd(RxLineEnd lineEnd);
    void setLogSent(bool on) { m_options.logSent = on; }
    void setPaused(bool paused);

    bool isActive() const { return m_state == State::Running; }
    bool isPaused() const { return m_paused; }
    const QString &path() const { return m_path; }
    LogFormat format() const { return m_options.format; }
    const Options &options() const { return m_options; }
    qint64 fileSize() const { return m_fileSize.load(std::memory_order_relaxed); }
    qint64 droppedBytes() const { return m_dropped; }
    qsizetype queuedBytes() const;

    void holdBack(qint64 bytesPerSecond);

Q_SIGNALS:
    void finished();
    void failed(const QString &description);

private:
    enum class State : quint8 { Closed, Running, Stopping, Ended };
    enum class Kind : quint8 { Received, Sent, Note, LineEnd, Gap };
    using Clock = std::chrono::steady_clock;

    struct Header
    {
        quint32 length = 0;   // payload bytes after the header
        Kind kind = Kind::Received;
        bool continues = false;   // Sent: the next Sent record goes on with the same send
        quint16 reserved = 0;
        qint64 time = 0;
    };
    static_assert(sizeof(Header) == 16);

    // Owner's side.
    static QByteArray noteBytes(const QString &text);   // a note's text as the queue holds it
    bool enqueue(Kind kind, qint64 time, QByteArrayView payload, bool continues = false);
    void putLocked(const void *data, qsizetype size);   // at m_head, which it advances
    void putRecordLocked(Kind kind, qint64 time, QByteArrayView payload, bool continues);
    void join();

    // Writer thread.
    void run();
    bool writeBatch(std::unique_lock<std::mutex> &lock);   // false when the log failed
    void get(qint64 at, void *data, qsizetype size) const;
    void format(const Header &header, qint64 payloadAt, QByteArray &out);
    QString writeOut();   // m_out to the system; the failure's description, or empty
    void finishFile(qint64 stopTime, qint64 gapBytes, qint64 gapTime);
    void report(const QString &failure);   // queues failed() for the owner's thread

    // Fixed at the open.
    Options m_options;   // the owner's (line end and logSent change on its thread)
    LogFormat m_format = LogFormat::Raw;
    QString m_path;
    std::unique_ptr<char[]> m_ring;   // the queue, QueueCapacity bytes
    std::unique_ptr<Platform::TextFile> m_file;   // the writer thread's from the open on
    std::thread m_thread;

    // Owner's thread only.
    State m_state = State::Closed;
    bool m_paused = false;
    qint64 m_dropped = 0;

    // Shared, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    qint64 m_head = 0;   // bytes ever queued (the next record goes at m_head % capacity)
    qint64 m_tail = 0;   // bytes ever taken by the writer
    Clock::time_point m_firstQueued;   // when the queue last became non-empty
    qint64 m_gapBytes = 0;   // dropped since the last gap record
    qint64 m_gapTime = 0;    // when the first of them came
    bool m_stopping = false;
    qint64 m_stopTime = 0;
    bool m_failed = false;
    qint64 m_holdBack = -1;

    // Writer thread only.
    TextLogFormatter m_formatter;
    QByteArray m_out;
    QByteArray m_scratch;

    std::atomic<qint64> m_fileSize{0};
};
