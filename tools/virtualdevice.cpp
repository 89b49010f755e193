// pel-kora-device: a virtual serial device for trying Pel-Kora without hardware and for the
// benchmarks.
//
// It creates a pseudo-terminal, links its device as <application folder>/ports/COM<n> (the
// program opens port n through that link), and then plays a device on the other end: it echoes
// what it receives, streams a file or generated CP932 text, and/or records what it receives.
//
// The tool keeps one descriptor of the terminal side open for its whole life. That keeps the
// pseudo-terminal from hanging up while the program has the port closed (the master side would
// otherwise report EIO and POLLHUP), lets the tool ask how many bytes are still waiting for the
// program (FIONREAD on that descriptor), and lets it watch the device node for opens and closes
// with inotify. The tool never reads from that descriptor, so it takes nothing from the program.
//
// Linux only: it uses poll, signalfd and inotify directly; the pseudo-terminal is
// Platform::PseudoTerminal.

#include "platform/pseudoterminal.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *ToolName = "pel-kora-device";
constexpr size_t ChunkSize = 256 * 1024;      // the most taken from a stream source at once
constexpr size_t ReadSize = 64 * 1024;        // one read from the master side
constexpr size_t PendingLimit = 1024 * 1024;  // stop reading while this much echo is unsent
constexpr int DrainCheckMs = 10;              // how often a finished stream checks the queue

const char HelpText[] = R"help(Usage: pel-kora-device [options]

A virtual serial device for Pel-Kora. It creates a pseudo-terminal, links it as
  <application folder>/ports/COM<n>     (normally ~/.local/share/Pel-Kora/ports/COM<n>)
so that Pel-Kora's port n opens it, and acts as a device on the other end until
it is stopped with Ctrl+C (or SIGTERM). The link is removed when it exits.

Modes (echo is the default when no other mode is given; modes combine):
  --echo                 Send back everything received.
  --stream FILE          Send the bytes of FILE.
  --generate-cp932 MB    Send MB megabytes (1 MB = 1,000,000 bytes, rounded up to
                         whole lines; fractions allowed) of generated CP932 text:
                         lines of 80 characters (an 8-digit line number, then
                         ASCII, half-width katakana, kana and kanji) ending in
                         CR LF. The text is the same on every run.
  --record FILE          Append everything received to FILE.
  --null-modem A B       Instead of a device, a null-modem cable: link two
                         pseudo-terminals as COM<A> and COM<B> and pass what the
                         program on either port sends to the other, both ways
                         (with --rate, paced in each direction). Combines only
                         with --rate, --stats and --quiet.

Stream options:
  --rate BYTES_PER_SEC   Pace the stream (default: as fast as the program reads).
                         115200 baud with 8N1 framing carries 11520 bytes/s.
  --repeat N             Send the stream N times (default 1; 0 = forever).
  --sub                  Send an end-of-file byte (SUB, 0x1A) after the stream,
                         which ends a file reception in Pel-Kora.
  --wait-open            Start the stream only once the program has opened the
                         port (or has sent a byte).
  --delay-ms MS          Wait MS milliseconds before the stream starts (after the
                         open with --wait-open; default 300 with --wait-open,
                         else 0), so the program has finished opening the link.
  --quit-after-stream    Exit once the stream is sent and the program has read
                         all of it.
  --save FILE            With --generate-cp932: write the generated text to FILE
                         and exit, without creating a port.

Other options:
  --port N               Port number to link (COM<N>; default 1).
  --stats                At exit, print bytes sent and received, seconds and
                         MB/s to stderr.
  --quiet                Print only the start-up lines and errors.
  -h, --help             Show this text.
  --version              Show the tool's version (that of Pel-Kora it comes with).

The first lines on stdout are "slave: <device>", "link: <path>" and "ready"
("slave COM<n>: ..." and "link COM<n>: ..." for each port with --null-modem);
scripts can start the program once "ready" has been printed.

Examples:
  pel-kora-device --port 1 --echo
      then start pel-kora, choose port 1 in the settings and "開始(&O)";
      everything typed comes back on the monitor.
  pel-kora-device --port 2 --generate-cp932 10 --wait-open --quit-after-stream --stats
      streams 10 MB of Japanese text as soon as port 2 is opened and reports
      the throughput.
  pel-kora-device --stream data.txt --sub --rate 11520 --wait-open
      sends data.txt at 115200 baud speed, then SUB, for a file reception.
  pel-kora-device --record received.bin
      keeps everything Pel-Kora sends (a file send, for instance).
  pel-kora-device --generate-cp932 1 --save sample.txt
      writes 1 MB of the generated text to sample.txt.
  pel-kora-device --null-modem 1 2 --rate 11520
      joins ports 1 and 2 at 115200 baud speed, so two copies of Pel-Kora can
      talk to each other.
)help";

bool g_verbose = true;

