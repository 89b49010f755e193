#pragma once
// The lamps of the modem lines for the status line: CTS, DSR, DCD and RI, read from the link
// while it is open (DTR and RTS come with the same read and are kept as well).
//
//   ModemLamps(port)     follows `port` from then on: its linkChanged starts and stops the
//                        reading, its modemLinesChanged asks for a read at once.
//   lamps()              the state and the lines:
//                          Off          the link is closed: nothing is read, no lamps shown.
//                          Lit          `lines` as last read.
//                          Unavailable  the lines cannot be read on this link: the device
//                                       has none (a pseudo-terminal), a read failed, or the
//                                       device is lost. Reading has stopped and is not tried
//                                       again until the link is next opened or reopened;
//                                       "—" stands in place of the lamps.
//                        `lines` is empty unless Lit.
//   reading()            the reading timer runs.
//   lampsChanged(lamps)  whenever lamps() changes, and only then.
//
// While the link is open the lines are read at once and then every PeriodMs, on a timer of the
// thread that owns the lamps (no thread of their own), so a change on the line shows within
// PeriodMs and a turn of the event loop. Nothing runs while the link is closed, lost or
// unreadable: an open link costs one read per PeriodMs, any other none.

#include "platform/modemlines.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class ModemLamps : public QObject
{
    Q_OBJECT
public:
    static constexpr int PeriodMs = 100;

    enum class State { Off, Lit, Unavailable };
    struct Lamps
    {
        State state = State::Off;
        Platform::ModemLineSet lines;
        bool operator==(const Lamps &) const = default;
    };

    explicit ModemLamps(Platform::ModemLines &port, QObject *parent = nullptr);

    Lamps lamps() const { return m_lamps; }
    bool reading() const { return m_timer.isActive(); }

Q_SIGNALS:
    void lampsChanged(const ModemLamps::Lamps &lamps);

private:
    // Starts or stops the reading as the link now stands.
    void follow();
    void read();
    void show(const Lamps &lamps);

    QPointer<Platform::ModemLines> m_port;
    QTimer m_timer;
    Lamps m_lamps;
};
