#pragma once
// The modem lines of a link, as every kind of port offers them: the outputs DTR and RTS, the
// break condition on the transmit line, and the inputs CTS, DSR, DCD and RI.
//
// A device port drives them through the driver (Platform::MSComm); a port that reaches its
// device over a network would send DTR, RTS and the break as control commands and learn the
// inputs from the server's notifications. Whoever shows the lines (lamps, menu items) uses
// only this interface, so it can be tried against a fake.
//
// None of the operations throws, and none of them ever counts as the loss of the device: a
// device without modem lines (a pseudo-terminal, a raw network port, a three-wire adapter's
// driver) is an ordinary device, and the operations say so in their results.
//
//   modemLink()          Closed, Open (the device is there) or Lost (the link is open, its
//                        device has gone; see MSComm's loss rules). The lines work only while
//                        Open.
//   setDtr(on), setRts(on)
//                        set the line at once. Done; NotOpen (closed or lost: nothing
//                        happens); NotSupported (the device has no such line: nothing happens,
//                        and modemLinesSupported() turns false for the rest of this open);
//                        Failed (the device refused for another reason). setRts while the
//                        handshake drives RTS (handshakeDrivesRts) is refused with
//                        HandshakeDrivesRts and nothing is sent: the flow control owns the line.
//   requestedLines()     DTR and RTS as last asked for (at the open or by setDtr/setRts, Done
//                        or not), no other line. What the lines should be where the device
//                        cannot say what they are; empty while closed.
//   modemLinesSupported() false once the device refused a line as an operation it lacks,
//                        during this open; true while closed and again after the next open.
//   handshakeDrivesRts() the handshake is RTS/CTS (code 2) or both (code 3).
//   sendBreak()          holds the transmit line in the break condition for BreakMs, then lets
//                        it return to normal. Returns at once (a timer ends the break; nothing
//                        waits). Done; NotOpen; BreakRunning (a break is already on: this
//                        request is ignored and the running one keeps its length, so a
//                        repeated key cannot stretch it without end); Failed.
//   breakOn()            a break started by sendBreak is on.
//   readModemLines()     the six lines as the device reports them now; nothing when it cannot
//                        say (not open, no modem lines, a failed read). Cheap enough to call
//                        every PeriodMs of the lamps.
//
// Signals:
//   linkChanged()        the link opened, closed, lost its device or was reopened: a reader of
//                        the lines starts or stops (a reopen is a new link).
//   modemLinesChanged()  the lines may have changed without a read showing it yet (a line was
//                        set; a network port got a modem-state notification): read them now.
//
//   applyLinesAtOpen(port, dtr, rts)
//                        what follows every open and reopen: DTR set to `dtr`, then RTS to
//                        `rts` unless the handshake drives it. Both are set even when on: the
//                        lines are then what the settings say whatever the system did at the
//                        open (Linux raises both when a port opens, so "off at open" still
//                        gives a pulse of a few milliseconds).

#include <QFlags>
#include <QObject>

#include <optional>

namespace Platform {

enum class ModemLine {
    Dtr = 0x01,   // data terminal ready (output)
    Rts = 0x02,   // request to send (output)
    Cts = 0x04,   // clear to send (input)
    Dsr = 0x08,   // data set ready (input)
    Dcd = 0x10,   // data carrier detect (input)
    Ri = 0x20,    // ring indicator (input)
};
Q_DECLARE_FLAGS(ModemLineSet, ModemLine)
Q_DECLARE_OPERATORS_FOR_FLAGS(ModemLineSet)

enum class ModemLineResult {
    Done,
    NotOpen,
    NotSupported,
    HandshakeDrivesRts,
    BreakRunning,
    Failed,
};

enum class ModemLink { Closed, Open, Lost };

class ModemLines : public QObject
{
    Q_OBJECT
public:
    static constexpr int BreakMs = 250;

    using QObject::QObject;

    virtual ModemLink modemLink() const = 0;
    virtual ModemLineResult setDtr(bool on) = 0;
    virtual ModemLineResult setRts(bool on) = 0;
    virtual ModemLineSet requestedLines() const = 0;
    virtual bool modemLinesSupported() const = 0;
    virtual bool handshakeDrivesRts() const = 0;
    virtual ModemLineResult sendBreak() = 0;
    virtual bool breakOn() const = 0;
    virtual std::optional<ModemLineSet> readModemLines() = 0;

Q_SIGNALS:
    void linkChanged();
    void modemLinesChanged();
};

void applyLinesAtOpen(ModemLines &port, bool dtr, bool rts);

} // namespace Platform
