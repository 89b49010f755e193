#pragma once
// The line menu's modem-line items from the link's state:
//
//   DTR     enabled while the link is open with its device there; checked while DTR is on.
//   RTS     the same, but disabled while the handshake drives RTS (handshakes 2 and 3), when
//           its check shows the line as the flow control has it.
//   break   enabled while the link is open with its device there.
//
// On a device without modem lines DTR and RTS stay enabled, so that choosing one can tell the
// operator the device has none, and are never checked: such a line is on nowhere.
//
//   open         the link is open and its device there (ModemLink::Open)
//   handshaking  the handshake code, 0 to 3
//   lines        the lines as the lamps last read them (ModemLamps, while Lit); where they
//                cannot be read, the port's requestedLines()
//   supported    the port's modemLinesSupported()

#include "platform/modemlines.h"

struct ModemItem
{
    bool enabled = false;
    bool checked = false;
    bool operator==(const ModemItem &) const = default;
};

struct ModemItems
{
    ModemItem dtr;
    ModemItem rts;
    bool breakEnabled = false;
    bool operator==(const ModemItems &) const = default;
};

ModemItems modemItems(bool open, int handshaking, Platform::ModemLineSet lines, bool supported);
