// The session log's writer: what reaches the file, and when; a full disk, a removed folder and
// paths that are not regular files; a disk slower than the line (the writer thread held back).
#include "log/logwriter.h"

#include "filesizelimit.h"
#include "testhelpers.h"

#include "platform/cp932codec.h"
#include "platform/platformerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(LogFormat)
Q_DECLARE_METATYPE(LogWriter::Mode)

namespace {

// The time of read i, a second and a millisecond apart, and its stamp.
qint64 T(qint64 i)
{
    return QDateTime(QDate(2024, 5, 6), QTime(12, 0)).toMSecsSinceEpoch() + i * 1001;
}

QByteArray S(qint64 i)
{
    return logTimestamp(T(i));
}

QByteArray sj(const QString &text)
{
    return Cp932::encode(text);
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

LogWriter::Options options(LogFormat format, bool logSent = false)
{
    LogWriter::Options o;
    o.format = format;
    o.logSent = logSent;
    return o;
}

// A line of a text log written with the clock's time: any stamp.
bool stampedNow(const QByteArray &line, const QString &text)
{
    static const QRegularExpression stamp(u"^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] $"_s);
    return line.size() > 26 && stamp.match(QString::fromLatin1(line.left(26))).hasMatch() && line.mid(26) == sj(text);
}

// The text log without its first line (the start's note) and last (the end's), which have the
// clock's time; checks those two.
QByteArray between(const QByteArray &log)
{
    QList<QByteArray> lines = log.split('\n');
    if (lines.size() < 3 || !lines.last().isEmpty())
        return "<not a whole text log>";
    lines.removeLast();
    const QByteArray first = lines.takeFirst();
    const QByteArray last = lines.takeLast();
    if (!stampedNow(first.chopped(1), u"(ﾛｸﾞ開始)"_s))
        return "<first line: " + first + ">";
    if (!stampedNow(last.chopped(1), u"(ﾛｸﾞ終了)"_s))
        return "<last line: " + last + ">";
    return lines.isEmpty() ? QByteArray() : lines.join('\n') + '\n';
}

// A table of one column, "format": each of the two.
void bothFormats()
{
    QTest::addColumn<LogFormat>("format");
    QTest::newRow("raw") << LogFormat::Raw;
    QTest::newRow("text") << LogFormat::Text;
}

// Ends the log and waits until the writer thread has closed the file.
bool stopAndWait(LogWriter &log)
{
    QSignalSpy finished(&log, &LogWriter::finished);
    log.stop();
    return finished.wait(10000) || finished.count() == 1;
}

} // namespace

class tst_LogWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void rawLogIsTheBytesFed_data();
    void rawLogIsTheBytesFed();
    void textLogSession();
    void rawLogHasNoNotesNorSentLines();
    void appendKeepsWhatIsThere_data();
    void appendKeepsWhatIsThere();
    void replaceWritesAnew();
    void destroyingWritesEverything();
    void handedOverWithinASecond_data();
    void handedOverWithinASecond();
    void fullDiskEndsTheLog_data();
    void fullDiskEndsTheLog();
    void removedFolderEndsTheLog();
    void onlyRegularFilesAreWritten_data();
    void onlyRegularFilesAreWritten();
    void heldBackWriterDropsAndCounts_data();
    void heldBackWriterDropsAndCounts();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_LogWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_LogWriter::cleanup()
{
    m_dir.reset();
}

void tst_LogWriter::rawLogIsTheBytesFed_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("largestRead");

