// Terminal benchmarks: idle CPU, receive throughput into the monitor, the cost of one receive
// step as the monitor grows and at its limit, memory with a large monitor, and memory under a
// stream without end. The program's own main window, monitor, port control and main loop run
// against a pseudo-terminal whose other end a thread of this program drives as the device.
//
//   pel-kora-bench [idle|throughput|stepcost|memory|flood|all] [--mb N] [--seconds S] [--lf-only] [--sub]
//
// flood sends random bytes (SUB after SUB with --sub) as fast as the line takes them for S
// seconds (600 unless given) and reports the resident memory as it goes.

#include "core/appstate.h"
#include "core/commlink.h"
#include "core/mainloop.h"
#include "core/terminal.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/cp932codec.h"
#include "platform/pseudoterminal.h"
#include "platform/richtextbox.h"
#include "platform/yield.h"
#include "serial/portcontrol.h"
#include "windows/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// A pseudo-terminal: the bench holds the master, the program opens the slave as COM1. The
// device thread writes to the master with blocking calls. The bench keeps no descriptor of the
// slave: a second one slows the program's reads down.
struct Pty
{
    std::unique_ptr<Platform::PseudoTerminal> terminal;
    int master = -1;

    bool open()
    {
        try {
            terminal = std::make_unique<Platform::PseudoTerminal>();
        } catch (const Platform::Error &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
        terminal->closeSlave();
        master = terminal->master();
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) & ~O_NONBLOCK);
        QDir().mkpath(App::path(QStringLiteral("ports")));
        const QString link = App::path(QStringLiteral("ports/COM1"));
        QFile::remove(link);
        return QFile::link(terminal->slavePath(), link);
    }
};

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

long rssKiB()
{
    return statusKiB("VmRSS");
}

// CP932 text in lines of 80 characters (ASCII, half-width katakana and kanji), CR LF ends.
QByteArray makeText(qsizetype bytes)
{
    const QByteArray pieces[] = {"Pel-Kora ", "\x93\xfa\x96\x7b\x8c\xea", "\xb6\xc5", "0123456789",
                                 "\x82\xa0\x82\xa2", "ABCDEFGHIJ", "\x92\xca\x90\x4d"};
    QByteArray line, out;
    out.reserve(bytes + 100);
    int piece = 0;
    while (out.size() < bytes) {
        line.clear();
        int chars = 0;
        while (chars < 80) {
            const QByteArray &p = pieces[piece++ % 7];
            const int n = int(Cp932::characterCount(Cp932::decode(p)));
            if (chars + n > 80)
                break;
            line += p;
            chars += n;
        }
        while (chars++ < 80)
            line += '.';
        out += line + "\r\n";
    }
    return out;
}

bool openLink()
{
    m_Main1.Comm_Port = QStringLiteral("1");
    m_Main1.Comm_Setting = QStringLiteral("115200,N,8,1");
    p_Comm_Start_sub();
    return m_Main1.flg_CommOpen == 1 && f_cTxEd1;
}

void closeLink()
{
    m_Main1.req_CommEnd = 1;
    bool idle = false;
    for (int i = 0; i < 10 && m_Main1.flg_CommOpen == 1; ++i)
        p_MainLoopPass(idle);
}

void benchIdle(double seconds)
{
    bool idle = false;
    for (int open = 0; open < 2; ++open) {
        Pty pty;
        if (open && (!pty.open() || !openLink())) {
            std::fprintf(stderr, "cannot open the link\n");
            return;
        }
        // The first seconds draw the new windows and load their fonts; idle is what comes after.
        // An idle loop sleeps in its yield until an event comes: a timer at each deadline
        // wakes it to end the run.
        QElapsedTimer settle;
        settle.start();
        QTimer::singleShot(3000, Qt::PreciseTimer, [] {});
        while (settle.elapsed() < 3000)
            p_MainLoopPass(idle);
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = cpuSeconds();
        QTimer::singleShot(int(seconds * 1000) + 50, Qt::PreciseTimer, [] {});
        int passes = 0;
        while (wall.elapsed() < seconds * 1000) {
            p_MainLoopPass(idle);
            ++passes;
        }
        const double cpu = cpuSeconds() - cpu0;
        std::printf("idle, link %s: %.3f s CPU in %.1f s = %.2f %% of one core (%d passes of the main loop)\n",
                    open ? "open" : "closed", cpu, wall.elapsed() / 1000.0, 100.0 * cpu / (wall.elapsed() / 1000.0), passes);
        if (open)
            closeLink();
    }
}

