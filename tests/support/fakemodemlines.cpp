/*
 * Plays a port's modem lines for tests. open(), close() and lose() move the link state and emit
 * linkChanged. set() and sendBreak() act only while the link is Open. readModemLines() counts
 * every call before answering. open() and close() clear the requested lines and restore support,
 * while lose() keeps both, so what was asked for before a loss can still be read back.
 */
#include "fakemodemlines.h"

using Platform::ModemLine;
using Platform::ModemLineResult;
using Platform::ModemLink;

void FakeModemLines::open()
{
    m_link = ModemLink::Open;
    m_requested = {};
    m_supported = true;
    Q_EMIT linkChanged();
}

void FakeModemLines::close()
{
    m_link = ModemLink::Closed;
    m_requested = {};
    m_supported = true;
    Q_EMIT linkChanged();
}

void FakeModemLines::lose()
{
    m_link = ModemLink::Lost;
    Q_EMIT linkChanged();
}

void FakeModemLines::change(Platform::ModemLineSet now, bool notify)
{
    lines = now;
    if (notify)
        Q_EMIT modemLinesChanged();
}

ModemLineResult FakeModemLines::set(ModemLine line, bool on)
{
    if (m_link != ModemLink::Open)
        return ModemLineResult::NotOpen;
    if (line == ModemLine::Rts && handshakeDrivesRts())
        return ModemLineResult::HandshakeDrivesRts;
    // The request and the record are kept before the support check, so a device without DTR and
    // RTS still shows what was asked for; m_supported then stays false until the next open() or
    // close().
    m_requested.setFlag(line, on);
    sets.append({line, on});
    if (!hasOutputLines) {
        m_supported = false;
        return ModemLineResult::NotSupported;
    }
    lines.setFlag(line, on);
    Q_EMIT modemLinesChanged();
    return ModemLineResult::Done;
}

ModemLineResult FakeModemLines::sendBreak()
{
    if (m_link != ModemLink::Open)
        return ModemLineResult::NotOpen;
    ++breaks;
    return ModemLineResult::Done;
}

std::optional<Platform::ModemLineSet> FakeModemLines::readModemLines()
{
    // Counted before the checks, so a read on a closed link or a failing read still shows in
    // `reads`.
    ++reads;
    if (m_link != ModemLink::Open || readFails)
        return std::nullopt;
    return lines;
}