    QTest::newRow("20 MB in reads of up to 100 kB") << qsizetype(20'000'000) << 100'000;
    QTest::newRow("reads of one byte") << qsizetype(30'000) << 1;
}

void tst_LogWriter::rawLogIsTheBytesFed()
{
    // Random bytes (binary, SUB, CR, LF, invalid CP932, all of it) in random reads, more than
    // the queue holds, so it goes round many times; the test waits when the queue is half full,
    // so nothing is dropped.
    QFETCH(qsizetype, size);
    QFETCH(int, largestRead);
    const QByteArray data = randomBytes(size, 2101);
    LogWriter log;
    log.open(path(u"raw.log"_s), LogWriter::Mode::Replace, options(LogFormat::Raw));
    QVERIFY(log.isActive());
    QRandomGenerator random(7);
    for (qsizetype at = 0; at < data.size();) {
        const qsizetype n = std::min<qsizetype>(random.bounded(1, largestRead + 1), data.size() - at);
        log.received(QByteArrayView(data).sliced(at, n));
        at += n;
        if (log.queuedBytes() > LogWriter::QueueCapacity / 2)
            QTRY_VERIFY(log.queuedBytes() < LogWriter::QueueCapacity / 4);
    }
    QVERIFY(stopAndWait(log));
    QVERIFY(!log.isActive());
    QCOMPARE(log.droppedBytes(), qint64(0));
    QCOMPARE(log.fileSize(), qint64(data.size()));
    const QByteArray written = readBytes(path(u"raw.log"_s));
    QCOMPARE(written.size(), data.size());
    QVERIFY(written == data);
}

void tst_LogWriter::textLogSession()
{
    // A session through the writer, with the times the caller gives; the notes the log makes
    // itself (start, pause, end) have the clock's time.
    const QString file = path(u"text.log"_s);
    LogWriter log;
    log.open(file, LogWriter::Mode::Replace, options(LogFormat::Text));
    QSignalSpy finished(&log, &LogWriter::finished);
    QSignalSpy failed(&log, &LogWriter::failed);

    log.note(LogNote::opened(1), T(1));
    log.received(sj(u"応答あり\r\nOK"_s), T(2));
    log.sent("ATZ\r", T(3));   // not logged: logSent is off
    log.setLogSent(true);
    log.sent("ATI\r", T(4));
    log.received("\r\n", T(5));   // CR LF after the sent line: no empty line under CR
    log.setPaused(true);
    QVERIFY(log.isPaused());
    log.received("while paused\r", T(6));
    log.sent("paused\r", T(6));
    log.note(u"paused"_s, T(6));
    log.setPaused(false);
    log.setLineEnd(RxLineEnd::Lf);
    log.received("a\rb\n\x1a", T(7));
    log.note(LogNote::closed(1), T(8));
    QVERIFY(stopAndWait(log));
    QVERIFY(!log.isActive());
    log.received("after the end\r", T(9));   // ignored
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(log.droppedBytes(), qint64(0));

    const QByteArray text = readBytes(file);
    QCOMPARE(log.fileSize(), qint64(text.size()));
    QList<QByteArray> lines = between(text).split('\n');
    QCOMPARE(lines.size(), 10);
    QVERIFY2(stampedNow(lines.at(4).chopped(1), u"(ﾛｸﾞ一時停止)"_s), lines.at(4).constData());
    QVERIFY2(stampedNow(lines.at(5).chopped(1), u"(ﾛｸﾞ再開)"_s), lines.at(5).constData());
    lines.remove(4, 2);
    QCOMPARE(lines.join('\n'), S(1) + sj(u"(COM1 を開きました)"_s) + "\r\n"
                                   + S(2) + sj(u"応答あり"_s) + "\r\n"
                                   + S(2) + "OK\r\n"
                                   + S(4) + "> ATI\r\n"
                                   + S(7) + "ab\r\n"
                                   + S(7) + "\x1a\r\n"
                                   + S(8) + sj(u"(COM1 を閉じました)"_s) + "\r\n");

    QVERIFY_THROWS_EXCEPTION(Platform::Error, log.open(file, LogWriter::Mode::Append, options(LogFormat::Text)));
}

void tst_LogWriter::rawLogHasNoNotesNorSentLines()
{
    const QString file = path(u"raw.log"_s);
    LogWriter log;
    log.open(file, LogWriter::Mode::Replace, options(LogFormat::Raw, true));
    log.note(LogNote::opened(1));
    log.received("a\r\n");
    log.sent("sent\r");
    log.setPaused(true);
    log.received("b");   // not logged, and not counted as dropped
    log.setPaused(false);
    log.setLineEnd(RxLineEnd::Both);
    log.received("c\x1a");
    QVERIFY(stopAndWait(log));
    QCOMPARE(readBytes(file), QByteArray("a\r\nc\x1a"));
    QCOMPARE(log.droppedBytes(), qint64(0));
}

void tst_LogWriter::appendKeepsWhatIsThere_data()
{
    QTest::addColumn<LogFormat>("format");
    QTest::addColumn<QByteArray>("old");
    QTest::newRow("raw") << LogFormat::Raw << QByteArray("old\r\n");
    QTest::newRow("raw after a file cut off") << LogFormat::Raw << QByteArray("cut \x82");
    QTest::newRow("text") << LogFormat::Text << QByteArray("old\r\n");
    QTest::newRow("text after a log cut off inside a line") << LogFormat::Text << QByteArray("[...] cut");
}

void tst_LogWriter::appendKeepsWhatIsThere()
{
    // A log appended to after a restart: what was there stays, the new log follows it; a text
    // log begins on a line of its own.
    QFETCH(LogFormat, format);
    QFETCH(QByteArray, old);
    const QString file = path(u"session.log"_s);
    QFile earlier(file);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write(old);
    earlier.close();

    for (const QByteArray &bytes : {QByteArray("first\r"), QByteArray("second\r")}) {
        const qint64 before = QFileInfo(file).size();
        LogWriter log;
        log.open(file, LogWriter::Mode::Append, options(format));
        QCOMPARE(log.fileSize(), before);
        log.received(bytes, T(0));
        QVERIFY(stopAndWait(log));
        QCOMPARE(log.fileSize(), QFileInfo(file).size());
    }
    const QByteArray text = readBytes(file);
    if (format == LogFormat::Raw) {
        QCOMPARE(text, old + "first\rsecond\r");
    } else {
        const QByteArray kept = old.endsWith('\n') ? old : old + "\r\n";
        QVERIFY(text.startsWith(kept));
        const QList<QByteArray> lines = text.mid(kept.size()).split('\n');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.at(1), S(0) + "first\r");
        QCOMPARE(lines.at(4), S(0) + "second\r");
        QVERIFY(stampedNow(lines.at(0).chopped(1), u"(ﾛｸﾞ開始)"_s));
        QVERIFY(stampedNow(lines.at(3).chopped(1), u"(ﾛｸﾞ開始)"_s));
        QVERIFY(stampedNow(lines.at(5).chopped(1), u"(ﾛｸﾞ終了)"_s));
    }
}

