/*
 * Runs a session log's queue between two threads. The owner's calls turn each read, send, note or
 * line-end change into a 16-byte Header plus payload and copy it into the ring m_ring under
 * m_mutex, advancing m_head. The writer thread started by open() copies records between m_tail and
 * a snapshot of m_head without the lock, formats them into m_out (verbatim for Raw, through
 * TextLogFormatter for Text) and writes them to the file. Data that finds no room becomes a
 * pending gap count, queued as a Gap record ahead of the next piece that fits. After stop() the
 * thread drains the queue, writes the closing notes and closes the file, and a queued call on the
 * owner's thread joins it and emits finished() or failed().
 */
#include "log/logwriter.h"

#include "platform/platformerror.h"
#include "platform/textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

// Equals sizeof(Header), checked by the class's static_assert; every record is HeaderSize bytes
// followed by header.length payload bytes.
constexpr qsizetype HeaderSize = 16;
// A read or send longer than this is queued in pieces, each taken or dropped whole.
constexpr qsizetype MaxRecordPayload = 64 * 1024;
// The writer thread is woken at once when this much waits, well before the queue is full.
constexpr qsizetype WakeBytes = LogWriter::QueueCapacity / 4;
// What the writer thread takes from the queue at a time, so room comes back in steps.
constexpr qsizetype BatchBytes = 1024 * 1024;
// A note longer than this (none of the program's is) is shortened.
constexpr qsizetype MaxNoteLength = 512;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

LogWriter::LogWriter(QObject *parent) : QObject(parent) {}

LogWriter::~LogWriter()
{
    // stop() then join(): everything already queued is written before the destructor returns.
    stop();
    join();
}

void LogWriter::open(const QString &path, Mode mode, const Options &options)
{
    // Only a Closed writer opens; Stopping and Ended both throw, so one object serves one log.
    if (m_state != State::Closed)
        throw Platform::Error(Platform::errFile, u"ﾛｸﾞ %1 は既に開始されています。"_s.arg(m_path));

    // Not cleared: its pages are touched as the queue goes round. Made before the file is
    // opened, which may empty it.
    std::unique_ptr<char[]> ring(new char[size_t(QueueCapacity)]);
    if (!path.isEmpty())
        QDir().mkpath(QFileInfo(path).absolutePath());   // a folder that cannot be made fails the open
    auto file = std::make_unique<Platform::TextFile>();
    if (mode == Mode::Append)
        file->OpenForAppend(path);
    else
        file->OpenForOutput(path);
    qint64 size = 0;
    bool endsInsideLine = false;
    // In Append mode the existing size seeds fileSize(), and for a text log a last byte other than
    // LF makes the formatter begin with CR LF.
    if (mode == Mode::Append) {
        try {
            size = Platform::TextFile::FileLen(path);
            if (size > 0 && options.format == LogFormat::Text)
                endsInsideLine = !Platform::TextFile::FileTail(path, 1).endsWith('\n');
        } catch (const Platform::Error &) {
            // Only the status panel's figure and a line end; the log itself is open.
        }
    }

    // Members are set only after every step above that can throw, so a failed open leaves the
    // object as it was.
    m_ring = std::move(ring);
    m_options = options;
    m_format = options.format;
    m_path = path;
    m_file = std::move(file);
    m_formatter = TextLogFormatter(options.lineEnd);
    if (endsInsideLine)
        m_formatter.setFileEndsInsideLine();
    m_fileSize.store(size, std::memory_order_relaxed);
    m_state = State::Running;
    // Queued before the thread exists, so the started note is the first record the thread finds.
    if (m_format == LogFormat::Text)
        enqueue(Kind::Note, now(), noteBytes(LogNote::started()));
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error &e) {
        m_state = State::Closed;
        m_file.reset();
        m_ring.reset();
        throw Platform::Error(Platform::errFile, u"ﾛｸﾞ %1 を開始できません（%2）。"_s.arg(path, Platform::systemErrorText(e.code().value())));
    }
}

void LogWriter::stop()
{
    if (m_state != State::Running)
        return;
    // Stopping blocks feeding on the owner's side; m_stopping under the mutex blocks enqueue and
    // makes run() write without waiting for the flush interval.
    m_state = State::Stopping;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_stopTime = now();
        // Lifts any hold-back so the queue drains; holdBack() ignores calls from here on.
        m_holdBack = -1;
    }
    m_wake.notify_all();
}

void LogWriter::join()
{
    if (m_thread.joinable())
        m_thread.join();
    // The file is released only after the writer thread, its user, has returned.
    m_file.reset();
}