// One line on stderr, prefixed with the tool's name.
void report(const char *format, va_list args)
{
    std::fprintf(stderr, "%s: ", ToolName);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

void info(const char *format, ...) __attribute__((format(printf, 1, 2)));
void info(const char *format, ...)
{
    if (!g_verbose)
        return;
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
}

void failure(const char *format, ...) __attribute__((format(printf, 1, 2)));
void failure(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    report(format, args);
    va_end(args);
}

// Writes all of `data` to a blocking descriptor (a regular file).
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stream sources: something that hands out the bytes to send, in order, until it is exhausted.

class Source
{
public:
    virtual ~Source() = default;
    // Copies up to `max` bytes into `out`; returns the count, 0 once exhausted, -1 on failure.
    virtual ssize_t read(char *out, size_t max) = 0;
    // Total bytes of the whole stream, or -1 when unknown or endless.
    virtual int64_t total() const = 0;
};

// The bytes of a file, `repeat` times (0 = forever). `size` is -1 when the file is not a
// regular file (a pipe, a device), which is then read once to its end.
class FileSource : public Source
{
public:
    FileSource(int fd, int64_t size, int repeat)
        : m_fd(fd), m_size(size), m_repeat(size < 0 ? 1 : repeat), m_repeatsLeft(m_repeat)
    {
    }
    ~FileSource() override { ::close(m_fd); }

    ssize_t read(char *out, size_t max) override
    {
        while (!m_done) {
            const ssize_t n = ::read(m_fd, out, max);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n > 0) {
                m_passBytes += n;
                return n;
            }
            // End of the file: start over if another round is due (an empty file ends at once).
            if ((m_repeatsLeft != 0 && --m_repeatsLeft == 0) || m_passBytes == 0) {
                m_done = true;
                break;
            }
            m_passBytes = 0;
            if (::lseek(m_fd, 0, SEEK_SET) < 0)
                return -1;
        }
        return 0;
    }

    int64_t total() const override { return m_size < 0 || m_repeat == 0 ? -1 : m_size * m_repeat; }

private:
    int m_fd;
    int64_t m_size;
    int m_repeat;
    int m_repeatsLeft;
    int64_t m_passBytes = 0;
    bool m_done = false;
};

// Generated CP932 text: numbered lines of 80 single-width columns (80 bytes) and CR LF.
// A fixed-seed generator makes every run send the same text, so runs can be compared.
class Cp932Generator : public Source
{
public:
    static constexpr size_t LineBytes = 82;

    Cp932Generator(int64_t lines, int repeat)
        : m_lines(lines), m_repeat(repeat), m_repeatsLeft(repeat)
    {
        restart();
    }

    ssize_t read(char *out, size_t max) override
    {
        size_t done = 0;
        while (done < max && !m_done) {
            if (m_lineOffset == m_line.size()) {
                if (m_lineNumber == m_lines) {
                    if (m_lines == 0 || (m_repeatsLeft != 0 && --m_repeatsLeft == 0)) {
                        m_done = true;
                        break;
                    }
                    restart();
                }
                makeLine();
            }
            const size_t n = std::min(max - done, m_line.size() - m_lineOffset);
            std::memcpy(out + done, m_line.data() + m_lineOffset, n);
            m_lineOffset += n;
            done += n;
        }
        return ssize_t(done);
    }

    int64_t total() const override
    {
        return m_repeat == 0 ? -1 : m_lines * int64_t(LineBytes) * m_repeat;
    }

    // Writes the whole text to `fd`; false on a write failure.
    bool save(int fd)
    {
        std::string buffer(ChunkSize, '\0');
        for (;;) {
            const ssize_t n = read(buffer.data(), buffer.size());
            if (n == 0)
                return true;
            if (!writeAll(fd, buffer.data(), size_t(n)))
                return false;
        }
    }

private:
    // Double-byte characters as their CP932 byte pairs. Several have 0x5C ("\") as the trail
    // byte (表, ソ, 能, 十, 申, 予), the classic trap for a receiver that splits on it.
    static constexpr unsigned char Pairs[][2] = {
        {0x93, 0xFA}, // 日
        {0x96, 0x7B}, // 本
        {0x8C, 0xEA}, // 語
        {0x82, 0xA0}, // あ
        {0x82, 0xA2}, // い
        {0x82, 0xA4}, // う
        {0x8A, 0xBF}, // 漢
        {0x8E, 0x9A}, // 字
        {0x92, 0xCA}, // 通
        {0x90, 0x4D}, // 信
        {0x91, 0x97}, // 送
        {0x8E, 0xF3}, // 受
        {0x95, 0x5C}, // 表
        {0x83, 0x5C}, // ソ
        {0x94, 0x5C}, // 能
        {0x8F, 0x5C}, // 十
        {0x90, 0x5C}, // 申
        {0x97, 0x5C}, // 予
        {0x81, 0x60}, // ～ (U+FF5E)
        {0x81, 0x5B}, // ー
        {0x8B, 0x40}, // 機
        {0x8E, 0x8E}, // 試
        {0x8C, 0x8E}, // 月
        {0x90, 0x85}, // 水
        {0x83, 0x58}, // ス
        {0x83, 0x67}, // ト
        {0x83, 0x8A}, // リ
        {0x8A, 0x4A}, // 開
        {0x8E, 0x6E}, // 始
        {0x8F, 0x49}, // 終
        {0x95, 0xB6}, // 文
        {0x81, 0x42}, // 。
        {0x81, 0x41}, // 、
        {0x81, 0x75}, // 「
        {0x81, 0x76}, // 」
    };
    static constexpr char Ascii[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-+=*/()[]<>.,:;!?#$%&@_";

    void restart()
    {
        m_seed = 0x5EED1234u;
        m_lineNumber = 0;
        m_line.clear();
        m_lineOffset = 0;
    }

    uint32_t next(uint32_t bound)
    {
        // xorshift32: small, fast, and the same everywhere.
        m_seed ^= m_seed << 13;
        m_seed ^= m_seed >> 17;
        m_seed ^= m_seed << 5;
        return m_seed % bound;
    }

    void makeLine()
    {
        ++m_lineNumber;
        char number[16];
        std::snprintf(number, sizeof number, "%08lld ", static_cast<long long>(m_lineNumber % 100000000));
        m_line.assign(number);
        constexpr size_t Width = LineBytes - 2;
        while (m_line.size() < Width) {
            const size_t room = Width - m_line.size();
            const uint32_t kind = next(4);
            const size_t run = 1 + next(6);
            if (kind == 0 || room == 1) {
                for (size_t i = 0; i < run && m_line.size() < Width; ++i)
                    m_line.push_back(Ascii[next(sizeof Ascii - 1)]);
            } else if (kind == 1) {
                // Half-width katakana, 0xA1 to 0xDF.
                for (size_t i = 0; i < run && m_line.size() < Width; ++i)
                    m_line.push_back(char(0xA1 + next(0xDF - 0xA1 + 1)));
            } else if (kind == 2) {
                for (size_t i = 0; i < run && m_line.size() + 2 <= Width; ++i) {
                    const auto &pair = Pairs[next(std::size(Pairs))];
                    m_line.push_back(char(pair[0]));
                    m_line.push_back(char(pair[1]));
                }
            } else {
                m_line.push_back(' ');
            }
        }
        m_line.append("\r\n");
        m_lineOffset = 0;
    }

    int64_t m_lines;
    int m_repeat;
    int m_repeatsLeft;
    bool m_done = false;
    uint32_t m_seed = 0;
    int64_t m_lineNumber = 0;
    std::string m_line;
    size_t m_lineOffset = 0;
};

// ---------------------------------------------------------------------------------------------

struct Options
{
    int port = 1;
    bool echo = false;
    QString streamFile;
    double generateMegabytes = -1;
    QString recordFile;
    QString saveFile;
    int64_t rate = 0;
    int repeat = 1;
    bool sub = false;
    bool waitOpen = false;
    int delayMs = -1;
    bool quitAfterStream = false;
    bool stats = false;
    bool quiet = false;
    int nullModem[2] = {0, 0}; // --null-modem A B: the two ports, else 0

