#pragma once
// The serial-port control over QSerialPort, polled by the program.
//
//   CommPort             port number n: opens the device linked as <app folder>/ports/COM<n>
//                        when that link exists, else /dev/ttyS<n-1> (COM<n> on Windows).
//                        Only while closed.
//   InBufferSize         receive buffer size the program asks for (it sets 3000). The port is
//                        read into memory as fast as the device delivers, whatever this says:
//                        nothing received is ever dropped.
//   Settings             "baud,parity,data,stop", e.g. "9600,N,8,1": parity N, E, O (M, S),
//                        data bits 5 to 8, stop bits 1, 1.5 or 2 (1.5 goes out as 2 on POSIX
//                        systems, which have no 1.5). A wrong field count or a value the port
//                        cannot take throws errInvalidValue with a Japanese description. Checked
//                        when set; on an open port it takes effect at once.
//   settingsNotTaken()   the line settings the open device did not take. Some devices keep a
//                        framing of their own whatever they are given (a pseudo-terminal is
//                        always 8 data bits without parity, many USB adapters have no 7-bit or
//                        5-bit frames or no mark parity), and the driver says nothing: the open
//                        and a change of Settings succeed with the device's own framing. So
//                        the line is read back from the driver after the open, after a reopen
//                        and after every change of Settings or Handshaking on the open port, and
//                        each of data bits, parity and stop bits that differs from what Settings
//                        asked for is listed, in that order, with both values as Settings writes
//                        them ("7" and "8", "E" and "N", "2" and "1"). 1.5 stop bits, which go out
//                        as 2 on POSIX systems, count as taken when the line has 2. The speed is
//                        not compared: a speed the device refuses fails the open or the change.
//                        Empty while everything was taken, while the port is closed, and where
//                        the system cannot say (Windows); after a loss it keeps what the open
//                        device had, until the port is closed or reopened.
//   Handshaking          0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both; other values throw
//                        errInvalidValue. Qt has no mode for both at once: 3 is Qt's RTS/CTS
//                        plus IXON and IXOFF set through the port's handle (POSIX), put back
//                        after the open and after every change Qt makes to the line. On
//                        Windows 3 runs as RTS/CTS.
//   PortOpen             true opens the device for exclusive use; false closes it. An open
//                        port throws errPortAlreadyOpen. A device that cannot be opened throws
//                        errPortOpen with a Japanese description naming it and the reason,
//                        taken from the system's error number: missing, busy (EBUSY, or the
//                        lock file held: "他のプログラムが使用中です"), forbidden (EACCES,
//                        EPERM: the description names the current user and the command that
//                        adds them to the dialout group, "sudo adduser <user> dialout", and
//                        says to log in again), or
//                        "を開けません（reason）" (a folder, a file or other non-terminal, a
//                        link loop, a device without hardware). Folders, files, FIFOs and
//                        sockets are refused from stat alone, without being opened; after a
//                        failed open the device is opened once more (non-blocking, not as
//                        the controlling terminal) and closed at once to learn the number,
//                        since Qt keeps only its own classification.
//   InBufferCount        bytes received and not yet taken by Input (text put back included);
//                        setting 0 discards them, a lead byte Input kept for its trail byte,
//                        text put back and what the driver holds unread (tcflush TCIFLUSH).
//   Input                takes the waiting bytes (at most InputChunk a call, so a receive step
//                        stays short) and returns them decoded from CP932; a double-byte
//                        character split between two reads is kept whole.
//   PushBack(text)       puts text taken by Input back in front of everything waiting: the next
//                        Input returns it first (alone), and it counts in InBufferCount with
//                        its CP932 length. For a command that took more than it used, so the
//                        rest reaches the receive step like any other received text.
//   Output               encodes text to CP932 and hands it to the transmit buffer.
//   OutBufferCount       bytes that have not left the driver yet: Qt's write buffer plus the
//                        driver's output queue (TIOCOUTQ); setting 0 discards both.
//
// Input, Output, OutputBytes, InBufferCount and OutBufferCount (and setting the counts) need
// the port open; on a closed port they throw errPortNotOpen.
//
// Pseudo-terminals work as ports; operations they lack (modem lines) never make an open fail.
// Exclusive use rests on QSerialPort's lock file (LCK..<device> in /var/lock or the like) and
// TIOCEXCL; the lock file also holds against a second opener running as root, whom TIOCEXCL
// does not stop.
//
// A device that disappears while open (a USB adapter pulled, the far end of a pseudo-terminal
// closed) stops the notifications at once, so nothing spins; what was received before stays
// readable. The loss is reported once, as errPortIo naming the device, by the first operation
// that meets it: InBufferCount and Input only once no received data is left waiting (so
// everything that arrived is shown first, then the operator gets the one message), Output
// and OutBufferCount at once. Later operations act on the dead port quietly (Output
// discards, the counts read 0 once drained) so the operator can then close the link normally.
//
//   reopen()             after a loss, while PortOpen is still true: opens what CommPort
//                        resolves to now (the link may point at a new device node) with the
//                        same Settings and Handshaking, and returns true; the port is then an
//                        ordinary open port again, with nothing received or to send carried
//                        over. Returns false and changes nothing when the port is not lost or
//                        the device is not there (or refuses) yet; a missing device is seen
//                        from stat alone, without an open. A number first opened through a
//                        link in the ports folder is reopened only through a link again,
//                        never through its default /dev/ttyS<n-1> once the link is gone.
//
// The modem lines (Platform::ModemLines, whose header holds what every kind of port does):
//
//   dtrOnOpen, rtsOnOpen the states DTR and RTS are set to right after every open and every
//                        reopen (applyLinesAtOpen); both on unless changed. Under handshakes
//                        2 and 3 RTS is left to the flow control. A change takes effect at the
//                        next open or reopen.
//   setDtr, setRts       through the driver at once (TIOCMBIS/TIOCMBIC). A pseudo-terminal
//                        lacks both: NotSupported, and the open link carries data as before.
//   readModemLines       QSerialPort::pinoutSignals (TIOCMGET). Qt gives "no signals" both for
//                        all lines low and for a failed read; the port's error tells them apart.
//                        A pseudo-terminal fails it as an operation it lacks.
//   sendBreak            QSerialPort::setBreakEnabled(true), and a single-shot timer turns it
//                        off after BreakMs. Bytes given to Output or OutputBytes while the
//                        break is on are held (a line in break carries nothing) and written
//                        when it ends, in order; they count in OutBufferCount, and setting it
//                        to 0 drops them. What was queued for the line before the break began
//                        is not waited for, so a break cuts into a send still going out: a
//                        break is often wanted because the line is stuck. Closing the port
//                        ends a break first; a loss drops it with what was held. A
//                        pseudo-terminal accepts the break and does nothing with it, and the
//                        system gives no way to tell: sendBreak says Done.
// An error these calls meet is cleared from the port before and after each call and is never
// taken for the loss of the device: a vanished device is noticed by the reads and writes.