QByteArray LogWriter::noteBytes(const QString &text)
{
    const QString note = Platform::shortened(text, MaxNoteLength);
    // The note travels as raw UTF-16 code units; format() rebuilds the QString from length / 2
    // units.
    return QByteArray(reinterpret_cast<const char *>(note.utf16()), note.size() * qsizetype(sizeof(char16_t)));
}

// ---------------------------------------------------------------------------------------------
// The owner's side.

void LogWriter::received(QByteArrayView bytes)
{
    received(bytes, now());
}

void LogWriter::received(QByteArrayView bytes, qint64 time)
{
    // Paused reads are skipped, neither queued nor counted in m_dropped.
    if (m_state != State::Running || m_paused)
        return;
    // A 150000-byte read becomes records of 65536, 65536 and 18928 bytes, all with the same time,
    // each kept or dropped whole.
    for (qsizetype at = 0; at < bytes.size(); at += MaxRecordPayload)
        enqueue(Kind::Received, time, bytes.sliced(at, std::min(MaxRecordPayload, bytes.size() - at)));
}

void LogWriter::sent(QByteArrayView bytes)
{
    sent(bytes, now());
}

void LogWriter::sent(QByteArrayView bytes, qint64 time)
{
    if (m_state != State::Running || m_paused || m_format != LogFormat::Text || !m_options.logSent)
        return;
    for (qsizetype at = 0; at < bytes.size(); at += MaxRecordPayload) {
        const qsizetype length = std::min(MaxRecordPayload, bytes.size() - at);
        // Every piece but the last carries continues, so the formatter keeps one send's line open
        // across them: true, true, false for 150000 bytes.
        enqueue(Kind::Sent, time, bytes.sliced(at, length), at + length < bytes.size());
    }
}

void LogWriter::note(const QString &text)
{
    note(text, now());
}

void LogWriter::note(const QString &text, qint64 time)
{
    if (m_state != State::Running || m_paused || m_format != LogFormat::Text)
        return;
    enqueue(Kind::Note, time, noteBytes(text));
}

void LogWriter::setLineEnd(RxLineEnd lineEnd)
{
    if (lineEnd == m_options.lineEnd)
        return;
    // The formatter lives on the writer thread, so the new rule reaches it only as a LineEnd
    // record, in order with the bytes around it.
    m_options.lineEnd = lineEnd;
    if (m_state != State::Running || m_format != LogFormat::Text)
        return;
    const char mode = char(lineEnd);
    enqueue(Kind::LineEnd, now(), QByteArrayView(&mode, 1));
}

void LogWriter::setPaused(bool paused)
{
    if (m_state != State::Running || paused == m_paused)
        return;
    // These notes go through enqueue directly, which does not look at m_paused.
    if (paused && m_format == LogFormat::Text)
        enqueue(Kind::Note, now(), noteBytes(LogNote::paused()));
    m_paused = paused;
    if (!paused && m_format == LogFormat::Text)
        enqueue(Kind::Note, now(), noteBytes(LogNote::resumed()));
}

qsizetype LogWriter::queuedBytes() const
{
    std::lock_guard lock(m_mutex);
    // Head and tail count every byte ever queued and taken, so their difference is what waits,
    // headers included.
    return qsizetype(m_head - m_tail);
}

void LogWriter::holdBack(qint64 bytesPerSecond)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // Any negative rate is stored as -1 (no limit); 0 makes run() wait with records queued; a
        // positive rate paces writeBatch.
        m_holdBack = bytesPerSecond < 0 ? -1 : bytesPerSecond;
    }
    m_wake.notify_all();
}

void LogWriter::putLocked(const void *data, qsizetype size)
{
    const qsizetype at = qsizetype(m_head % QueueCapacity);
    // Copies in at most two parts: with at = capacity − 10 and size 16, 10 bytes go at the end and
    // 6 at the start.
    const qsizetype first = std::min(size, QueueCapacity - at);
    std::memcpy(m_ring.get() + at, data, size_t(first));
    std::memcpy(m_ring.get(), static_cast<const char *>(data) + first, size_t(size - first));
    m_head += size;
}

void LogWriter::putRecordLocked(Kind kind, qint64 time, QByteArrayView payload, bool continues)
{
    Header header;
    header.length = quint32(payload.size());
    header.kind = kind;
    header.continues = continues;
    header.time = time;
    // The header is copied as raw bytes; get() reads it back the same way.
    putLocked(&header, HeaderSize);
    putLocked(payload.data(), payload.size());
}

