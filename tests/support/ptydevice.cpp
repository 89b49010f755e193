/*
 * Plays the serial device on a pseudo-terminal pair. Bytes go in and out through the master, and
 * each wait processes Qt events so the program's port on the slave keeps moving. The line settings
 * are read back from the slave with tcgetattr. If making the pair throws, the error text is kept
 * and master() is -1 from then on: writes fail, reads return nothing and the setting queries
 * return -1.
 */
#include "ptydevice.h"

#include "platform/appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

struct Speed
{
    speed_t code;
    int baud;
};

// Maps termios speed codes to rates for baudRate(); a code not in this table gives 0 there.
constexpr Speed speeds[] = {
    {B50, 50}, {B75, 75}, {B110, 110}, {B134, 134}, {B150, 150}, {B200, 200}, {B300, 300},
    {B600, 600}, {B1200, 1200}, {B1800, 1800}, {B2400, 2400}, {B4800, 4800}, {B9600, 9600},
    {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
    {B460800, 460800}, {B500000, 500000}, {B576000, 576000}, {B921600, 921600},
    {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000},
    {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

} // namespace

PtyDevice::PtyDevice()
{
    try {
        // The failure is caught so the fixture can still be built; isOpen() and errorString()
        // report it instead.
        m_pty = std::make_unique<Platform::PseudoTerminal>();
    } catch (const Platform::Error &e) {
        m_error = e.description();
    }
}

PtyDevice::~PtyDevice() = default;

bool PtyDevice::linkPort(int n, const QString &target)
{
    // With an application folder of "/x" and n 3, the link is "/x/ports/COM3"; mkpath(".") makes
    // the ports folder when it is not there yet.
    const QDir ports(QDir(App::folder()).filePath(u"ports"_s));
    if (!ports.mkpath(u"."_s))
        return false;
    const QString link = ports.filePath(u"COM%1"_s.arg(n));
    // QFile::link returns false when the name already exists, so whatever is there is removed
    // first.
    QFile::remove(link);
    return QFile::link(target, link);
}

bool PtyDevice::write(const QByteArray &bytes)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype done = 0;
    // Stops when every byte is in, the master is gone or ten seconds have passed; the result says
    // whether all of `bytes` went.
    while (done < bytes.size() && master() >= 0 && timer.elapsed() < 10000) {
        const ssize_t n = ::write(master(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // Only EAGAIN and EINTR count as a full line or an interrupted call; any other error ends
        // the write at once.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The line is full: let the program read, then try again.
        QCoreApplication::processEvents();
        pollfd pfd = {master(), POLLOUT, 0};
        ::poll(&pfd, 1, 5);
    }
    return done == bytes.size();
}

QByteArray PtyDevice::readSome(int waitMs)
{
    QByteArray got;
    if (master() < 0)
        return got;
    pollfd pfd = {master(), POLLIN, 0};
    // A timeout, a poll error or readiness without POLLIN (a hang-up alone, say) all give an empty
    // result.
    if (::poll(&pfd, 1, waitMs) <= 0 || !(pfd.revents & POLLIN))
        return got;
    char buffer[4096];
    // Keeps reading until read returns zero or an error, so one call takes everything already
    // queued.
    for (;;) {
        const ssize_t n = ::read(master(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, n);
    }
    return got;
}

QByteArray PtyDevice::readFor(int ms)
{
    // An `n` of -1 never meets the size condition, so only the timeout ends the loop.
    return readUntil(-1, ms);
}

QByteArray PtyDevice::readUntil(qsizetype n, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // Each pass takes whatever is queued, so the result can pass `n`: asked for 4 bytes while 6
    // arrive together, it returns all 6.
    while ((n < 0 || got.size() < n) && timer.elapsed() < timeoutMs) {
        // The program's port writes out from the event loop.
        QCoreApplication::processEvents();
        got += readSome(5);
    }
    return got;
}

bool PtyDevice::slaveTermios(termios *tio) const
{
    return m_pty && m_pty->slave() >= 0 && ::tcgetattr(m_pty->slave(), tio) == 0;
}

int PtyDevice::baudRate() const
{
    termios tio;
    if (!slaveTermios(&tio))
        return -1;
    for (const Speed &s : speeds) {
        // Only the output speed is compared; the input speed is not looked at.
        if (s.code == ::cfgetospeed(&tio))
            return s.baud;
    }
    // 0 means a rate the slave has but the table lacks, apart from -1 when the settings cannot be
    // read at all.
    return 0;
}

int PtyDevice::stopBits() const
{
    termios tio;
    if (!slaveTermios(&tio))
        return -1;
    return (tio.c_cflag & CSTOPB) ? 2 : 1;
}

int PtyDevice::flowControl() const
{
    termios tio;
    if (!slaveTermios(&tio))
        return -1;
    // XON/XOFF counts only with both IXON and IXOFF set; IXON with CRTSCTS, for example, gives 2.
    const bool software = (tio.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF);
    const bool hardware = (tio.c_cflag & CRTSCTS) != 0;
    return (software ? 1 : 0) | (hardware ? 2 : 0);
}

bool PtyDevice::holdOutput(bool hold)
{
    const int slave = m_pty ? m_pty->slave() : -1;
    // TCOOFF suspends the slave's output, so the program's writes stay queued until TCOON lets
    // them go.
    return slave >= 0 && ::tcflow(slave, hold ? TCOOFF : TCOON) == 0;
}

void PtyDevice::closeMaster()
{
    if (m_pty)
        m_pty->closeMaster();
}