void tst_LogWriter::replaceWritesAnew()
{
    const QString file = path(u"session.log"_s);
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'o'));
    old.close();

    LogWriter log;
    log.open(file, LogWriter::Mode::Replace, options(LogFormat::Raw));
    QCOMPARE(log.fileSize(), qint64(0));
    log.received("new");
    QVERIFY(stopAndWait(log));
    QCOMPARE(readBytes(file), QByteArray("new"));
    QCOMPARE(log.fileSize(), qint64(3));
}

void tst_LogWriter::destroyingWritesEverything()
{
    // The program's exit: whatever is queued goes to the file before the writer is gone.
    const QString file = path(u"exit.log"_s);
    const QByteArray data = randomBytes(6'000'000, 99);
    {
        LogWriter log;
        log.open(file, LogWriter::Mode::Replace, options(LogFormat::Raw));
        for (qsizetype at = 0; at < data.size(); at += 4096)
            log.received(QByteArrayView(data).sliced(at, std::min<qsizetype>(4096, data.size() - at)));
    }
    QVERIFY(readBytes(file) == data);
}

void tst_LogWriter::handedOverWithinASecond_data()
{
    QTest::addColumn<LogFormat>("format");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("raw") << LogFormat::Raw << QByteArray("hello\r");
    QTest::newRow("text, an open line too") << LogFormat::Text << S(1) + "hello\r\n" + S(1) + "wor";
}

void tst_LogWriter::handedOverWithinASecond()
{
    // Another reader sees what arrived while the log is still running: a program killed now
    // would have lost none of it.
    QFETCH(LogFormat, format);
    QFETCH(QByteArray, expected);
    const QString file = path(u"live.log"_s);
    LogWriter log;
    log.open(file, LogWriter::Mode::Replace, options(format));
    log.received(format == LogFormat::Raw ? QByteArray("hello\r") : QByteArray("hello\rwor"), T(1));
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(file).endsWith(expected), 1500);
    QVERIFY(log.isActive());
    QCOMPARE(log.fileSize(), qint64(readBytes(file).size()));
}

void tst_LogWriter::fullDiskEndsTheLog_data()
{
    bothFormats();
}

