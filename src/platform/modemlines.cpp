#include "platform/modemlines.h"

namespace Platform {

void applyLinesAtOpen(ModemLines &port, bool dtr, bool rts)
{
    // Results are not acted on: a device without modem lines opens all the same, and the port
    // remembers that it has none (modemLinesSupported).
    port.setDtr(dtr);
    if (!port.handshakeDrivesRts())
        port.setRts(rts);
}

} // namespace Platform