    bool streams() const { return !streamFile.isEmpty() || generateMegabytes >= 0; }
    bool isNullModem() const { return nullModem[0] > 0; }
};

// Parses the command line; returns 0 to go on, otherwise the exit code (help and version:
// 0, printed, with helpShown set).
int parseOptions(const QStringList &arguments, Options &o, bool &helpShown)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"help"_s);
    const QCommandLineOption version(u"version"_s, u"version"_s);
    const QCommandLineOption port(u"port"_s, u"port"_s, u"N"_s);
    const QCommandLineOption echo(u"echo"_s, u"echo"_s);
    const QCommandLineOption stream(u"stream"_s, u"stream"_s, u"FILE"_s);
    const QCommandLineOption generate(u"generate-cp932"_s, u"generate"_s, u"MB"_s);
    const QCommandLineOption record(u"record"_s, u"record"_s, u"FILE"_s);
    const QCommandLineOption save(u"save"_s, u"save"_s, u"FILE"_s);
    const QCommandLineOption rate(u"rate"_s, u"rate"_s, u"BYTES_PER_SEC"_s);
    const QCommandLineOption repeat(u"repeat"_s, u"repeat"_s, u"N"_s);
    const QCommandLineOption sub(u"sub"_s, u"sub"_s);
    const QCommandLineOption waitOpen(u"wait-open"_s, u"wait"_s);
    const QCommandLineOption delay(u"delay-ms"_s, u"delay"_s, u"MS"_s);
    const QCommandLineOption quitAfter(u"quit-after-stream"_s, u"quit"_s);
    const QCommandLineOption stats(u"stats"_s, u"stats"_s);
    const QCommandLineOption quiet(u"quiet"_s, u"quiet"_s);
    const QCommandLineOption nullModem(u"null-modem"_s, u"null-modem"_s, u"A"_s);
    parser.addOptions({help, version, port, echo, stream, generate, record, save, rate, repeat, sub,
                       waitOpen, delay, quitAfter, stats, quiet, nullModem});

    helpShown = false;
    if (!parser.parse(arguments)) {
        failure("%s (see --help)", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) {
        std::fputs(HelpText, stdout);
        helpShown = true;
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %d.%d\n", ToolName, PELKORA_VERSION_MAJOR, PELKORA_VERSION_MINOR);
        helpShown = true;
        return 0;
    }
    // --null-modem takes two port numbers: the option's value and the one argument after it.
    QStringList positional = parser.positionalArguments();
    if (parser.isSet(nullModem)) {
        if (positional.isEmpty()) {
            failure("--null-modem needs two port numbers, e.g. --null-modem 1 2");
            return 2;
        }
        const QString values[2] = {parser.value(nullModem), positional.takeFirst()};
        for (int i = 0; i < 2; ++i) {
            bool ok = false;
            const int value = values[i].toInt(&ok);
            if (!ok || value < 1 || value > 9999) {
                failure("--null-modem needs port numbers from 1 to 9999, not \"%s\"",
                        qPrintable(values[i]));
                return 2;
            }
            o.nullModem[i] = value;
        }
        if (o.nullModem[0] == o.nullModem[1]) {
            failure("--null-modem needs two different ports");
            return 2;
        }
    }
    if (!positional.isEmpty()) {
        failure("unexpected argument \"%s\" (see --help)", qPrintable(positional.first()));
        return 2;
    }

    auto number = [&](const QCommandLineOption &option, int64_t low, int64_t high,
                      int64_t &out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const qlonglong value = parser.value(option).toLongLong(&ok);
        if (!ok || value < low || value > high) {
            failure("--%s needs a whole number from %lld to %lld, not \"%s\"",
                    qPrintable(option.names().constLast()), static_cast<long long>(low),
                    static_cast<long long>(high), qPrintable(parser.value(option)));
            return false;
        }
        out = value;
        return true;
    };

    int64_t portValue = o.port, repeatValue = o.repeat, delayValue = o.delayMs;
    if (!number(port, 1, 9999, portValue) || !number(rate, 1, INT64_C(1) << 40, o.rate)
        || !number(repeat, 0, 1000000000, repeatValue)
        || !number(delay, 0, 24 * 3600 * 1000, delayValue))
        return 2;
    o.port = int(portValue);
    o.repeat = int(repeatValue);
    o.delayMs = int(delayValue);

    if (parser.isSet(generate)) {
        bool ok = false;
        o.generateMegabytes = parser.value(generate).toDouble(&ok);
        if (!ok || !std::isfinite(o.generateMegabytes) || o.generateMegabytes < 0
            || o.generateMegabytes > 1e7) {
            failure("--generate-cp932 needs a number of megabytes, not \"%s\"",
                    qPrintable(parser.value(generate)));
            return 2;
        }
    }
    o.echo = parser.isSet(echo);
    o.streamFile = parser.value(stream);
    o.recordFile = parser.value(record);
    o.saveFile = parser.value(save);
    o.sub = parser.isSet(sub);
    o.waitOpen = parser.isSet(waitOpen);
    o.quitAfterStream = parser.isSet(quitAfter);
    o.stats = parser.isSet(stats);
    o.quiet = parser.isSet(quiet);

    if (o.isNullModem()) {
        const bool others = parser.isSet(port) || parser.isSet(echo) || o.streams()
            || !o.recordFile.isEmpty() || o.sub || o.waitOpen || o.quitAfterStream
            || parser.isSet(repeat) || parser.isSet(delay);
        if (others) {
            failure("--null-modem combines only with --rate, --stats and --quiet");
            return 2;
        }
        return 0;
    }
    if (!o.streamFile.isEmpty() && o.generateMegabytes >= 0) {
        failure("--stream and --generate-cp932 cannot be used together");
        return 2;
    }
    if (!o.saveFile.isEmpty() && o.generateMegabytes < 0) {
        failure("--save needs --generate-cp932");
        return 2;
    }
    if (!o.streams() && (o.quitAfterStream || o.waitOpen || o.sub || parser.isSet(rate))) {
        failure("--rate, --sub, --wait-open and --quit-after-stream need --stream or "
                "--generate-cp932");
        return 2;
    }
    if (!o.streams() && o.recordFile.isEmpty())
        o.echo = true;
    if (o.delayMs < 0)
        o.delayMs = o.waitOpen ? 300 : 0;
    return 0;
}