bool LogWriter::enqueue(Kind kind, qint64 time, QByteArrayView payload, bool continues)
{
    const bool data = kind == Kind::Received || kind == Kind::Sent;
    const qsizetype size = HeaderSize + payload.size();
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_failed || m_stopping)
            return false;
        const qint64 used = m_head - m_tail;
        const qsizetype gapSize = m_gapBytes > 0 ? HeaderSize + qsizetype(sizeof m_gapBytes) : 0;
        // Only data records are held below NoteReserve; notes, line-end changes and gap records
        // may use the whole queue.
        const qsizetype limit = data ? QueueCapacity - NoteReserve : QueueCapacity;
        // The data limit is 8372224 bytes, so a 65552-byte record with no gap pending is refused
        // once more than 8306672 bytes wait.
        if (used + gapSize + size > limit) {
            if (data) {
                // A raw log cannot show where; only the count is kept.
                if (m_format == LogFormat::Text) {
                    // The gap's time is that of its first dropped piece; later drops only add to
                    // the count.
                    if (m_gapBytes == 0)
                        m_gapTime = time;
                    m_gapBytes += payload.size();
                }
                m_dropped += payload.size();
            }
            // A refused note or line-end change is lost without being counted.
            return false;
        }
        if (used == 0) {
            m_firstQueued = Clock::now();
            wake = true;   // the writer thread sleeps without a deadline while nothing waits
        }
        if (gapSize > 0) {
            putRecordLocked(Kind::Gap, m_gapTime, QByteArrayView(reinterpret_cast<const char *>(&m_gapBytes), sizeof m_gapBytes), false);
            m_gapBytes = 0;
        }
        putRecordLocked(kind, time, payload, continues);
        // Crossing WakeBytes (2 MiB) wakes the thread early; notifying only on the crossing keeps
        // later records from waking it again.
        if (used < WakeBytes && m_head - m_tail >= WakeBytes)
            wake = true;
    }
    if (wake)
        m_wake.notify_all();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The writer thread.

void LogWriter::get(qint64 at, void *data, qsizetype size) const
{
    const qsizetype from = qsizetype(at % QueueCapacity);
    const qsizetype first = std::min(size, QueueCapacity - from);
    std::memcpy(data, m_ring.get() + from, size_t(first));
    std::memcpy(static_cast<char *>(data) + first, m_ring.get(), size_t(size - first));
}

void LogWriter::format(const Header &header, qint64 payloadAt, QByteArray &out)
{
    const qsizetype from = qsizetype(payloadAt % QueueCapacity);
    const qsizetype length = qsizetype(header.length);
    // A payload that wraps round the ring's end is handed on as two views, the second empty when
    // it does not wrap.
    const qsizetype firstLength = std::min(length, QueueCapacity - from);
    const QByteArrayView first(m_ring.get() + from, firstLength);
    const QByteArrayView second(m_ring.get(), length - firstLength);

    switch (header.kind) {
    case Kind::Received:
        if (m_format == LogFormat::Raw) {
            out.append(first.data(), first.size());
            out.append(second.data(), second.size());
        } else {
            // Both parts carry the same arrival time; the formatter keeps its line and character
            // state across calls, so a wrap mid-character changes nothing.
            m_formatter.received(first, header.time, out);
            m_formatter.received(second, header.time, out);
        }
        break;
    case Kind::Sent:
        // A wrapped send is passed as one: the first part with continues, the second with the
        // record's own flag.
        if (second.isEmpty()) {
            m_formatter.sent(first, header.time, out, header.continues);
        } else {
            m_formatter.sent(first, header.time, out, true);
            m_formatter.sent(second, header.time, out, header.continues);
        }
        break;
    case Kind::Note: {
        QString text(length / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
        get(payloadAt, text.data(), text.size() * qsizetype(sizeof(char16_t)));
        m_formatter.note(text, header.time, out);
        break;
    }
    case Kind::LineEnd: {
        char mode = 0;
        get(payloadAt, &mode, 1);
        m_formatter.setLineEnd(RxLineEnd(mode));
        break;
    }
    case Kind::Gap: {
        qint64 bytes = 0;
        get(payloadAt, &bytes, sizeof bytes);
        m_formatter.gap(bytes, header.time, out);
        break;
    }
    }
}

void LogWriter::run()
{
    const auto interval = std::chrono::milliseconds(FlushIntervalMs);
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A failure ends the loop at once; what is still queued is not written.
        if (m_failed)
            break;
        const qint64 used = m_head - m_tail;
        if (m_stopping && used == 0)
            break;
        // Held by holdBack(0) with no stop, the thread waits until a new rate or a stop, looping
        // back to wait on any other notify.
        const bool held = m_holdBack == 0 && !m_stopping;
        if (used == 0 || held) {
            m_wake.wait(lock);
            continue;
        }
        // A batch is written when stopping, when a quarter of the queue waits, or when the oldest
        // waiting byte has waited FlushIntervalMs; otherwise it sleeps until that deadline.
        if (m_stopping || used >= WakeBytes || Clock::now() >= m_firstQueued + interval) {
            if (!writeBatch(lock))
                break;
            continue;
        }
        m_wake.wait_until(lock, m_firstQueued + interval);
    }
    // Read under the lock for finishFile, which runs without it; m_stopping keeps enqueue from
    // changing the gap afterwards.
    const bool failed = m_failed;
    const qint64 stopTime = m_stopTime;
    const qint64 gapBytes = m_gapBytes;
    const qint64 gapTime = m_gapTime;
    lock.unlock();
    if (!failed)
        finishFile(stopTime, gapBytes, gapTime);
    // The owner learns of the end by a queued call that first joins this thread, so the
    // object outlives everything done here.
}

