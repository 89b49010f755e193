// The pseudo-terminal the fixtures and tools play a serial device on: a raw line both ways,
// a master that never blocks, the far end's hang-up, and failures that say where they failed
// and leave no descriptor behind.
#include "platform/pseudoterminal.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_UNIX
// Everything readable from `fd` within `ms` milliseconds of the last byte.
QByteArray drain(int fd, int ms = 200)
{
    QByteArray got;
    char buffer[256];
    pollfd pfd = {fd, POLLIN, 0};
    while (::poll(&pfd, 1, ms) > 0 && (pfd.revents & POLLIN)) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, n);
    }
    return got;
}

// The lowest descriptor number the next open would get.
int nextDescriptor()
{
    const int fd = ::dup(0);
    ::close(fd);
    return fd;
}
#endif

} // namespace

class tst_PseudoTerminal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bytesPassUnchangedBothWays();
    void masterNeverBlocks();
    void closeMasterHangsUpTheLine();
    void failureNamesTheStepAndLeavesNothingOpen_data();
    void failureNamesTheStepAndLeavesNothingOpen();
};

void tst_PseudoTerminal::bytesPassUnchangedBothWays()
{
#ifdef Q_OS_UNIX
    Platform::PseudoTerminal pty;
    QVERIFY(pty.master() >= 0);
    QVERIFY(pty.slave() >= 0);
    QVERIFY(QFileInfo(pty.slavePath()).exists());

    // A second opener, as the program's port is: it gets the raw line too.
    const int port = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(port >= 0);
    // Line ends, the interrupt and suspend characters, XON/XOFF, SUB, and bytes above 0x7F.
    const QByteArray bytes("a\r\nb\n\x03\x1a\x11\x13\x7f\x82\xa0\xff", 14);
    QCOMPARE(::write(pty.master(), bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QCOMPARE(drain(port), bytes);
    QCOMPARE(::write(port, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QCOMPARE(drain(pty.master()), bytes);
    ::close(port);
#else
    QSKIP("pseudo-terminals are POSIX");
#endif
}

void tst_PseudoTerminal::masterNeverBlocks()
{
#ifdef Q_OS_UNIX
    Platform::PseudoTerminal pty;
    char byte;
    QCOMPARE(::read(pty.master(), &byte, 1), ssize_t(-1));
    QCOMPARE(errno, EAGAIN);
    QVERIFY(::fcntl(pty.master(), F_GETFD) & FD_CLOEXEC);
    QVERIFY(::fcntl(pty.slave(), F_GETFD) & FD_CLOEXEC);
#else
    QSKIP("pseudo-terminals are POSIX");
#endif
}

void tst_PseudoTerminal::closeMasterHangsUpTheLine()
{
#ifdef Q_OS_UNIX
    Platform::PseudoTerminal pty;
    const int port = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(port >= 0);
    pty.closeMaster();
    QCOMPARE(pty.master(), -1);
    pollfd pfd = {port, POLLIN, 0};
    QCOMPARE(::poll(&pfd, 1, 1000), 1);
    QVERIFY(pfd.revents & POLLHUP);
    ::close(port);
#else
    QSKIP("pseudo-terminals are POSIX");
#endif
}

void tst_PseudoTerminal::failureNamesTheStepAndLeavesNothingOpen_data()
{
    QTest::addColumn<int>("allowed");   // descriptors the pair may open before the limit
    QTest::addColumn<QString>("description");
    QTest::newRow("no master") << 0 << u"疑似端末を作成できません（開いているﾌｧｲﾙが多すぎます）。"_s;
    QTest::newRow("no terminal side") << 1 << u"疑似端末 %1 を開けません（開いているﾌｧｲﾙが多すぎます）。"_s;
}

void tst_PseudoTerminal::failureNamesTheStepAndLeavesNothingOpen()
{
#ifdef Q_OS_UNIX
    QFETCH(int, allowed);
    QFETCH(QString, description);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers check an object's type through a pipe, which the limit would refuse.
    QSKIP("needs descriptors the sanitizers take for themselves");
#endif
    const int first = nextDescriptor();
    rlimit old {};
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &old) == 0);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(first + allowed);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
    int number = 0;
    QString got;
    try {
        Platform::PseudoTerminal pty;
    } catch (const Platform::Error &e) {
        number = e.number();
        got = e.description();
    }
    ::setrlimit(RLIMIT_NOFILE, &old);
    QCOMPARE(number, int(Platform::errPortOpen));
    // The terminal side is named by its path, whatever number the system gave it.
    const QStringList parts = description.split(u"%1"_s);
    const QRegularExpression expected(QRegularExpression::anchoredPattern(
        parts.size() == 1 ? QRegularExpression::escape(description)
                          : QRegularExpression::escape(parts[0]) + u"/\\S+"_s + QRegularExpression::escape(parts[1])));
    QVERIFY2(expected.match(got).hasMatch(), qPrintable(got));
    QCOMPARE(nextDescriptor(), first);
#else
    QSKIP("pseudo-terminals are POSIX");
#endif
}

QTEST_GUILESS_MAIN(tst_PseudoTerminal)
#include "tst_pseudoterminal.moc"