// ---------------------------------------------------------------------------------------------

// Links <application folder>/ports/COM<port> to `slavePath`; sets `linkPath` on success.
bool linkPort(int port, const std::string &slavePath, std::string &linkPath)
{
    QCoreApplication::setApplicationName(u"Pel-Kora"_s);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString ports = folder + u"/ports"_s;
    if (folder.isEmpty() || !QDir().mkpath(ports)) {
        failure("cannot create the folder %s", qPrintable(ports));
        return false;
    }
    const std::string link =
        QFile::encodeName(ports + u"/COM%1"_s.arg(port)).toStdString();

    struct stat st;
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        failure("%s exists and is not a link; not replacing it", link.c_str());
        return false;
    }
    // A link left by an earlier virtual device (to a pseudo-terminal) is replaced; a link to
    // anything else is an adapter's number or one made by hand, and stays.
    char old[4096];
    if (const ssize_t n = ::readlink(link.c_str(), old, sizeof old - 1); n >= 0) {
        const std::string target(old, size_t(n));
        if (target.rfind("/dev/pts/", 0) != 0) {
            failure("%s links to %s, not to a pseudo-terminal; not replacing it (choose another --port)",
                    link.c_str(), target.c_str());
            return false;
        }
    }
    // Make the link under a temporary name and rename it over any old one, so the port name
    // always points somewhere valid.
    const std::string temporary = link + ".tmp" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(slavePath.c_str(), temporary.c_str()) != 0
        || ::rename(temporary.c_str(), link.c_str()) != 0) {
        failure("cannot link %s: %s", link.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    linkPath = link;
    return true;
}

// Removes the link made by linkPort, only while it is still ours: another device may have
// taken the port meanwhile.
void unlinkPort(std::string &linkPath, const std::string &slavePath)
{
    if (linkPath.empty())
        return;
    char target[256];
    const ssize_t n = ::readlink(linkPath.c_str(), target, sizeof target - 1);
    if (n >= 0 && slavePath == std::string(target, size_t(n)))
        ::unlink(linkPath.c_str());
    linkPath.clear();
}

// Blocks SIGINT, SIGTERM and SIGHUP and returns a descriptor that reads them, or -1.
int takeSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return -1;
    return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Reads the signals waiting on `signalFd`; true when one asks the tool to stop.
bool handleStop(int signalFd)
{
    signalfd_siginfo signal;
    bool stop = false;
    while (::read(signalFd, &signal, sizeof signal) == ssize_t(sizeof signal))
        stop = true;
    if (stop)
        info("stopping");
    return stop;
}

// The pseudo-terminal, its link, and the device's work on the master side.
class Device
{
public:
    explicit Device(const Options &options) : m_options(options) {}
    ~Device() { cleanUp(); }

    bool setUp(std::unique_ptr<Source> source);
    int run();
    void printStats() const;

private:
    bool createTerminal();
    bool createLink();
    void cleanUp();

    bool handleSignal();
    bool handleInotify();
    bool readMaster();
    bool writeMaster();
    // Marks data moving either way now, for the throughput figures; returns the time.
    Clock::time_point noteActivity();
    void refill(Clock::time_point now);
    int pollTimeout(Clock::time_point now) const;
    bool streamRunning(Clock::time_point now) const;

    const Options &m_options;
    std::unique_ptr<Source> m_source;

    std::unique_ptr<Platform::PseudoTerminal> m_terminal;
    int m_master = -1;   // the terminal's two sides
    int m_slave = -1;
    int m_signals = -1;
    int m_inotify = -1;
    int m_record = -1;
    std::string m_slavePath;
    std::string m_linkPath;

    std::string m_pending; // bytes waiting for the master side: echo and stream, in order
    size_t m_pendingOffset = 0;
    size_t pendingSize() const { return m_pending.size() - m_pendingOffset; }

    int m_openCount = 0;     // the program's open descriptors of the device
    bool m_opened = false;   // the program has opened the port at least once
    Clock::time_point m_startAt{};   // when the stream may start
    bool m_startKnown = false;
    bool m_streamStarted = false;
    bool m_sourceDone = false;
    bool m_streamDone = false;
    int m_drainZeros = 0;
    Clock::time_point m_nextDrainCheck{};
    int64_t m_streamed = 0; // stream bytes handed to the pending buffer

    int64_t m_sent = 0;
    int64_t m_received = 0;
    Clock::time_point m_streamBegin{}, m_streamEnd{};
    Clock::time_point m_firstActivity{}, m_lastActivity{};
    bool m_anyActivity = false;
};

bool Device::setUp(std::unique_ptr<Source> source)
{
    m_source = std::move(source);

    if ((m_signals = takeSignals()) < 0) {
        failure("cannot take the signals: %s", std::strerror(errno));
        return false;
    }

    if (!m_options.recordFile.isEmpty()) {
        const QByteArray path = QFile::encodeName(m_options.recordFile);
        m_record = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (m_record < 0) {
            failure("cannot open %s for recording: %s", path.constData(), std::strerror(errno));
            return false;
        }
    }

    return createTerminal() && createLink();
}

bool Device::createTerminal()
{
    // Raw mode on the terminal side, which stays open (see Platform::PseudoTerminal): the
    // bytes pass unchanged in both directions even before the program sets the line up.
    try {
        m_terminal = std::make_unique<Platform::PseudoTerminal>();
    } catch (const Platform::Error &e) {
        failure("cannot create a pseudo-terminal: %s", e.what());
        return false;
    }
    m_master = m_terminal->master();
    m_slave = m_terminal->slave();
    m_slavePath = QFile::encodeName(m_terminal->slavePath()).toStdString();
    const char *name = m_slavePath.c_str();

    termios tio;
    if (tcgetattr(m_slave, &tio) != 0 || cfsetspeed(&tio, B9600) != 0
        || tcsetattr(m_slave, TCSANOW, &tio) != 0) {
        failure("cannot set %s to 9600 baud: %s", name, std::strerror(errno));
        return false;
    }

    // Opens and closes of the device from now on are the program's.
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0 || inotify_add_watch(m_inotify, name, IN_OPEN | IN_CLOSE) < 0) {
        failure("cannot watch %s: %s", name, std::strerror(errno));
        return false;
    }
    return true;
}

