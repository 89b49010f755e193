#pragma once
// The yield to the window system.
//
//   DoEvents()             processes every pending window event (the handlers run now and set
//                          flags) and returns at once.
//   DoEventsBusy()         the yield of a loop that still has work (a character read, a
//                          character sent): runs DoEvents() at most about once a millisecond and
//                          otherwise returns after a clock check. One pass of the event loop
//                          costs far more than the work between two such yields, and Qt cannot
//                          tell whether events are pending; F2 and the close box are still seen
//                          within a millisecond.
//   DoEventsIdle(ms)       the same as DoEvents(), but when nothing is pending it sleeps until
//                          the next event arrives (a key, a timer, the serial port's read or
//                          write notification), or at most `ms` milliseconds when ms >= 0. For
//                          callers that have nothing to do, so an idle program uses no CPU.
//   setYieldHook(hook)     a function DoEvents() runs once the events have run, while one is
//                          set (none at first); returns the one set before. The main loop sets
//                          one while a long command runs, to service the requests usable
//                          meanwhile. A yield inside the hook runs the events alone, never the
//                          hook again.

#include <functional>

namespace Platform {

void DoEvents();
void DoEventsBusy();
void DoEventsIdle(int maxMs = -1);

using YieldHook = std::function<void()>;
YieldHook setYieldHook(YieldHook hook);

} // namespace Platform
