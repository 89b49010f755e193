// Terminal benchmarks: idle CPU, receive throughput into the monitor, the cost of one receive
// step as the monitor grows and at its limit, memory with a large monitor, and memory under a
// stream without end. The program's own main window, monitor, port control and main loop run
// against a pseudo-terminal whose other end a thread of this program drives as the device.
//
//   pel-kora-bench [idle|throughput|stepcost|memory|flood|all] [--mb N] [--seconds S] [--lf-only] [--sub]
//   pel-kora-bench [transfer|send|receive|slowsend|slowreceive] [--mb N] [--seconds S]
//   pel-kora-bench documents [--mb N]
//   pel-kora-bench scroll [--mb N]
//
// send and receive move an N MB file (10 unless given) through "ﾌｧｲﾙ送信(&U)" and
// "ﾌｧｲﾙ受信(&D)" as fast as the device takes or gives it and check it byte for byte;
// slowsend and slowreceive measure the CPU a transfer uses on a 115200-baud line for S seconds
// (15 unless given). transfer runs all four.
// flood sends random bytes (SUB after SUB with --sub) as fast as the line takes them for S
// seconds (600 unless given) and reports the resident memory as it goes.
// scroll fills the monitor with N MB (50 unless given) of numbered lines of 80 characters and
// sets its scrollbar to points of its range: the line shown at the top against the line that
// point stands for, the thumb's size, and the time each move takes with the repaint.

#include "benchtext.h"
#include "app/mainloop.h"
#include "core/appstate.h"
#include "core/commlink.h"
#include "core/terminal.h"
#include "monitor/monitorwindow.h"
#include "platform/appinfo.h"
#include "platform/cp932codec.h"
#include "platform/dialogs.h"
#include "platform/pseudoterminal.h"
#include "platform/richtextbox.h"
#include "platform/yield.h"
#include "serial/portcontrol.h"
#include "windows/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <cmath>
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
                if (::write(pty.master, chunk.constData(), size_t(chunk.size())) != chunk.size()) {
                    std::printf("step cost: the pseudo-terminal took less than a chunk\n");
                    return;
                }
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

// Lines of 80 characters, as makeText makes them, each starting with its number (8 digits).
QByteArray makeNumberedText(qsizetype bytes)
{
    QByteArray data = makeText(bytes);
    qsizetype line = 0;
    for (qsizetype at = 0; at + 9 <= data.size(); ++line) {
        data.replace(at, 9, QByteArray(QByteArray::number(line).rightJustified(8, '0') + ' '));
        const qsizetype end = data.indexOf("\r\n", at);
        if (end < 0)
            break;
        at = end + 2;
    }
    return data;
}

