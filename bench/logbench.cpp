// Session log benchmark: what the log writer keeps up with, and what it costs the receive step,
// without a window or a port. Figures are MB (10^6 bytes) of line data per second,
// min / median / max over K rounds (5 unless given), the cases interleaved, each once a round:
//
//   plain file writes     the same bytes written with QFile in 64 kB blocks, for the disk's
//                         own speed (no log at all);
//   raw log               N MB (200 unless given) of random bytes fed in reads of R bytes
//                         (4096 unless given) to a raw log, as fast as the queue takes them;
//                         the time runs until the log is closed, everything handed to the
//                         system;
//   text log              N MB of CP932 lines of 80 characters, to a text log (CR lines, times);
//
// and, for the raw and text logs, the receive step's share: the time the feeding thread spent
// in received(), per MB. The feed waits (1 ms naps) whenever the queue is more than three
// quarters full, so nothing is dropped and the figure is the writer's own.
//
// First, a disk slower than the line (run before anything else, so the process's memory is
// the log's): the writer thread held back to D MB/s (2 unless given) while a line of L MB/s
// (20 unless given) feeds it 4096-byte reads for S seconds (6 unless given). Each second it
// reports what was fed, written, dropped and counted, the queue, and the resident memory
// (VmRSS), which must stay flat once the queue is full.
//
//   pel-kora-logbench [--mb N] [--read R] [--runs K] [--line-mbps L] [--disk-mbps D] [--seconds S]
//                     [--dir PATH]

#include "benchtext.h"
#include "log/logwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// Resident memory in MB.
double residentMb()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

struct Result
{
    double mbps = 0;
    double feedMsPerMb = 0;   // time in received(), per MB
};

Result plainWrites(const QByteArray &data, const QString &path)
{
    QElapsedTimer t;
    t.start();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    for (qsizetype at = 0; at < data.size(); at += 65536)
        file.write(data.constData() + at, std::min<qsizetype>(65536, data.size() - at));
    file.close();
    return {data.size() / 1e6 / (t.nsecsElapsed() / 1e9), 0};
}

Result logged(const QByteArray &data, qsizetype readSize, LogFormat format, const QString &path)
{
    QElapsedTimer total;
    total.start();
    qint64 feeding = 0;
    qint64 dropped = 0;
    {
        LogWriter log;
        LogWriter::Options options;
        options.format = format;
        log.open(path, LogWriter::Mode::Replace, options);
        QElapsedTimer step;
        for (qsizetype at = 0; at < data.size(); at += readSize) {
            while (log.queuedBytes() > LogWriter::QueueCapacity / 4 * 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            step.start();
            log.received(QByteArrayView(data).sliced(at, std::min(readSize, data.size() - at)));
            feeding += step.nsecsElapsed();
        }
        dropped = log.droppedBytes();
    }   // the destructor waits until everything is in the file
    if (dropped != 0)
        std::printf("  (dropped %lld bytes!)\n", (long long)dropped);
    const double mb = data.size() / 1e6;
    return {mb / (total.nsecsElapsed() / 1e9), feeding / 1e6 / mb};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const QString &name, int fallback) { return intOption(args, name, fallback); };
    const int mb = option(u"--mb"_s, 200);
    const int readSize = option(u"--read"_s, 4096);
    const int runs = option(u"--runs"_s, 5);
    const int lineMbps = option(u"--line-mbps"_s, 20);
    const int diskMbps = option(u"--disk-mbps"_s, 2);
    const int seconds = option(u"--seconds"_s, 6);
    const qsizetype dirArg = args.indexOf(u"--dir"_s);
    const QString base = dirArg > 0 && dirArg + 1 < args.size() ? args.at(dirArg + 1) : QDir::tempPath();
    QTemporaryDir dir(base + u"/pel-kora-logbench-XXXXXX"_s);
    if (!dir.isValid()) {
        std::printf("cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }

    // A disk slower than the line.
    {
        std::printf("held back to %d MB/s, a line of %d MB/s in reads of 4096 bytes, queue bound %.2f MB, into %s (%s)\n",
                    diskMbps, lineMbps, LogWriter::QueueCapacity / 1048576.0, qPrintable(dir.path()),
                    QStorageInfo(dir.path()).fileSystemType().constData());
        std::printf("  resident memory before the log: %.1f MB\n", residentMb());
        const QByteArray read(4096, 'x');
        const double bytesPerMs = lineMbps * 1000.0;
        LogWriter log;
        log.open(dir.filePath(u"held.log"_s), LogWriter::Mode::Replace, LogWriter::Options{});
        log.holdBack(qint64(diskMbps) * 1000 * 1000);
        QElapsedTimer t;
        t.start();
        qint64 fed = 0;
        qsizetype largestQueue = 0;
        for (int second = 1; second <= seconds; ++second) {
            while (t.elapsed() < second * 1000) {
                while (fed + read.size() <= qint64(t.elapsed() * bytesPerMs)) {
                    log.received(read);
                    fed += read.size();
                    largestQueue = std::max(largestQueue, log.queuedBytes());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::printf("  %2d s: fed %6.1f MB, written %5.1f MB, dropped and counted %6.1f MB, queue %.2f MB (largest %.2f), "
                        "resident %.1f MB\n",
                        second, fed / 1e6, log.fileSize() / 1e6, log.droppedBytes() / 1e6, log.queuedBytes() / 1048576.0,
                        largestQueue / 1048576.0, residentMb());
        }
        QFile::remove(dir.filePath(u"held.log"_s));
    }

    QByteArray random(qsizetype(mb) * 1000 * 1000, Qt::Uninitialized);
    QRandomGenerator(1).fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    const QByteArray text = makeText(qsizetype(mb) * 1000 * 1000);

    std::printf("%d MB in reads of %d bytes, %d rounds, into %s (%s), load average %s\n", mb, readSize, runs,
                qPrintable(dir.path()), QStorageInfo(dir.path()).fileSystemType().constData(), qPrintable(loadAverage()));
    std::vector<double> plain, raw, txt, rawFeed, txtFeed;
    for (int round = 0; round < runs; ++round) {
        plain.push_back(plainWrites(random, dir.filePath(u"plain.bin"_s)).mbps);
        Result r = logged(random, readSize, LogFormat::Raw, dir.filePath(u"raw.log"_s));
        raw.push_back(r.mbps);
        rawFeed.push_back(r.feedMsPerMb);
        r = logged(text, readSize, LogFormat::Text, dir.filePath(u"text.log"_s));
        txt.push_back(r.mbps);
        txtFeed.push_back(r.feedMsPerMb);
        QFile::remove(dir.filePath(u"plain.bin"_s));
        QFile::remove(dir.filePath(u"raw.log"_s));
        QFile::remove(dir.filePath(u"text.log"_s));
    }
    std::printf("  %-26s %s MB/s\n", "plain file writes", qPrintable(minMedianMax(plain)));
    std::printf("  %-26s %s MB/s   receive step: %s ms per MB\n", "raw log", qPrintable(minMedianMax(raw)),
                qPrintable(minMedianMax(rawFeed, 2)));
    std::printf("  %-26s %s MB/s   receive step: %s ms per MB\n", "text log", qPrintable(minMedianMax(txt)),
                qPrintable(minMedianMax(txtFeed, 2)));

    return 0;
}