bool Device::createLink()
{
    return linkPort(m_options.port, m_slavePath, m_linkPath);
}

void Device::cleanUp()
{
    unlinkPort(m_linkPath, m_slavePath);
    for (int *fd : {&m_inotify, &m_signals, &m_record}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_terminal.reset();
    m_master = m_slave = -1;
}

bool Device::streamRunning(Clock::time_point now) const
{
    return m_source && !m_sourceDone && m_startKnown && now >= m_startAt;
}

int Device::run()
{
    std::printf("slave: %s\nlink: %s\n", m_slavePath.c_str(), m_linkPath.c_str());
    if (m_options.echo || m_options.streams() || !m_options.recordFile.isEmpty()) {
        std::string mode;
        if (m_options.echo)
            mode += " echo";
        if (!m_options.streamFile.isEmpty())
            mode += " stream";
        if (m_options.generateMegabytes >= 0)
            mode += " generate-cp932";
        if (!m_options.recordFile.isEmpty())
            mode += " record";
        std::printf("mode:%s\n", mode.c_str());
    }
    if (m_source && m_source->total() >= 0)
        std::printf("stream bytes: %lld\n", static_cast<long long>(m_source->total()));
    std::printf("ready\n");
    std::fflush(stdout);

    const auto began = Clock::now();
    if (m_source && !m_options.waitOpen) {
        m_startAt = began + std::chrono::milliseconds(m_options.delayMs);
        m_startKnown = true;
    }

    for (;;) {
        const auto now = Clock::now();
        refill(now);

        // A finished stream is done once the program has read every byte of it.
        if (m_sourceDone && !m_streamDone && pendingSize() == 0 && now >= m_nextDrainCheck) {
            int waiting = 0;
            if (::ioctl(m_slave, FIONREAD, &waiting) != 0)
                waiting = 0;
            m_drainZeros = waiting == 0 ? m_drainZeros + 1 : 0;
            m_nextDrainCheck = now + std::chrono::milliseconds(DrainCheckMs);
            if (m_drainZeros >= 2) {
                m_streamDone = true;
                m_streamEnd = now;
                info("stream done: %lld bytes sent", static_cast<long long>(m_streamed));
                if (m_options.quitAfterStream)
                    return 0;
            }
        }

        pollfd fds[3] = {{m_master, 0, 0}, {m_signals, POLLIN, 0}, {m_inotify, POLLIN, 0}};
        if (pendingSize() < PendingLimit)
            fds[0].events |= POLLIN;
        if (pendingSize() > 0)
            fds[0].events |= POLLOUT;

        const int ready = ::poll(fds, 3, pollTimeout(now));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            failure("poll: %s", std::strerror(errno));
            return 1;
        }
        if ((fds[1].revents & POLLIN) && handleSignal())
            return 0;
        if ((fds[2].revents & POLLIN) && !handleInotify())
            return 1;
        if ((fds[0].revents & POLLIN) && !readMaster())
            return 1;
        if ((fds[0].revents & POLLOUT) && !writeMaster())
            return 1;
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) {
            failure("the pseudo-terminal hung up");
            return 1;
        }
    }
}