void benchScroll(int mb)
{
    Pty pty;
    if (!pty.open() || !openLink())
        return;
    Platform::RichTextBox *text = f_cTxEd1->Text1;
    const QString fill = p_RcvTranslate(Cp932::decode(makeNumberedText(qsizetype(mb) * 1000 * 1000)));
    const qsizetype lines = fill.count(u'\n');
    // In pieces of about a megabyte that end with whole line breaks, as the receive step hands
    // over CR LF.
    for (qsizetype pos = 0; pos < fill.size();) {
        const qsizetype end = fill.indexOf(u'\n', qMin(pos + (1 << 20), fill.size() - 1)) + 1;
        const qsizetype next = end > 0 ? end : fill.size();
        text->AppendAtEnd(fill.mid(pos, next - pos));
        pos = next;
    }
    text->flushAppends();
    Platform::DoEvents();
    QScrollBar *bar = text->lineScrollBar();
    const int rows = text->viewport()->height() / text->fontMetrics().lineSpacing();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    std::printf("scroll: %lld lines of 80 characters (%lld characters) in the monitor; scrollbar 0..%d, page %d "
                "(%d rows in view), thumb %d px of %d px (the style's least %d px)\n",
                (long long)lines, (long long)text->Length(), bar->maximum(), bar->pageStep(), rows, thumb.height(),
                bar->height(), bar->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, &option, bar));
    // For comparison: QPlainTextEdit's own scrollbar, which the monitor keeps hidden, counts a
    // row for each block never laid out; at the middle of its range it shows a line near the end.
    const auto lineShown = [text] {
        const int y = text->fontMetrics().lineSpacing() / 2;
        return text->TextMid(text->fromDocPos(text->cursorForPosition(QPoint(0, y)).position()), 8).toLongLong();
    };
    QScrollBar *rowBar = text->verticalScrollBar();
    rowBar->setValue(rowBar->maximum() / 2);
    std::printf("scroll: QPlainTextEdit's own scrollbar at the middle of its range shows line %lld (%.1f %% of the lines)\n",
                (long long)lineShown(), 100.0 * double(lineShown()) / double(lines));
    // Each move: the bar set to a point of its range, as dragging the thumb there does, and the
    // view painted; the number at the top of the view is the line shown.
    double worst = 0;
    double slowest = 0;
    for (const double at : {0.5, 0.1, 0.25, 0.75, 0.9, 0.01, 0.99, 0.5}) {
        const int value = int(bar->maximum() * at);
        QElapsedTimer t;
        t.start();
        bar->setValue(value);
        text->viewport()->repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        const qint64 shown = lineShown();
        const double off = 100.0 * double(shown - value) / double(lines);
        worst = std::max(worst, std::abs(off));
        slowest = std::max(slowest, ms);
        std::printf("  bar at %4.1f %% of its range: line %lld shown at the top, for line %d (%+.4f %% of the lines); %.1f ms\n",
                    at * 100, (long long)shown, value, off, ms);
    }
    // Steps from the middle: a turn of the wheel towards the start, PgDn (the caret out of view).
    bar->setValue(bar->maximum() / 2);
    const qint64 before = text->TopLine();
    QElapsedTimer t;
    t.start();
    QWheelEvent wheel(QPointF(10, 10), text->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(text->viewport(), &wheel);
    text->viewport()->repaint();
    const double wheelMs = t.nsecsElapsed() / 1e6;
    const qint64 afterWheel = text->TopLine();
    t.start();
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(text, &pageDown);
    text->viewport()->repaint();
    const double pageMs = t.nsecsElapsed() / 1e6;
    std::printf("scroll: every line within %.4f %% of the bar's point, slowest move %.1f ms; a turn of the wheel back "
                "(%d rows) moved %lld lines (%.1f ms), PgDn then %lld lines (%.1f ms); the view %s\n",
                worst, slowest, QApplication::wheelScrollLines(), (long long)(before - afterWheel), wheelMs,
                (long long)(text->TopLine() - afterWheel), pageMs, text->following() ? "FOLLOWS" : "is held");
    // A snapshot of the whole text for a search off the main thread, and the whole text at once.
    t.start();
    const QStringList pieces = text->TextPieces();
    const double piecesMs = t.nsecsElapsed() / 1e6;
    t.start();
    const qsizetype whole = text->Text().size();
    const double wholeMs = t.nsecsElapsed() / 1e6;
    qsizetype inPieces = 0;
    for (const QString &piece : pieces)
        inPieces += piece.size();
    std::printf("scroll: the text as %lld pieces (%lld characters) in %.0f ms; as one string (%lld characters) in %.0f ms\n",
                (long long)pieces.size(), (long long)inPieces, piecesMs, (long long)whole, wholeMs);
    text->setText(QString());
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

// ---------------------------------------------------------------------------------------------
// File transfers through the program's own commands: the request flag as the menu sets it, the
// main loop running the command, and a dialog host that answers its dialogs.

// Answers every message box with OK and each file dialog with the next queued path (none left:
// cancelled). `onMessage` is told each message box's title.
class BenchDialogs : public Platform::DialogHost
{
public:
    BenchDialogs() { Platform::setDialogHost(this); }
    ~BenchDialogs() override { Platform::setDialogHost(nullptr); }

    QStringList files;
    QStringList titles;

    int messageBox(const QString &, int, const QString &title) override
    {
        titles << title;
        return Platform::MsgOk;
    }
    bool fileDialog(Platform::CommonDialog &dialog, Platform::FileDialogKind) override
    {
        if (files.isEmpty())
            return false;
        dialog.FileName = files.takeFirst();
        return true;
    }
    bool fontDialog(Platform::CommonDialog &) override { return false; }
    bool colorDialog(Platform::CommonDialog &) override { return false; }
};

double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the main loop until `request` is serviced (back to 0) or `limitMs` passes.
bool runRequest(int16_t &request, qint64 limitMs)
{
    request = 1;
    QElapsedTimer t;
    t.start();
    bool idle = false;
    while (request != 0 && t.elapsed() < limitMs)
        p_MainLoopPass(idle);
    return request == 0;
}

// Samples the resident memory every 100 ms while the main loop runs.
struct RssWatch
{
    long before = rssKiB();
    long highest = before;
    QTimer timer;
    RssWatch()
    {
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [this] { highest = std::max(highest, rssKiB()); });
        timer.start();
    }
};

