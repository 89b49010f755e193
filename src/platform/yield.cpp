/*
 * Runs the event loop on request; every full pass ends by running the yield hook and restarting
 * one shared timer, which DoEventsBusy reads to skip passes less than a millisecond apart.
 */
#include "platform/yield.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace Platform {

namespace {

// Nanoseconds between two event-loop passes of DoEventsBusy().
constexpr qint64 busyPassInterval = 1000000;

QElapsedTimer &lastPass()
{
    // Invalid until the first full pass, so the first DoEventsBusy call always runs one.
    static QElapsedTimer timer;
    return timer;
}

YieldHook yieldHook;
bool inYieldHook = false;

void runYieldHook()
{
    if (!yieldHook || inYieldHook)
        return;
    inYieldHook = true;
    // Clears the flag on the way out even when the hook throws, so later passes still run it.
    struct Leave
    {
        ~Leave() { inYieldHook = false; }
    } leave;
    yieldHook();
}

} // namespace

void DoEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Windows closed with deleteLater() go now: the program runs its own loop, not exec().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    runYieldHook();
    lastPass().start();
}

YieldHook setYieldHook(YieldHook hook)
{
    return std::exchange(yieldHook, std::move(hook));
}

void DoEventsBusy()
{
    QElapsedTimer &last = lastPass();
    if (last.isValid() && last.nsecsElapsed() < busyPassInterval)
        return;
    DoEvents();
}

void DoEventsIdle(int maxMs)
{
    // The single-shot timer only wakes the wait; with maxMs < 0 nothing but a real event ends it.
    QTimer wake;
    if (maxMs >= 0) {
        wake.setSingleShot(true);
        wake.start(maxMs);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    DoEvents();
}

} // namespace Platform