#include "platform/cp932codec.h"
#include "platform/decimal.h"
#include "platform/modemlines.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <limits>
#include <QTimer>
#include <memory>

class QSerialPort;

namespace Platform {

// How Settings reads the baud rate: ASCII digits only, no blanks and no sign, 32 bits; the
// rate must then be one the port offers.
inline constexpr DecimalRules BaudRateRules{DecimalRules::NoBlanks, false, 0, std::numeric_limits<int32_t>::max()};

// One line setting the device did not take: which, what Settings asked for and what the line
// has, both as Settings writes them.
struct SettingNotTaken
{
    enum Field { DataBits, Parity, StopBits };
    Field field = DataBits;
    QString requested;
    QString taken;
    bool operator==(const SettingNotTaken &) const = default;
};

class MSComm : public ModemLines
{
    Q_OBJECT
public:
    static constexpr int InputChunk = 64 * 1024;

    explicit MSComm(QObject *parent = nullptr);
    ~MSComm() override;

    int CommPort() const { return m_commPort; }
    void setCommPort(int port);

    int InBufferSize() const { return m_inBufferSize; }
    void setInBufferSize(int size);

    QString Settings() const { return m_settings; }
    void setSettings(const QString &settings);

    QList<SettingNotTaken> settingsNotTaken() const { return m_notTaken; }

    int Handshaking() const { return m_handshaking; }
    void setHandshaking(int mode);

    bool PortOpen() const;
    void setPortOpen(bool open);

    int InBufferCount();
    void setInBufferCount(int count);