QString writeTemp(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The text the transfer benchmarks move: CP932 lines, with a few bytes that are not CP932 at
// all (a stray lead byte, 0x80, 0xFD-0xFF), which must pass byte-exact too.
QByteArray transferText(qsizetype bytes)
{
    QByteArray data = makeText(bytes);
    const QByteArray odd("\x81\x0d\x0a\x80\xfd\xfe\xff", 7);
    for (qsizetype at = 1000; at + odd.size() < data.size(); at += 100000) {
        const qsizetype lineEnd = data.indexOf("\r\n", at);
        if (lineEnd < 0)
            break;
        data.replace(lineEnd, 2, odd);
    }
    return data;
}

// A 10 MB file sent as fast as the device reads it: time, rate, the bytes the device saw.
void benchSendFile(int mb)
{
    Pty pty;
    if (!pty.open() || !openLink())
        return;
    QTemporaryDir dir;
    const QByteArray data = transferText(qsizetype(mb) * 1000 * 1000);
    const QString path = writeTemp(dir, "send.txt", data);
    BenchDialogs dialogs;
    dialogs.files << path;
    m_Main1.Snd_Term = 0;
    const QByteArray expected = data + '\x1a';

    QByteArray got;
    got.reserve(expected.size());
    std::atomic<bool> stop{false};
    std::thread device([&] {
        char buffer[65536];
        while (!stop && got.size() < expected.size()) {
            pollfd p{pty.master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, n);
        }
    });
    const long before = rssKiB();
    RssWatch rss;
    QElapsedTimer t;
    t.start();
    const bool done = runRequest(m_Main1.req_SndFile, 600000);
    const double s = t.elapsed() / 1000.0;
    QElapsedTimer drain;
    drain.start();
    while (got.size() < expected.size() && drain.elapsed() < 5000)
        Platform::DoEventsIdle(10);
    stop = true;
    device.join();
    const bool completed = dialogs.titles.size() == 2;
    std::printf("file send %d MB (%lld bytes) to the device: %.2f s = %.2f MB/s, %s, device got %lld bytes, %s; "
                "resident %.0f MiB before, %.0f MiB at most, monitor %lld characters\n",
                mb, (long long)data.size(), s, data.size() / 1e6 / s,
                done && completed ? "completed" : "NOT COMPLETED", (long long)got.size(),
                got == expected ? "byte-exact" : "DIFFERENT", before / 1024.0, rss.highest / 1024.0,
                (long long)f_cTxEd1->Text1->Length());
    f_cTxEd1->Text1->setText(QString());
    closeLink();
}

// A 10 MB file received as fast as the device sends it, then saved: time, rate, the saved file.
void benchReceiveFile(int mb)
{
    Pty pty;
    if (!pty.open() || !openLink())
        return;
    QTemporaryDir dir;
    const QByteArray data = transferText(qsizetype(mb) * 1000 * 1000);
    const QString saved = dir.filePath(QStringLiteral("received.txt"));
    BenchDialogs dialogs;
    dialogs.files << saved;
    m_Main1.Rcv_Term = 0;

    // The stream starts once the program has taken the question's answer and runs its loop:
    // input that arrives before OK is discarded on purpose.
    std::atomic<bool> start{false};
    QTimer starter;
    starter.setInterval(1);
    QObject::connect(&starter, &QTimer::timeout, [&] {
        if (!dialogs.titles.isEmpty())
            start = true;
    });
    starter.start();
    QElapsedTimer streamClock;
    std::atomic<qint64> streamNs{0};
    std::thread device([&] {
        while (!start)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QElapsedTimer c;
        c.start();
        qsizetype pos = 0;
        const QByteArray all = data + '\x1a';
        while (pos < all.size()) {
            pollfd p{pty.master, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            const ssize_t n = ::write(pty.master, all.constData() + pos, size_t(std::min<qsizetype>(all.size() - pos, 65536)));
            if (n > 0)
                pos += n;
        }
        streamNs = c.nsecsElapsed();
    });
    const long before = rssKiB();
    RssWatch rss;
    // The time from the question to the end-of-file message, and to the saved copy.
    QElapsedTimer t;
    t.start();
    double toEof = -1;
    QTimer eofWatch;
    eofWatch.setInterval(1);
    QObject::connect(&eofWatch, &QTimer::timeout, [&] {
        if (toEof < 0 && dialogs.titles.size() >= 2)
            toEof = t.elapsed() / 1000.0;
    });
    eofWatch.start();
    const bool done = runRequest(m_Main1.req_RevFile, 600000);
    const double s = t.elapsed() / 1000.0;
    start = true;
    device.join();
    QFile f(saved);
    const QByteArray got = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    const double transfer = toEof > 0 ? toEof : s;
    std::printf("file receive %d MB (%lld bytes) from the device: %.2f s to the end-of-file message = %.2f MB/s "
                "(%.2f s with the save), %s, saved %lld bytes, %s; resident %.0f MiB before, %.0f MiB at most, "
                "monitor %lld characters\n",
                mb, (long long)data.size(), transfer, data.size() / 1e6 / transfer, s,
                done ? "finished" : "NOT FINISHED", (long long)got.size(),
                got == data ? "byte-exact" : "DIFFERENT", before / 1024.0, rss.highest / 1024.0,
                (long long)f_cTxEd1->Text1->Length());
    f_cTxEd1->Text1->setText(QString());
    closeLink();
}

// A transfer waiting on a slow line: the device reads (send) or writes (receive) 11,520 bytes a
// second, a 115200-baud line. The main thread's CPU time is measured over `seconds` once the
// transfer runs, then the transfer is stopped as F2 does.
void benchSlowLine(bool sending, double seconds)
{
    constexpr int rate = 11520;
    constexpr int piece = rate / 100;
    Pty pty;
    if (!pty.open() || !openLink())
        return;
    QTemporaryDir dir;
    // More than the measurement can move, so the transfer is still running at its end.
    const QByteArray data = transferText(qsizetype(rate * (seconds + 10)));
    BenchDialogs dialogs;
    if (sending)
        dialogs.files << writeTemp(dir, "slow.txt", data);

    std::atomic<bool> stop{false};
    std::atomic<bool> start{sending};
    std::atomic<qint64> moved{0};
    std::thread device([&] {
        while (!start && !stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QElapsedTimer c;
        c.start();
        char buffer[piece];
        while (!stop) {
            // A piece every hundredth of a second, kept to the pace on average.
            const qint64 due = c.nsecsElapsed() / 10000000 * piece;
            if (moved + piece > due + piece) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            ssize_t n;
            if (sending) {
                pollfd p{pty.master, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0)
                    continue;
                n = ::read(pty.master, buffer, piece);
            } else {
                n = ::write(pty.master, data.constData() + moved % (data.size() - piece), piece);
            }
            if (n > 0)
                moved += n;
        }
    });

    // Measurement: from 2 s after the command's start (the transfer is running by then) for
    // `seconds`; then F2.
    double cpu0 = 0, cpu1 = 0, all0 = 0, all1 = 0;
    qint64 moved0 = 0, moved1 = 0;
    long rss0 = 0, rss1 = 0;
    QTimer::singleShot(2000, [&] {
        start = true;
        cpu0 = threadCpuSeconds();
        all0 = cpuSeconds();
        moved0 = moved;
        rss0 = rssKiB();
    });
    QTimer::singleShot(int(2000 + seconds * 1000), [&] {
        cpu1 = threadCpuSeconds();
        all1 = cpuSeconds();
        moved1 = moved;
        rss1 = rssKiB();
        m_Main1.flg_Abort = 1;
    });
    if (!sending)   // the receive's stream starts when the question has been answered
        QTimer::singleShot(0, [&] { start = true; });
    const bool done = runRequest(sending ? m_Main1.req_SndFile : m_Main1.req_RevFile, qint64(seconds * 1000) + 30000);
    stop = true;
    device.join();
    std::printf("%s on a line of %d bytes/s, %.0f s measured: the program's main thread %.3f s CPU = %.2f %% of one core "
                "(the whole process with the device thread %.2f %%); %lld bytes moved = %.0f bytes/s; resident %.0f -> %.0f MiB; %s\n",
                sending ? "file send" : "file receive", rate, seconds, cpu1 - cpu0, 100 * (cpu1 - cpu0) / seconds,
                100 * (all1 - all0) / seconds, (long long)(moved1 - moved0), (moved1 - moved0) / seconds,
                rss0 / 1024.0, rss1 / 1024.0, done ? "stopped by F2" : "DID NOT STOP");
    f_cTxEd1->Text1->setText(QString());
    closeLink();
}

// ---------------------------------------------------------------------------------------------
// Documents: "開く(&O)" of an N MB CP932 text file (20 unless given), with the time and the
// longest gap between two paints of the monitor while it streams in, and "上書き保存（&S)" of a
// monitor filled to its limit.

// Counts the paints of a widget and the longest time between two of them, and the longest
// time a 5 ms timer waited for the event loop beyond its interval.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *w) : m_widget(w)
    {
        w->installEventFilter(this);
        m_sincePaint.start();
        m_sinceTick.start();
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            longestLateMs = std::max(longestLateMs, m_sinceTick.elapsed() - 5);
            m_sinceTick.start();
        });
        m_timer.start();
    }
    ~PaintWatch() override { m_widget->removeEventFilter(this); }
    int paints = 0;
    qint64 longestGapMs = 0;
    qint64 longestLateMs = 0;
    void mark() { longestGapMs = std::max(longestGapMs, m_sincePaint.elapsed()); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            mark();
            m_sincePaint.start();
        }
        return false;
    }

