/*
 * Keeps the lamps in step with the port: follow starts or stops the timer on each link change,
 * read polls the lines while the timer runs, and show emits lampsChanged only on a real change. A
 * failed read stops the timer, so polling resumes only when a later linkChanged finds the link
 * Open.
 */
#include "serial/modemlamps.h"

using Platform::ModemLink;

ModemLamps::ModemLamps(Platform::ModemLines &port, QObject *parent)
    : QObject(parent), m_port(&port)
{
    m_timer.setInterval(PeriodMs);
    m_timer.callOnTimeout(this, &ModemLamps::read);
    connect(&port, &Platform::ModemLines::linkChanged, this, &ModemLamps::follow);
    connect(&port, &Platform::ModemLines::modemLinesChanged, this, [this] {
        // Only a link that is being read: one whose lines failed stays unread.
        if (m_timer.isActive())
            read();
    });
    // A destroyed port leaves the lamps Off with no lines.
    connect(&port, &QObject::destroyed, this, [this] {
        m_timer.stop();
        show({});
    });
    follow();
}

void ModemLamps::follow()
{
    const ModemLink link = m_port ? m_port->modemLink() : ModemLink::Closed;
    if (link != ModemLink::Open) {
        m_timer.stop();
        show({link == ModemLink::Lost ? State::Unavailable : State::Off, {}});
        return;
    }
    // A link opened or reopened: read it afresh, whatever the last one did.
    m_timer.start();
    read();
}

void ModemLamps::read()
{
    const std::optional<Platform::ModemLineSet> lines =
        m_port && m_port->modemLink() == ModemLink::Open ? m_port->readModemLines() : std::nullopt;
    if (!lines) {
        m_timer.stop();
        show({State::Unavailable, {}});
        return;
    }
    show({State::Lit, *lines});
}

void ModemLamps::show(const Lamps &lamps)
{
    // Equal lamps emit nothing, so a tick with unchanged lines sends no signal.
    if (lamps == m_lamps)
        return;
    m_lamps = lamps;
    Q_EMIT lampsChanged(m_lamps);
}