    QString Input();
    void PushBack(const QString &text);
    void Output(const QString &text);
    // Bytes as they are, for callers that already hold CP932 bytes.
    void OutputBytes(const QByteArray &bytes);

    int OutBufferCount();
    void setOutBufferCount(int count);

    // The device that CommPort n opens.
    static QString devicePathFor(int port);
    QString devicePath() const { return devicePathFor(m_commPort); }
    // Whether an entry ports/COM<n> exists in the application folder (a dangling link too).
    static bool linkedPort(int port);

    // True once the open device has disappeared (until the port is closed or reopened).
    bool deviceLost() const { return m_lost; }
    // True once the loss has been reported by an operation.
    bool lossReported() const { return m_lossReported; }
    bool reopen();

    // The modem lines.
    bool dtrOnOpen() const { return m_dtrOnOpen; }
    void setDtrOnOpen(bool on) { m_dtrOnOpen = on; }
    bool rtsOnOpen() const { return m_rtsOnOpen; }
    void setRtsOnOpen(bool on) { m_rtsOnOpen = on; }
    ModemLink modemLink() const override;
    ModemLineResult setDtr(bool on) override;
    ModemLineResult setRts(bool on) override;
    ModemLineSet requestedLines() const override { return m_requestedLines; }
    bool modemLinesSupported() const override { return m_modemLinesSupported; }
    bool handshakeDrivesRts() const override { return m_handshaking == 2 || m_handshaking == 3; }
    ModemLineResult sendBreak() override;
    bool breakOn() const override { return m_breakTimer.isActive(); }
    std::optional<ModemLineSet> readModemLines() override;

Q_SIGNALS:
    // Emitted when bytes arrive or the device is lost; the main loop wakes on it.
    void activity();

private:
    // Opens `path` with the current settings; throws errPortOpen naming `label`.
    std::unique_ptr<QSerialPort> openDevice(const QString &path, const QString &label) const;
    // Makes `port` the open port.
    void install(std::unique_ptr<QSerialPort> port, const QString &path);
    void onReadyRead();
    void onError(int error);
    bool deviceGone() const;
    void markLost();
    void releaseLostDevice();
    void throwIfLost();
    void requireOpen() const;
    // Reads the open line back from the driver into m_notTaken.
    void readBackLine();
    // Puts XON/XOFF back beside Qt's RTS/CTS when the handshake is "both".
    void addSoftwareFlowIfBoth();
    void appendReceived(const QByteArray &bytes);
    // Drops the received bytes not yet taken and a lead byte waiting for its trail byte.
    void discardReceived();
    qsizetype waitingCount() const { return m_received.size() - m_receivedPos + m_pushedBackBytes; }
    QString portLabel() const;
    // Runs `call` on the open port as a modem-line operation; returns the error it left on
    // the port (QSerialPort::SerialPortError, 0 for none), which is then cleared.
    template <typename Call>
    int modemCall(Call call);
    ModemLineResult setOutputLine(ModemLine line, bool on);
    // The break timer's end: the line back to normal, then what Output held meanwhile.
    void endBreak();
    // Ends a running break at once for a close (the line back to normal where the device is
    // still there) or a loss; drops what was held.
    void stopBreak();
    void resetModemLines();

    std::unique_ptr<QSerialPort> m_port;
    Cp932Decoder m_decoder;
    QByteArray m_received;       // read from the device, not yet taken by Input
    qsizetype m_receivedPos = 0; // start of the untaken part of m_received
    QString m_pushedBack;        // text put back, given out before m_received
    qsizetype m_pushedBackBytes = 0;
    int m_commPort = 1;
    int m_inBufferSize = 1024;
    QString m_settings;
    int m_handshaking = 0;
    bool m_open = false;         // PortOpen: stays true after a loss until the port is closed
    QString m_openPath;          // the device the open port uses
    bool m_openedViaLink = false; // the open went through a link in the ports folder
    bool m_lost = false;
    bool m_lossReported = false;
    QList<SettingNotTaken> m_notTaken;
    bool m_dtrOnOpen = true;
    bool m_rtsOnOpen = true;
    ModemLineSet m_requestedLines;
    bool m_modemLinesSupported = true;
    bool m_inModemCall = false;  // errors raised now are a modem line's, never a loss
    QTimer m_breakTimer;
    QByteArray m_heldOutput;     // given to Output during a break
};

} // namespace Platform
