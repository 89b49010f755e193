/*
 * Holds a send until the transmit buffer has drained, yielding on each pass and checking the abort
 * flag before the buffer.
 */
#include "transfer/transmitwait.h"

#include "platform/serialport.h"
#include "platform/yield.h"

bool waitTransmitEmpty(Platform::MSComm &port, const int16_t &abort)
{
    for (bool first = true;; first = false) {
        if (first)
            Platform::DoEventsBusy();
        else
            Platform::DoEventsIdle(DrainPollMs);
        if (abort == 1)
            return false;
        if (port.OutBufferCount() == 0)
            return true;
    }
}