int Device::pollTimeout(Clock::time_point now) const
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    auto until = [&](Clock::time_point at) {
        return at <= now ? 0 : int(duration_cast<milliseconds>(at - now).count()) + 1;
    };
    int timeout = -1;
    auto consider = [&](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };

    if (m_source && !m_sourceDone && m_startKnown && !m_streamStarted)
        consider(until(m_startAt));
    if (m_streamStarted && !m_sourceDone && m_options.rate > 0 && pendingSize() == 0) {
        // Wake when the pace allows the next piece (about 100 times a second).
        const double at = double(m_streamed) / double(m_options.rate);
        consider(until(m_streamBegin + duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(at))));
    }
    if (m_sourceDone && !m_streamDone && pendingSize() == 0)
        consider(until(m_nextDrainCheck));
    return timeout;
}

void Device::refill(Clock::time_point now)
{
    if (!streamRunning(now) || pendingSize() >= ChunkSize)
        return;
    if (!m_streamStarted) {
        m_streamStarted = true;
        m_streamBegin = now;
        info("stream started");
    }
    size_t room = ChunkSize - pendingSize();
    if (m_options.rate > 0) {
        // Hand out one piece whenever the stream is not ahead of its pace, so the line
        // carries `rate` bytes a second on average without a burst.
        const double elapsed = std::chrono::duration<double>(now - m_streamBegin).count();
        const int64_t piece = std::max<int64_t>(1, m_options.rate / 100);
        const int64_t allowed = int64_t(elapsed * double(m_options.rate)) - m_streamed + piece;
        if (allowed < piece)
            return;
        room = size_t(std::min<int64_t>(allowed, int64_t(room)));
    }
    if (m_pendingOffset > 0) {
        m_pending.erase(0, m_pendingOffset);
        m_pendingOffset = 0;
    }
    const size_t old = m_pending.size();
    m_pending.resize(old + room);
    const ssize_t n = m_source->read(m_pending.data() + old, room);
    m_pending.resize(old + size_t(std::max<ssize_t>(n, 0)));
    if (n < 0)
        failure("cannot read the stream: %s; ending it", std::strerror(errno));
    if (n > 0)
        m_streamed += n;
    if (n <= 0) {
        if (m_options.sub) {
            m_pending.push_back('\x1A');
            ++m_streamed;
        }
        m_sourceDone = true;
        m_nextDrainCheck = now;
    }
}

bool Device::readMaster()
{
    char buffer[ReadSize];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                return true;
            failure("reading the pseudo-terminal: %s", std::strerror(errno));
            return false;
        }
        if (n == 0)
            return true;
        const auto now = noteActivity();
        m_received += n;
        if (!m_opened) {
            // Data from the program means it has the port open, whatever inotify said.
            m_opened = true;
            if (m_source && m_options.waitOpen && !m_startKnown) {
                m_startAt = now + std::chrono::milliseconds(m_options.delayMs);
                m_startKnown = true;
            }
        }
        if (m_record >= 0 && !writeAll(m_record, buffer, size_t(n))) {
            failure("cannot write the record file: %s", std::strerror(errno));
            return false;
        }
        if (m_options.echo) {
            m_pending.append(buffer, size_t(n));
            if (pendingSize() >= PendingLimit)
                return true;
        }
        if (size_t(n) < sizeof buffer)
            return true;
    }
}

Clock::time_point Device::noteActivity()
{
    const auto now = Clock::now();
    if (!m_anyActivity) {
        m_anyActivity = true;
        m_firstActivity = now;
    }
    m_lastActivity = now;
    return now;
}

bool Device::writeMaster()
{
    while (pendingSize() > 0) {
        const ssize_t n = ::write(m_master, m_pending.data() + m_pendingOffset, pendingSize());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                break;
            failure("writing the pseudo-terminal: %s", std::strerror(errno));
            return false;
        }
        noteActivity();
        m_sent += n;
        m_pendingOffset += size_t(n);
    }
    if (pendingSize() == 0) {
        m_pending.clear();
        m_pendingOffset = 0;
    }
    return true;
}

bool Device::handleSignal()
{
    return handleStop(m_signals);
}

