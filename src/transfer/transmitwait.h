#pragma once
// The wait of the sending commands for an empty transmit buffer.
//
//   waitTransmitEmpty(port, abort)  yields to the window system until the port's transmit
//                                   buffer (Qt's and the driver's queue, OutBufferCount) is
//                                   empty, then returns true; returns false as soon as `abort`
//                                   reads 1 after a yield (F2 or the monitor's close box set it).
//                                   The first look comes after a throttled yield, so a buffer
//                                   that is already empty costs a clock check; later looks sleep
//                                   until the port's write notification or DrainPollMs, the
//                                   driver's queue sending no notification. Never spins. Port
//                                   failures throw Platform::Error.

#include <cstdint>

namespace Platform {
class MSComm;
}

inline constexpr int DrainPollMs = 4;

bool waitTransmitEmpty(Platform::MSComm &port, const int16_t &abort);