// Streams `data` into the master from a thread while the main loop runs, until the monitor
// holds all of it. Returns seconds, or -1.
double receive(Pty &pty, const QByteArray &data, qsizetype expectedLength)
{
    std::atomic<bool> done{false};
    std::thread device([&] {
        qsizetype pos = 0;
        while (pos < data.size()) {
            pollfd p{pty.master, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            const ssize_t n = ::write(pty.master, data.constData() + pos, size_t(std::min<qsizetype>(data.size() - pos, 65536)));
            if (n > 0)
                pos += n;
        }
        done = true;
    });
    QElapsedTimer t;
    t.start();
    bool idle = false;
    while (f_cTxEd1->Text1->Length() < expectedLength && t.elapsed() < 600000)
        p_MainLoopPass(idle);
    const double s = t.elapsed() / 1000.0;
    device.join();
    return f_cTxEd1->Text1->Length() == expectedLength ? s : -1;
}

void benchThroughput(int mb, bool lfOnly)
{
    Pty pty;
    if (!pty.open() || !openLink())
        return;
    QByteArray data = makeText(qsizetype(mb) * 1000 * 1000);
    // Lines ended by LF alone run together into one line in the monitor.
    if (lfOnly)
        data.replace("\r\n", "\n");
    const QString expected = p_RcvTranslate(Cp932::decode(data));
    const double s = receive(pty, data, expected.size());
    const bool same = s > 0 && f_cTxEd1->Text1->Text() == expected;
    std::printf("receive %d MB (%lld bytes%s) into the monitor: %.2f s = %.2f MB/s, monitor text %s\n",
                mb, (long long)data.size(), lfOnly ? ", lines ended by LF alone" : "", s, data.size() / 1e6 / s, same ? "matches" : "DIFFERS");
    closeLink();
}

void benchStepCost()
{
    Pty pty;
    if (!pty.open() || !openLink())
        return;
    const QByteArray chunk = makeText(3000).left(3000);
    // The last case fills the monitor past its limit, so that every step that shows what
    // arrived also drops the oldest lines.
    for (int mb : {1, 50, 60}) {
        f_cTxEd1->Text1->setText(QString());
        const QString fill = p_RcvTranslate(Cp932::decode(makeText(qsizetype(mb) * 1000 * 1000)));
        for (qsizetype pos = 0; pos < fill.size(); pos += 1 << 20)
            f_cTxEd1->Text1->AppendAtEnd(fill.mid(pos, 1 << 20));
        Platform::DoEvents();
        const bool atLimit = f_cTxEd1->Text1->Length() >= f_cTxEd1->Text1->MaxLength() - 3000;
        // A step takes the 3000 bytes and hands them to the monitor, which shows what arrived
        // at most once a frame; the second figure forces that showing (document, layout,
        // paint) into every step.
        const int steps = atLimit ? 2000 : 200;
        double total[2] = {0, 0};
        double longest[2] = {0, 0};
        for (int forced = 0; forced < 2; ++forced) {
            for (int i = 0; i < steps; ++i) {
                ::write(pty.master, chunk.constData(), size_t(chunk.size()));
                while (f_Main1->MSComm1.InBufferCount() < chunk.size())
                    Platform::DoEventsIdle(10);
                QElapsedTimer t;
                t.start();
                p_RcvStep_sub();
                if (forced) {
                    f_cTxEd1->Text1->flushAppends();
                    f_cTxEd1->Text1->viewport()->repaint();
                }
                const double ms = t.nsecsElapsed() / 1e6;
                total[forced] += ms;
                longest[forced] = std::max(longest[forced], ms);
                Platform::DoEvents();
            }
        }
        if (atLimit)
            std::printf("receive step of 3000 bytes, monitor at its limit of %lld characters (old lines dropped in every showing step), %d steps: "
                        "%.3f ms (longest %.1f ms); shown at once: %.3f ms (longest %.1f ms)\n",
                        (long long)f_cTxEd1->Text1->MaxLength(), steps, total[0] / steps, longest[0], total[1] / steps, longest[1]);
        else
            std::printf("receive step of 3000 bytes with %d MB in the monitor: %.3f ms; shown at once: %.3f ms\n",
                        mb, total[0] / steps, total[1] / steps);
    }
    closeLink();
}

void benchMemory(int mb)
{
    Pty pty;
    if (!pty.open() || !openLink())
        return;
    const long before = rssKiB();
    QByteArray data = makeText(qsizetype(mb) * 1000 * 1000);
    const qsizetype bytes = data.size();
    const qsizetype expected = p_RcvTranslate(Cp932::decode(data)).size();
    const double s = receive(pty, data, expected);
    data = QByteArray();   // the device's copy is not the program's memory
    const long after = rssKiB();
    std::printf("memory: %d MB received in %.1f s; resident %.0f MiB before, %.0f MiB with the text in the monitor = %.1f x the text\n",
                mb, s, before / 1024.0, after / 1024.0, after * 1024.0 / double(bytes));
    closeLink();
}

// A device that never pauses: random bytes (or SUB after SUB) as fast as the line takes
// them, for `seconds`. The monitor fills to its limit and then drops its oldest lines; the
// resident memory is reported as it goes.
void benchFlood(double seconds, bool sub)
{
    Pty pty;
    if (!pty.open() || !openLink())
        return;
    Platform::RichTextBox *box = f_cTxEd1->Text1;
    qint64 drops = 0;
    QObject::connect(box, &Platform::RichTextBox::oldTextDropped, box, [&drops] { ++drops; });

    // 16 MB of random bytes, sent from ever other offsets so the stream never repeats a read.
    QByteArray data(16 << 20, '\x1a');
    if (!sub) {
        QRandomGenerator random(2024);
        random.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    }
    std::atomic<bool> stop{false};
    std::atomic<qint64> sent{0};
    // Writes that never block, so the device stops when told even with the line full.
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    std::thread device([&] {
        qsizetype pos = 0;
        while (!stop) {
            pollfd p{pty.master, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const size_t n = size_t(std::min<qsizetype>(65536, data.size() - pos));
            const ssize_t w = ::write(pty.master, data.constData() + pos, n);
            if (w > 0) {
                sent += w;
                pos = (pos + w + 4099) % (data.size() - 65536);
            }
        }
    });

    const long before = rssKiB();
    std::printf("flood of %s for %.0f s, monitor limit %lld characters; resident %.0f MiB with the link open\n",
                sub ? "SUB" : "random bytes", seconds, (long long)box->MaxLength(), before / 1024.0);
    std::fflush(stdout);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    bool idle = false;
    long highest = 0;
    qint64 nextReport = 10000;
    while (wall.elapsed() < seconds * 1000) {
        p_MainLoopPass(idle);
        if (wall.elapsed() >= nextReport) {
            const long rss = rssKiB();
            highest = std::max(highest, rss);
            std::printf("  %4.0f s: %7.0f MB received, monitor %lld characters, %lld drops, resident %.0f MiB\n",
                        wall.elapsed() / 1000.0, sent / 1e6, (long long)box->Length(), (long long)drops, rss / 1024.0);
            std::fflush(stdout);
            nextReport += seconds > 120 ? 30000 : 10000;
        }
    }
    stop = true;
    device.join();
    const double s = wall.elapsed() / 1000.0;
    std::printf("flood of %s: %.0f MB in %.0f s = %.1f MB/s (%.0f %% of one core), monitor %lld characters, "
                "resident %.0f MiB at the end, at most %.0f MiB sampled, peak %.0f MiB\n",
                sub ? "SUB" : "random bytes", sent / 1e6, s, sent / 1e6 / s, 100 * (cpuSeconds() - cpu0) / s,
                (long long)box->Length(), rssKiB() / 1024.0, highest / 1024.0, statusKiB("VmHWM") / 1024.0);
    closeLink();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString what = args.size() > 1 ? args.at(1) : QStringLiteral("all");
    int mb = 20;
    double seconds = 30;
    if (int i = int(args.indexOf(QStringLiteral("--mb"))); i > 0 && i + 1 < args.size())
        mb = args.at(i + 1).toInt();
    bool secondsGiven = false;
    if (int i = int(args.indexOf(QStringLiteral("--seconds"))); i > 0 && i + 1 < args.size()) {
        seconds = args.at(i + 1).toDouble();
        secondsGiven = true;
    }

    p_StateInit_sub();
    p_SettingDefaults_sub();
    CommLink link;
    new MainWindow;
    f_Main1->show();

    if (what == u"idle" || what == u"all") benchIdle(seconds);
    if (what == u"throughput" || what == u"all") benchThroughput(mb, args.contains(QStringLiteral("--lf-only")));
    if (what == u"stepcost" || what == u"all") benchStepCost();
    if (what == u"memory" || what == u"all") benchMemory(what == u"all" ? 50 : mb);
    if (what == u"flood") benchFlood(secondsGiven ? seconds : 600, args.contains(QStringLiteral("--sub")));
    delete f_Main1;
    return 0;
}
