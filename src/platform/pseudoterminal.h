#pragma once
// A pseudo-terminal pair that plays a serial device: the program opens the terminal side
// (slavePath) as its port, and the holder of this object is the device on the master side.
// Used by the test fixture, the benchmarks and the virtual device tool. POSIX systems only.
//
//   PseudoTerminal()   opens a new pair. The master side is opened read-write, non-blocking,
//                      close-on-exec and never as a controlling terminal. The terminal side is
//                      opened the same way and kept open until closeSlave(), so the master
//                      never sees a hang-up while the program has its port closed, and the
//                      line's settings can be read back through slave(). The terminal side
//                      is put in raw mode (no echo, no line editing, no CR/LF translation,
//                      8 bits, receiver on, modem lines ignored), so bytes pass unchanged both
//                      ways even before the program sets the line up.
//   master()/slave()   the descriptors; -1 once closed. They belong to this object.
//   slavePath()        the terminal side's device path, e.g. "/dev/pts/3".
//   closeMaster()      closes the master side: the program's port sees the far end hang up,
//                      as when a USB adapter is pulled.
//   closeSlave()       closes this object's descriptor of the terminal side; the master then
//                      hangs up whenever the program has its port closed. Measurements use
//                      it: a second open descriptor slows the program's reads down.
//   The destructor closes both sides.
//
// A failure throws Platform::Error errPortOpen with a Japanese description that names the step
// and the system's reason, e.g. "疑似端末を作成できません（開いているﾌｧｲﾙが多すぎます）。".

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include "platform/platformerror.h"

#include <QString>

namespace Platform {

class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    int master() const { return m_master; }
    int slave() const { return m_slave; }
    const QString &slavePath() const { return m_slavePath; }

    void closeMaster();
    void closeSlave();

private:

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

} // namespace Platform

#endif // Q_OS_UNIX
