#pragma once
// The yield to the window system.
//
//   DoEvents()             processes every pending window event (the handlers run now and set
//                          flags) and returns at once: for loops that still have work.
//   DoEventsIdle(ms)       the same, but when nothing is pending it sleeps until the next event
//                          arrives (a key, a timer, the serial port's read or write
//                          notification), or at most `ms` milliseconds when ms >= 0. For callers
//                          that have nothing to do, so an idle program uses no CPU.

namespace Platform {

void DoEvents();
void DoEventsIdle(int maxMs = -1);

} // namespace Platform
