#pragma once
// A pseudo-terminal pair that plays the serial device in tests: the program opens the slave
// side as its port, the test talks through the master side.
//
// The pair is a Platform::PseudoTerminal: the slave is in raw mode and kept open by the
// fixture as well, so the line's settings can be read back (baudRate, stopBits, flowControl) and
// the master stays readable after the program closes its port. The waits process Qt events,
// so the program's port keeps reading and writing while the test waits for the device.

#include "platform/pseudoterminal.h"

#include <QByteArray>
#include <QString>
#include <memory>

class PtyDevice
{
public:
    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice &) = delete;
    PtyDevice &operator=(const PtyDevice &) = delete;

    bool isOpen() const { return master() >= 0; }
    QString errorString() const { return m_error; }
    QString slavePath() const { return m_pty ? m_pty->slavePath() : QString(); }

    // Links the slave as <application folder>/ports/COM<n>, replacing an older link.
    bool linkAs(int n) const { return linkPort(n, slavePath()); }
    // Points <application folder>/ports/COM<n> at any path (one that does not exist, say).
    static bool linkPort(int n, const QString &target);

    // Writes all of `bytes` to the line, waiting (and processing events) while it is full.
    bool write(const QByteArray &bytes);
    // Everything that arrives within `ms` milliseconds.
    QByteArray readFor(int ms);
    // What arrives until `n` bytes are in or `timeoutMs` has passed.
    QByteArray readUntil(qsizetype n, int timeoutMs = 5000);

    // The slave's current line settings: baud rate (standard rates only), stop bits and flow
    // control as the handshake codes count it (0 none, 1 XON/XOFF in both directions,
    // 2 RTS/CTS, 3 both). A pseudo-terminal always keeps 8 data bits and no parity whatever it
    // is given, so those cannot be read back.
    int baudRate() const;
    int stopBits() const;
    int flowControl() const;

    // Holds the program's output back in its own transmit buffer (as a stopped line does), or
    // lets it go again: the slave's output is suspended or resumed (tcflow).
    bool holdOutput(bool hold);

    // The far end goes away: the slave is hung up as when a USB adapter is pulled.
    void closeMaster();

private:
    QByteArray readSome(int waitMs);
    bool slaveTermios(struct termios *tio) const;
    int master() const { return m_pty ? m_pty->master() : -1; }

    std::unique_ptr<Platform::PseudoTerminal> m_pty;
    QString m_error;
};
