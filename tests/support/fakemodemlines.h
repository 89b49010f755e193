#pragma once
// A port's modem lines played by the test: the lamps and the line items are tried against it
// (the port wrapper itself is tried on a pseudo-terminal).
//
// The test sets what the "device" shows (`lines`, whether a read fails, whether the device
// has DTR and RTS at all) and moves the link with open(), close(), lose() and reopen(), which
// emit linkChanged as the port does. Every read and every line set is counted or recorded.

#include "platform/modemlines.h"

#include <QList>

class FakeModemLines : public Platform::ModemLines
{
    Q_OBJECT
public:
    struct Set
    {
        Platform::ModemLine line;
        bool on;
        bool operator==(const Set &) const = default;
    };

    // What the device shows; setDtr and setRts change it too.
    Platform::ModemLineSet lines;
    bool readFails = false;
    bool hasOutputLines = true;   // false: DTR and RTS are NotSupported
    int handshaking = 0;
    int reads = 0;
    QList<Set> sets;              // every setDtr and setRts that reached the device
    int breaks = 0;

    void open();
    void close();
    void lose();
    void reopen() { open(); }
    // The device changes its lines by itself; a port that learns of it says so when `notify`.
    void change(Platform::ModemLineSet now, bool notify = false);

    Platform::ModemLink modemLink() const override { return m_link; }
    Platform::ModemLineResult setDtr(bool on) override { return set(Platform::ModemLine::Dtr, on); }
    Platform::ModemLineResult setRts(bool on) override { return set(Platform::ModemLine::Rts, on); }
    Platform::ModemLineSet requestedLines() const override { return m_requested; }
    bool modemLinesSupported() const override { return m_supported; }
    bool handshakeDrivesRts() const override { return handshaking == 2 || handshaking == 3; }
    Platform::ModemLineResult sendBreak() override;
    bool breakOn() const override { return false; }
    std::optional<Platform::ModemLineSet> readModemLines() override;

private:
    Platform::ModemLineResult set(Platform::ModemLine line, bool on);

    Platform::ModemLink m_link = Platform::ModemLink::Closed;
    Platform::ModemLineSet m_requested;
    bool m_supported = true;
};
