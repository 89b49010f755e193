// Display pipeline benchmark: what showing received text costs, without a window or a port.
// N MB of CP932 text in lines of 80 characters (20 unless given) is cut into reads of R bytes
// (4096 unless given, about what a pseudo-terminal hands over at a time), decoded by the port's
// decoder, and then taken read by read through:
//
//   the plain translation (p_RcvTranslate) the receive step uses today;
//   ReceiveDisplay with every option off;
//   ReceiveDisplay with every option on (control sequences hidden, CR, LF and CR LF breaks,
//   times, the time of day read for each read);
//   the same plus the hex view's ring taking each read's bytes;
//   the hex view's ring alone;
//
// and the same text with a colour sequence around every line, all off and all on. The cases
// are interleaved, each run once per round, over K rounds (5 unless given); figures are MB of
// line bytes per second, min / median / max. The decoding the port does is measured too, as
// the scale the pipeline adds to.
//
//   pel-kora-displaybench [--mb N] [--read R] [--runs K]

#include "benchtext.h"
#include "core/receivedisplay.h"
#include "core/terminal.h"
#include "monitor/hexrules.h"
#include "platform/cp932codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

struct Stream
{
    qsizetype bytes = 0;
    QList<QByteArray> raw;   // the reads as they came off the line
    QStringList decoded;     // the same through the port's decoder
};

Stream cut(const QByteArray &data, qsizetype readSize)
{
    Stream s;
    s.bytes = data.size();
    Cp932Decoder decoder;
    for (qsizetype at = 0; at < data.size(); at += readSize) {
        s.raw << data.mid(at, readSize);
        s.decoded << decoder.decode(s.raw.last());
    }
    return s;
}

struct Case
{
    QString name;
    const Stream *stream;
    std::function<qsizetype(const Stream &)> run;   // returns the units shown, so nothing is skipped
    std::vector<double> mbps;
};

qsizetype plain(const Stream &s)
{
    qsizetype n = 0;
    for (const QString &read : s.decoded)
        n += p_RcvTranslate(read).size();
    return n;
}

qsizetype display(const Stream &s, const ReceiveDisplay::Options &options, HexRing *ring)
{
    ReceiveDisplay pipeline(options);
    if (ring)
        ring->clear();
    const bool clock = options.timestamps;
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.decoded.size(); ++i) {
        const QTime now = clock || ring ? QTime::currentTime() : QTime();
        n += pipeline.take(s.decoded.at(i), now).size();
        if (ring)
            ring->append(HexDirection::Received, s.raw.at(i), now);
    }
    return n + pipeline.flush(QTime()).size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const QString &name, int fallback) { return intOption(args, name, fallback); };
    const int mb = option(u"--mb"_s, 20);
    const int readSize = option(u"--read"_s, 4096);
    const int runs = option(u"--runs"_s, 5);

    const QByteArray text = makeText(qsizetype(mb) * 1000 * 1000);
    QByteArray coloured = text;
    coloured.replace("\r\n", "\x1b[0m\r\n\x1b[32m");
    const Stream plainStream = cut(text, readSize);
    const Stream colouredStream = cut(coloured, readSize);

    // With every option off the pipeline shows what the plain translation shows.
    {
        ReceiveDisplay off;
        QString a, b;
        for (const QString &read : plainStream.decoded) {
            a += p_RcvTranslate(read);
            b += off.take(read, QTime());
        }
        if (a != b) {
            std::printf("all off DIFFERS from the plain translation\n");
            return 1;
        }
    }

    const ReceiveDisplay::Options allOff;
    const ReceiveDisplay::Options allOn{true, RxLineEnd::Both, true};
    HexRing ring;
    std::vector<Case> cases;
    cases.push_back({u"port's decoder (for scale)"_s, &plainStream, [](const Stream &s) {
                         Cp932Decoder decoder;
                         qsizetype n = 0;
                         for (const QByteArray &read : s.raw)
                             n += decoder.decode(read).size();
                         return n;
                     }, {}});
    cases.push_back({u"p_RcvTranslate"_s, &plainStream, plain, {}});
    cases.push_back({u"all off"_s, &plainStream, [&](const Stream &s) { return display(s, allOff, nullptr); }, {}});
    cases.push_back({u"all on"_s, &plainStream, [&](const Stream &s) { return display(s, allOn, nullptr); }, {}});
    cases.push_back({u"all on + hex ring"_s, &plainStream, [&](const Stream &s) { return display(s, allOn, &ring); }, {}});
    cases.push_back({u"hex ring alone"_s, &plainStream, [&](const Stream &s) {
                         ring.clear();
                         for (const QByteArray &read : s.raw)
                             ring.append(HexDirection::Received, read, QTime::currentTime());
                         return ring.rowCount();
                     }, {}});
    cases.push_back({u"coloured lines, p_RcvTranslate"_s, &colouredStream, plain, {}});
    cases.push_back({u"coloured lines, all off"_s, &colouredStream, [&](const Stream &s) { return display(s, allOff, nullptr); }, {}});
    cases.push_back({u"coloured lines, all on"_s, &colouredStream, [&](const Stream &s) { return display(s, allOn, nullptr); }, {}});

    std::printf("%d MB of CP932 lines (%lld bytes; %lld with colour sequences) in reads of %d bytes, %d rounds, load average %s\n",
                mb, (long long)plainStream.bytes, (long long)colouredStream.bytes, readSize, runs, qPrintable(loadAverage()));
    qsizetype sink = 0;
    for (int round = 0; round < runs; ++round) {
        for (Case &c : cases) {
            QElapsedTimer t;
            t.start();
            sink += c.run(*c.stream);
            c.mbps.push_back(c.stream->bytes / 1e6 / (t.nsecsElapsed() / 1e9));
        }
    }
    for (const Case &c : cases)
        std::printf("  %-34s %s MB/s\n", qPrintable(c.name), qPrintable(minMedianMax(c.mbps)));
    std::printf("hex ring after the last round: %lld rows, %lld bytes held, %lld rows dropped\n",
                (long long)ring.rowCount(), (long long)ring.byteCount(), (long long)ring.droppedRows());
    return sink == 0;
}