bool Device::handleInotify()
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_OPEN) {
                if (m_openCount++ == 0)
                    info("port opened");
                if (!m_opened) {
                    m_opened = true;
                    if (m_source && m_options.waitOpen && !m_startKnown) {
                        m_startAt = Clock::now() + std::chrono::milliseconds(m_options.delayMs);
                        m_startKnown = true;
                    }
                }
            }
            if ((event->mask & IN_CLOSE) && m_openCount > 0 && --m_openCount == 0)
                info("port closed");
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void Device::printStats() const
{
    using Seconds = std::chrono::duration<double>;
    std::fprintf(stderr, "%s: sent %lld bytes, received %lld bytes\n", ToolName,
                 static_cast<long long>(m_sent), static_cast<long long>(m_received));
    if (m_streamStarted) {
        const auto end = m_streamDone ? m_streamEnd : Clock::now();
        const double seconds = Seconds(end - m_streamBegin).count();
        std::fprintf(stderr, "%s: stream %lld bytes in %.3f s, %.3f MB/s%s\n", ToolName,
                     static_cast<long long>(m_streamed), seconds,
                     seconds > 0 ? double(m_streamed) / seconds / 1e6 : 0.0,
                     m_streamDone ? "" : " (not finished)");
    } else if (m_anyActivity) {
        const double seconds = Seconds(m_lastActivity - m_firstActivity).count();
        const int64_t bytes = std::max(m_sent, m_received);
        std::fprintf(stderr, "%s: first to last byte %.3f s, %.3f MB/s\n", ToolName, seconds,
                     seconds > 0 ? double(bytes) / seconds / 1e6 : 0.0);
    }
}

// ---------------------------------------------------------------------------------------------

// Two pseudo-terminals joined like a null-modem cable: what the program on one port sends
// arrives on the other, both ways, optionally paced to `rate` bytes a second in each
// direction. Each side keeps its terminal descriptor open (see the file's head), so either
// program can close and reopen its port while the other runs.
class NullModem
{
public:
    explicit NullModem(const Options &options) : m_options(options) {}
    ~NullModem() { cleanUp(); }

    bool setUp();
    int run();
    void printStats() const;

private:
    struct Side
    {
        std::unique_ptr<Platform::PseudoTerminal> terminal;
        int master = -1;
        std::string slavePath;
        std::string linkPath;
        // Bytes read from this side, waiting to be written to the other.
        std::string pending;
        size_t offset = 0;
        int64_t relayed = 0;   // bytes written to the other side
        double tokens = 0;     // the pace's allowance for this direction
        size_t waiting() const { return pending.size() - offset; }
    };

    void cleanUp();
    bool readSide(int from, Clock::time_point now);
    bool writeSide(int from);
    void refillTokens(Clock::time_point now);
    size_t readLimit() const;
    size_t allowance(const Side &side) const;
    size_t needed(const Side &side) const;

    const Options &m_options;
    Side m_sides[2];
    int m_signals = -1;
    Clock::time_point m_lastRefill{};
    Clock::time_point m_first{}, m_last{};
    bool m_any = false;
};

bool NullModem::setUp()
{
    if ((m_signals = takeSignals()) < 0) {
        failure("cannot take the signals: %s", std::strerror(errno));
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        Side &side = m_sides[i];
        try {
            side.terminal = std::make_unique<Platform::PseudoTerminal>();
        } catch (const Platform::Error &e) {
            failure("cannot create a pseudo-terminal: %s", e.what());
            return false;
        }
        side.master = side.terminal->master();
        side.slavePath = QFile::encodeName(side.terminal->slavePath()).toStdString();
        if (!linkPort(m_options.nullModem[i], side.slavePath, side.linkPath))
            return false;
    }
    return true;
}

void NullModem::cleanUp()
{
    for (Side &side : m_sides) {
        unlinkPort(side.linkPath, side.slavePath);
        side.terminal.reset();
        side.master = -1;
    }
    if (m_signals >= 0)
        ::close(m_signals);
    m_signals = -1;
}

// How much is taken from a side before it is passed on. Unpaced, a large piece; paced, only
// what the pace lets through next, so the rest stays in the sender's transmit buffer as it
// would on a slow line.
size_t NullModem::readLimit() const
{
    return m_options.rate > 0 ? size_t(std::max<int64_t>(1, m_options.rate / 100)) : ReadSize;
}

size_t NullModem::allowance(const Side &side) const
{
    if (m_options.rate <= 0)
        return side.waiting();
    // Paced, whole pieces go (a hundredth of a second's worth, or what is left), so the
    // receiver wakes about a hundred times a second, not for every byte.
    return side.tokens >= double(needed(side)) ? std::min(side.waiting(), size_t(side.tokens)) : 0;
}

size_t NullModem::needed(const Side &side) const
{
    return std::max<size_t>(1, std::min(side.waiting(), readLimit()));
}

void NullModem::refillTokens(Clock::time_point now)
{
    if (m_options.rate <= 0)
        return;
    const double elapsed = std::chrono::duration<double>(now - m_lastRefill).count();
    m_lastRefill = now;
    // At most a hundredth of a second's worth piles up, so a pause is not followed by a burst.
    const double cap = double(std::max<int64_t>(1, m_options.rate / 100));
    for (Side &side : m_sides)
        side.tokens = std::min(cap, side.tokens + elapsed * double(m_options.rate));
}