void tst_LogWriter::fullDiskEndsTheLog()
{
    // A file-size limit plays the full disk (EFBIG, SIGXFSZ ignored): the log ends with the
    // file and the reason, and what was written before it stays.
    QFETCH(LogFormat, format);
    const QString file = path(u"full.log"_s);
    constexpr qint64 limitBytes = 100000;
    QByteArray data;
    for (int i = 0; data.size() < 3 * limitBytes; ++i)
        data += QByteArray::number(i).rightJustified(8, '0') + "\r";

    LogWriter log;
    QSignalSpy failed(&log, &LogWriter::failed);
    QSignalSpy finished(&log, &LogWriter::finished);
    {
        FileSizeLimit limit(limitBytes);
        QVERIFY(limit.active());
        log.open(file, LogWriter::Mode::Replace, options(format));
        for (qsizetype at = 0; at < data.size(); at += 4096)
            log.received(QByteArrayView(data).sliced(at, std::min<qsizetype>(4096, data.size() - at)), T(0));
        QVERIFY(failed.wait(10000) || failed.count() == 1);
    }
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             u"ﾌｧｲﾙ %1 に書き込めません（ﾌｧｲﾙが大きすぎます）。ﾛｸﾞを終了しました。"_s.arg(file));
    QVERIFY(!log.isActive());

    const QByteArray written = readBytes(file);
    QCOMPARE(qint64(written.size()), limitBytes);
    if (format == LogFormat::Raw) {
        QVERIFY(written == data.left(limitBytes));
    } else {
        const qsizetype firstEnd = written.indexOf("\r\n") + 2;
        QVERIFY(stampedNow(written.left(firstEnd - 2), u"(ﾛｸﾞ開始)"_s));
        QVERIFY(written.mid(firstEnd).startsWith(QByteArray(S(0) + "00000000\r\n" + S(0) + "00000001\r\n")));
    }

    // What comes afterwards is not taken, and the end brings no second report.
    const qsizetype queued = log.queuedBytes();
    const qint64 dropped = log.droppedBytes();
    log.received("more");
    QCOMPARE(log.queuedBytes(), queued);
    QCOMPARE(log.droppedBytes(), dropped);
    log.stop();
    QCoreApplication::processEvents();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(qint64(readBytes(file).size()), limitBytes);
}

void tst_LogWriter::removedFolderEndsTheLog()
{
    // Writes into a file whose folder is gone would succeed and go nowhere: the log ends.
    const QString folder = path(u"logs"_s);
    const QString file = folder + u"/a.log"_s;
    LogWriter log;
    QSignalSpy failed(&log, &LogWriter::failed);
    log.open(file, LogWriter::Mode::Append, options(LogFormat::Raw));   // the missing folder is made
    log.received("abc");
    QTRY_COMPARE(readBytes(file), QByteArray("abc"));
    QVERIFY(QDir(folder).removeRecursively());
    log.received("def");
    QVERIFY(failed.wait(5000) || failed.count() == 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             u"ﾌｧｲﾙ %1 に書き込めません（ﾌｧｲﾙまたはディレクトリが削除されました）。ﾛｸﾞを終了しました。"_s.arg(file));
    QVERIFY(!log.isActive());
    QVERIFY(!QFileInfo::exists(folder));
}

void tst_LogWriter::onlyRegularFilesAreWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<LogWriter::Mode>("mode");
    QTest::addColumn<QString>("reason");

    const QList<std::pair<QString, QString>> kinds = {
        {u"FIFO"_s, u"名前付きパイプ (FIFO) です"_s},
        {u"folder"_s, u"ディレクトリです"_s},
        {u"device"_s, u"キャラクタデバイスです"_s},
        {u"link to a FIFO"_s, u"リンク先 %1 は名前付きパイプ (FIFO) です"_s},
        {u"link to a folder"_s, u"リンク先 %1 はディレクトリです"_s},
    };
    for (const auto &[kind, reason] : kinds) {
        QTest::addRow("%s, append", qPrintable(kind)) << kind << LogWriter::Mode::Append << reason;
        QTest::addRow("%s, replace", qPrintable(kind)) << kind << LogWriter::Mode::Replace << reason;
    }
}