private:
    QWidget *m_widget;
    QElapsedTimer m_sincePaint;
    QElapsedTimer m_sinceTick;
    QTimer m_timer;
};

void benchDocuments(int mb)
{
    Pty pty;
    if (!pty.open() || !openLink())
        return;
    QTemporaryDir dir;
    const QByteArray data = makeText(qsizetype(mb) * 1000 * 1000);
    const QString path = writeTemp(dir, "doc.txt", data);
    BenchDialogs dialogs;
    Platform::RichTextBox *text = f_cTxEd1->Text1;

    dialogs.files << path;
    bool done;
    double s;
    int paints;
    qint64 gap;
    qint64 late;
    {
        PaintWatch watch(text->viewport());
        QElapsedTimer t;
        t.start();
        done = runRequest(m_Main1.req_OpenF, 600000);
        s = t.elapsed() / 1000.0;
        watch.mark();
        paints = watch.paints;
        gap = watch.longestGapMs;
        late = watch.longestLateMs;
    }
    const bool same = text->Text() == Cp932::decode(data);
    std::printf("open %d MB (%lld bytes): %.2f s = %.2f MB/s, %s, monitor text %s, %d paints meanwhile, "
                "longest time without one %lld ms, events waited %lld ms at most\n",
                mb, (long long)data.size(), s, data.size() / 1e6 / s, done ? "done" : "NOT DONE",
                same ? "the file's" : "DIFFERENT", paints, (long long)gap, (long long)late);

    // The monitor at its limit, saved over the document.
    const qsizetype limit = text->MaxLength();
    const QString lines = Cp932::decode(makeText(2 * limit));
    const qsizetype end = lines.lastIndexOf(QStringLiteral("\r\n"), limit - 2) + 2;
    text->setText(lines.left(end) + QString(limit - end, u'.'));
    const QString monitor = text->Text();
    QElapsedTimer t;
    t.start();
    done = runRequest(m_Main1.req_SaveF, 600000);
    s = t.elapsed() / 1000.0;
    QFile saved(path);
    const bool exact = saved.open(QIODevice::ReadOnly) && saved.readAll() == Cp932::encode(monitor);
    std::printf("save of the monitor at its limit (%lld characters): %.2f s, %s, file %s, %lld bytes\n",
                (long long)text->Length(), s, done && dialogs.titles.isEmpty() ? "done" : "NOT DONE",
                exact ? "the monitor text" : "DIFFERENT", (long long)QFileInfo(path).size());
    text->setText(QString());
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
    bool mbGiven = false;
    if (int i = int(args.indexOf(QStringLiteral("--mb"))); i > 0 && i + 1 < args.size()) {
        mb = args.at(i + 1).toInt();
        mbGiven = true;
    }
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
    const bool transfers = what == u"transfer";
    if (transfers || what == u"send") benchSendFile(mbGiven ? mb : 10);
    if (transfers || what == u"receive") benchReceiveFile(mbGiven ? mb : 10);
    if (transfers || what == u"slowsend") benchSlowLine(true, secondsGiven ? seconds : 15);
    if (what == u"documents") benchDocuments(mbGiven ? mb : 20);
    if (what == u"scroll") benchScroll(mbGiven ? mb : 50);
    if (transfers || what == u"slowreceive") benchSlowLine(false, secondsGiven ? seconds : 15);
    delete f_Main1;
    return 0;
}