bool NullModem::readSide(int from, Clock::time_point now)
{
    Side &side = m_sides[from];
    const size_t limit = readLimit();
    while (side.waiting() < limit) {
        if (side.offset > 0 && side.offset == side.pending.size()) {
            side.pending.clear();
            side.offset = 0;
        }
        char buffer[ReadSize];
        const size_t want = std::min(sizeof buffer, limit - side.waiting());
        const ssize_t n = ::read(side.master, buffer, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EIO) // EIO: nobody has the port open
                return true;
            failure("reading the pseudo-terminal of COM%d: %s", m_options.nullModem[from],
                    std::strerror(errno));
            return false;
        }
        if (n == 0)
            return true;
        if (!m_any) {
            m_any = true;
            m_first = now;
        }
        m_last = now;
        side.pending.append(buffer, size_t(n));
    }
    return true;
}

bool NullModem::writeSide(int from)
{
    Side &side = m_sides[from];
    Side &other = m_sides[1 - from];
    for (size_t room = allowance(side); room > 0; room = allowance(side)) {
        const ssize_t n = ::write(other.master, side.pending.data() + side.offset, room);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                break;
            failure("writing the pseudo-terminal of COM%d: %s", m_options.nullModem[1 - from],
                    std::strerror(errno));
            return false;
        }
        side.offset += size_t(n);
        side.relayed += n;
        side.tokens -= double(n);
        m_last = Clock::now();
    }
    if (side.waiting() == 0) {
        side.pending.clear();
        side.offset = 0;
    }
    return true;
}

int NullModem::run()
{
    for (int i = 0; i < 2; ++i)
        std::printf("slave COM%d: %s\nlink COM%d: %s\n", m_options.nullModem[i],
                    m_sides[i].slavePath.c_str(), m_options.nullModem[i],
                    m_sides[i].linkPath.c_str());
    std::printf("mode: null-modem\nready\n");
    std::fflush(stdout);

    m_lastRefill = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        refillTokens(now);
        int timeout = -1;
        pollfd fds[3] = {{m_sides[0].master, 0, 0}, {m_sides[1].master, 0, 0},
                         {m_signals, POLLIN, 0}};
        for (int i = 0; i < 2; ++i) {
            const Side &side = m_sides[i];
            if (side.waiting() < readLimit())
                fds[i].events |= POLLIN;
            if (allowance(side) > 0)
                fds[1 - i].events |= POLLOUT;
            else if (side.waiting() > 0) { // paced: wake when the next piece is allowed
                const int ms = int(1000.0 * (double(needed(side)) - side.tokens)
                                   / double(m_options.rate)) + 1;
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
        }
        const int ready = ::poll(fds, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            failure("poll: %s", std::strerror(errno));
            return 1;
        }
        if ((fds[2].revents & POLLIN) && handleStop(m_signals))
            return 0;
        const auto after = Clock::now();
        for (int i = 0; i < 2; ++i)
            if ((fds[i].revents & POLLIN) && !readSide(i, after))
                return 1;
        refillTokens(after);
        for (int i = 0; i < 2; ++i)
            if ((fds[1 - i].revents & POLLOUT) && !writeSide(i))
                return 1;
    }
}

void NullModem::printStats() const
{
    const double seconds = m_any ? std::chrono::duration<double>(m_last - m_first).count() : 0;
    for (int i = 0; i < 2; ++i)
        std::fprintf(stderr, "%s: COM%d to COM%d: %lld bytes\n", ToolName, m_options.nullModem[i],
                     m_options.nullModem[1 - i], static_cast<long long>(m_sides[i].relayed));
    if (m_any)
        std::fprintf(stderr, "%s: first to last byte %.3f s\n", ToolName, seconds);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options options;
    bool helpShown = false;
    if (const int code = parseOptions(app.arguments(), options, helpShown); code != 0 || helpShown)
        return code;
    g_verbose = !options.quiet;

    if (options.isNullModem()) {
        NullModem modem(options);
        const int code = modem.setUp() ? modem.run() : 1;
        if (options.stats)
            modem.printStats();
        return code;
    }

    std::unique_ptr<Source> source;
    if (options.generateMegabytes >= 0) {
        const int64_t lines = int64_t(std::ceil(options.generateMegabytes * 1e6
                                                / double(Cp932Generator::LineBytes)));
        auto generator = std::make_unique<Cp932Generator>(lines, options.repeat);
        if (!options.saveFile.isEmpty()) {
            if (options.repeat == 0) {
                failure("--save cannot write an endless stream (--repeat 0)");
                return 2;
            }
            const QByteArray path = QFile::encodeName(options.saveFile);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const bool ok = fd >= 0 && generator->save(fd);
            const int error = errno;
            if (fd >= 0 && ::close(fd) != 0 && ok) {
                failure("cannot write %s: %s", path.constData(), std::strerror(errno));
                return 1;
            }
            if (!ok) {
                failure("cannot write %s: %s", path.constData(), std::strerror(error));
                return 1;
            }
            return 0;
        }
        source = std::move(generator);
    } else if (!options.streamFile.isEmpty()) {
        const QByteArray path = QFile::encodeName(options.streamFile);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            failure("cannot open %s: %s", path.constData(), std::strerror(errno));
            if (fd >= 0)
                ::close(fd);
            return 1;
        }
        const int64_t size = S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
        source = std::make_unique<FileSource>(fd, size, options.repeat);
    }

    Device device(options);
    int code = 1;
    if (device.setUp(std::move(source)))
        code = device.run();
    if (options.stats)
        device.printStats();
    return code;
}
