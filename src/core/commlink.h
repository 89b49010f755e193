#pragma once
// The application's link: the serial port MSComm1 and the data paths of the receive and send
// steps. It needs no window: the monitor is a TextSink it writes into while the monitor is
// loaded.
//
//   CommLink()            makes this the application's link; a second one while the first
//                         exists is a fatal error. Created by start-up before any window, or
//                         by a test. The main window offers its MSComm1 as f_Main1->MSComm1.
//   ~CommLink()           closes the port if it is open (ignoring failures) and is no longer
//                         the application's link. It must go before the QCoreApplication.
//   configure(...)        port number, InBufferSize 3000, Settings, Handshaking, in this
//                         order; throws Platform::Error at the first that fails (the earlier
//                         ones keep their new values). A port or handshake that is not a
//                         number fails with errTypeMismatch, a port number too large for its
//                         field with errOverflow.
//   open(), close()       the port's PortOpen; throw Platform::Error.
//   closeQuietly()        closes the port if it is open and ignores a failure.
//   receive()             port -> CP932 decoder (in MSComm1.Input) -> p_RcvTranslate -> sink;
//                         returns the text taken from the port, untranslated. Without a sink
//                         the text is taken all the same. Throws the port's errors.
//   send(item, sndTerm)   p_SndTerminate -> port. A chat item is echoed to the sink, always
//                         ending in CR LF, and then the sink's chatLineEchoed runs. Throws the
//                         port's errors (nothing is echoed then).

#include "core/appstate.h"
#include "platform/serialport.h"

#include <QString>
#include <cstdint>

class TextSink;

class CommLink
{
public:
    CommLink();
    ~CommLink();
    CommLink(const CommLink &) = delete;
    CommLink &operator=(const CommLink &) = delete;

    // The application's link; a fatal error when there is none.
    static CommLink &app();
    static bool exists();

    Platform::MSComm MSComm1;

    // The monitor while it is loaded; null: received text is taken and shown nowhere.
    void setTextSink(TextSink *sink) { m_sink = sink; }
    TextSink *textSink() const { return m_sink; }

    void configure(const QString &port, const QString &settings, const QString &handshake);
    void open();
    void close();
    void closeQuietly() noexcept;

    QString receive();
    void send(const SendItem &item, int16_t sndTerm);

private:
    TextSink *m_sink = nullptr;
};