void tst_LogWriter::onlyRegularFilesAreWritten()
{
    QFETCH(QString, kind);
    QFETCH(LogWriter::Mode, mode);
    QFETCH(QString, reason);

    QString name;
    QString target;
    if (kind == u"device"_s) {
        name = u"/dev/null"_s;   // only looked at: refused before any open
    } else if (kind.startsWith(u"link to a "_s)) {
        target = path(u"target"_s);
        const bool made = kind.endsWith(u"FIFO"_s) ? ::mkfifo(QFile::encodeName(target).constData(), 0600) == 0
                                                   : QDir().mkdir(target);
        QVERIFY(made);
        name = path(u"link.log"_s);
        QVERIFY(QFile::link(target, name));
    } else {
        name = notAFile(kind, m_dir->path());
        QVERIFY(!name.isEmpty());
    }
    const QString before = fileType(name);
    const QString targetBefore = fileType(target);
    const QStringList entries = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);

    LogWriter log;
    try {
        log.open(name, mode, options(LogFormat::Text));
        QFAIL("a log was opened on something that is not a regular file");
    } catch (const Platform::Error &e) {
        QCOMPARE(e.number(), int(Platform::errFile));
        QCOMPARE(e.description(), u"ﾌｧｲﾙ %1 を開けません（%2）。"_s.arg(name, target.isEmpty() ? reason : reason.arg(target)));
    }
    QVERIFY(!log.isActive());
    log.received("nothing\r");
    QCOMPARE(log.queuedBytes(), qsizetype(0));
    QCOMPARE(fileType(name), before);
    QCOMPARE(fileType(target), targetBefore);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), entries);
}

void tst_LogWriter::heldBackWriterDropsAndCounts_data()
{
    bothFormats();
}

void tst_LogWriter::heldBackWriterDropsAndCounts()
{
    // A disk that has stopped: the queue fills up to its bound and no further; what does not
    // fit is dropped and counted; once the disk moves again the log goes on, and a text log
    // says where the gap is and how many bytes are missing.
    QFETCH(LogFormat, format);
    const QString file = path(u"held.log"_s);
    LogWriter log;
    log.open(file, LogWriter::Mode::Replace, options(format));
    log.holdBack(0);

    constexpr qsizetype readSize = 4096;
    constexpr int reads = 5000;   // 20 MB, well over the queue
    QByteArray kept;              // the reads that were taken, as the raw log must hold them
    QByteArray keptLines;         // the same as text lines
    qint64 dropped = 0;
    int firstDropped = -1;
    qsizetype largestQueue = 0;
    for (int i = 0; i < reads; ++i) {
        QByteArray read = QByteArray::number(i).rightJustified(readSize - 1, char('a' + i % 26)) + "\r";
        log.received(read, T(i));
        largestQueue = std::max(largestQueue, log.queuedBytes());
        if (log.droppedBytes() == dropped) {
            kept += read;
            keptLines += S(i) + read.chopped(1) + "\r\n";
            continue;
        }
        QCOMPARE(log.droppedBytes(), dropped + readSize);
        dropped = log.droppedBytes();
        if (firstDropped < 0)
            firstDropped = i;
    }
    QVERIFY(largestQueue <= LogWriter::QueueCapacity);
    QVERIFY(largestQueue > LogWriter::QueueCapacity - LogWriter::NoteReserve - 2 * (readSize + 16));
    QCOMPARE(dropped + kept.size(), qint64(reads) * readSize);
    QVERIFY(firstDropped > 0);

    log.holdBack(-1);
    QTRY_COMPARE(log.queuedBytes(), qsizetype(0));
    QCOMPARE(log.droppedBytes(), dropped);
    log.received("tail\r", T(reads));
    QVERIFY(stopAndWait(log));

    const QByteArray written = readBytes(file);
    if (format == LogFormat::Raw) {
        QCOMPARE(written.size(), kept.size() + 5);
        QVERIFY(written == kept + "tail\r");
    } else {
        const QByteArray gap = S(firstDropped) + sj(u"(%1 ﾊﾞｲﾄ欠落)"_s.arg(dropped)) + "\r\n";
        const QByteArray middle = between(written);
        QCOMPARE(middle.size(), keptLines.size() + gap.size() + S(0).size() + 6);
        QVERIFY(middle == keptLines + gap + S(reads) + "tail\r\n");
    }
}

QTEST_GUILESS_MAIN(tst_LogWriter)
#include "tst_logwriter.moc"
