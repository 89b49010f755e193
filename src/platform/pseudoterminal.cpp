#include "platform/pseudoterminal.h"

#ifdef Q_OS_UNIX

#include "platform/textfile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

[[noreturn]] void fail(const QString &what, int code)
{
    throw Error(errPortOpen, u"%1（%2）。"_s.arg(what, systemErrorText(code)));
}

} // namespace

PseudoTerminal::PseudoTerminal()
{
    const QString cannotCreate = u"疑似端末を作成できません"_s;
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        fail(cannotCreate, errno);
    if (::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK) != 0
        || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        const int code = errno;
        closeMaster();
        closeSlave();
        fail(cannotCreate, code);
    }
#ifdef Q_OS_LINUX
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
#else
    const char *name = ::ptsname(m_master);
    if (!name) {
#endif
        const int code = errno;
        closeMaster();
        closeSlave();
        fail(cannotCreate, code);
    }
    m_slavePath = QString::fromLocal8Bit(name);

    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0) {
        const int code = errno;
        closeMaster();
        closeSlave();
        fail(u"疑似端末 %1 を開けません"_s.arg(shortened(m_slavePath)), code);
    }
    termios tio;
    if (::tcgetattr(m_slave, &tio) != 0) {
        const int code = errno;
        closeMaster();
        closeSlave();
        fail(u"疑似端末 %1 を設定できません"_s.arg(shortened(m_slavePath)), code);
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(m_slave, TCSANOW, &tio) != 0) {
        const int code = errno;
        closeMaster();
        closeSlave();
        fail(u"疑似端末 %1 を設定できません"_s.arg(shortened(m_slavePath)), code);
    }
}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
    closeSlave();
}

void PseudoTerminal::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void PseudoTerminal::closeSlave()
{
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

} // namespace Platform

#endif // Q_OS_UNIX
