#include "platform/yield.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace Platform {

void DoEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Windows closed with deleteLater() go now: the program runs its own loop, not exec().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void DoEventsIdle(int maxMs)
{
    QTimer wake;
    if (maxMs >= 0) {
        wake.setSingleShot(true);
        wake.start(maxMs);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    DoEvents();
}

} // namespace Platform
