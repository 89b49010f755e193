/*
 * Derives the line menu's items from the link state: enabling depends only on open and the
 * handshake code, while a check also needs modem-line support.
 */
#include "serial/modemitems.h"

using Platform::ModemLine;

ModemItems modemItems(bool open, int handshaking, Platform::ModemLineSet lines, bool supported)
{
    const bool handshakeDrivesRts = handshaking == 2 || handshaking == 3;
    const bool shown = open && supported;
    ModemItems items;
    items.dtr = {open, shown && lines.testFlag(ModemLine::Dtr)};
    items.rts = {open && !handshakeDrivesRts, shown && lines.testFlag(ModemLine::Rts)};
    items.breakEnabled = open;
    return items;
}