bool LogWriter::writeBatch(std::unique_lock<std::mutex> &lock)
{
    // The snapshot fixes what this batch may take; records queued meanwhile wait for the next
    // pass.
    const qint64 from = m_tail;
    const qint64 to = m_head;
    const qint64 rate = m_holdBack;
    const Clock::time_point taken = Clock::now();
    lock.unlock();

    // Whole records, up to a batch (a tenth of a second's worth when held back).
    const qint64 batch = rate > 0 ? std::max<qint64>(4096, rate / 10) : BatchBytes;
    m_out.clear();
    qint64 at = from;
    while (at < to && at - from < batch && m_out.size() < BatchBytes) {
        Header header;
        get(at, &header, HeaderSize);
        format(header, at + HeaderSize, m_out);
        at += HeaderSize + qint64(header.length);
    }
    const QString failure = writeOut();
    if (m_out.capacity() > 4 * BatchBytes)
        m_out = QByteArray();   // a burst of empty lines made it large; memory stays flat

    lock.lock();
    // Room is given back only after its bytes were formatted, so enqueue never overwrites a record
    // still being read.
    m_tail = at;
    // What waits now came after this batch was taken, unless the batch left some behind.
    if (at == to)
        m_firstQueued = taken;
    // On failure m_failed stops enqueue and run(), and report() is called without the lock.
    if (!failure.isEmpty()) {
        m_failed = true;
        lock.unlock();
        report(failure);
        lock.lock();
        return false;
    }
    if (rate > 0) {
        // 10000 bytes at 100000 a second pause 100 ms, cut short by a stop or a new rate.
        const auto pause = std::chrono::microseconds((at - from) * 1'000'000 / rate);
        m_wake.wait_until(lock, Clock::now() + pause, [&] { return m_stopping || m_holdBack != rate; });
    }
    return true;
}

QString LogWriter::writeOut()
{
    QString failure;
    try {
        if (!m_out.isEmpty())
            m_file->WriteBytes(m_out);
        m_file->Flush();
        // Counted before the removal check, so the last write to a removed file still shows in
        // fileSize().
        m_fileSize.fetch_add(m_out.size(), std::memory_order_relaxed);
        if (m_file->Removed())
            failure = u"ﾌｧｲﾙ %1 に書き込めません（ﾌｧｲﾙまたはディレクトリが削除されました）。"_s.arg(m_path);
    } catch (const Platform::Error &e) {
        failure = e.description();
    }
    if (!failure.isEmpty()) {
        try {
            // Closed here on failure; run() then breaks and finishFile is not called, so the file
            // is not touched again.
            m_file->Close();
        } catch (const Platform::Error &) {
            // Already failing; the first reason is the one reported.
        }
    }
    return failure;
}

void LogWriter::finishFile(qint64 stopTime, qint64 gapBytes, qint64 gapTime)
{
    m_out.clear();
    if (m_format == LogFormat::Text) {
        // A gap still pending from the last drops is written before the ended note, which itself
        // first ends any open line.
        if (gapBytes > 0)
            m_formatter.gap(gapBytes, gapTime, m_out);
        m_formatter.note(LogNote::ended(), stopTime, m_out);
    }
    QString failure = writeOut();
    // Closed only after a successful write; writeOut has already closed the file on failure.
    if (failure.isEmpty()) {
        try {
            m_file->Close();
        } catch (const Platform::Error &e) {
            failure = e.description();
        }
    }
    if (!failure.isEmpty()) {
        report(failure);
        return;
    }
    // Runs on the owner's thread, waits for this thread to return from run(), and only then emits,
    // so slots see m_state Ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
            join();
            m_state = State::Ended;
            Q_EMIT finished();
        },
        Qt::QueuedConnection);
}

void LogWriter::report(const QString &failure)
{
    // The reason from writeOut or Close comes first, followed by the sentence saying the log has
    // ended.
    const QString description = failure + u"ﾛｸﾞを終了しました。"_s;
    QMetaObject::invokeMethod(
        this,
        [this, description] {
            join();
            m_state = State::Ended;
            Q_EMIT failed(description);
        },
        Qt::QueuedConnection);
}
