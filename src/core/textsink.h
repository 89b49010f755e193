#pragma once
// Where the link's text goes: the end of the monitor's text while the monitor is loaded (a test
// records it instead). The link never reaches the window itself.

#include <QString>

class TextSink
{
public:
    virtual ~TextSink() = default;
    // Received text (already translated for the monitor) and the echo of a chat line.
    virtual void appendAtEnd(const QString &text) = 0;
    // A chat line has been sent and echoed: the monitor gives its input box the focus again.
    virtual void chatLineEchoed() {}
};
