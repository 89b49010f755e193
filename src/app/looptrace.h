#pragma once
// An optional record of the requests the main loop services, in order. Off (and free) unless
// a caller points `sink` at a list: the tests read the order of service from it.

#include <QStringList>

namespace LoopTrace {

inline QStringList *sink = nullptr;

inline void note(const char *request)
{
    if (sink)
        sink->append(QLatin1StringView(request));
}

} // namespace LoopTrace
