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
//   open(), close()       the port's PortOpen; throw Platform::Error. Closing stops the watch.
//   closeQuietly()        closes the port if it is open and ignores a failure; stops the watch.
//   watchForDevice()      once the port has reported the loss of its device: starts a watch
//                         (a one-second timer, idempotent), so nothing runs while no device
//                         is lost and an idle program stays idle.
//   watching()            whether the watch runs.
//   reconnectDue()        a watch tick has come since the last reconnect(): the main loop
//                         then calls reconnect(). The tick itself only sets this, so the
//                         program wakes from its idle wait and reopens from its own loop.
//   reconnect()           on a due tick, once everything received from the lost device has
//                         been taken: reopens what the port number resolves to now, with the
//                         same settings (MSComm::reopen). True when the port is open again;
//                         the watch then stops. A port that is no longer lost stops the watch.
//   receive()             port -> CP932 decoder (in MSComm1.Input) -> p_RcvTranslate -> sink;
//                         returns the text taken from the port, untranslated. Without a sink
//                         the text is taken all the same. Throws the port's errors.
//   send(item, sndTerm)   p_SndTerminate -> port. A chat item is echoed to the sink, always
//                         ending in CR LF, and then the sink's chatLineEchoed runs. Throws the
//                         port's errors (nothing is echoed then).

#include "core/appstate.h"
#include "platform/decimal.h"
#include "platform/serialport.h"

#include <QString>
#include <QTimer>
#include <cstdint>
#include <limits>

class TextSink;

// How configure() reads the port number and the handshake code: blanks of ASCII around them
// (space, tab, line breaks), a sign, a 16-bit port number and a 32-bit handshake code.
inline constexpr Platform::DecimalRules PortNumberRules{
    Platform::DecimalRules::AsciiBlanks, true, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
inline constexpr Platform::DecimalRules HandshakeCodeRules{
    Platform::DecimalRules::AsciiBlanks, true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};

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

    void watchForDevice();
    bool watching() const { return m_watch.isActive(); }
    bool reconnectDue() const { return m_reconnectDue; }
    bool reconnect();

    QString receive();
    void send(const SendItem &item, int16_t sndTerm);

    // The watch's period.
    static constexpr int WatchMs = 1000;

private:
    void stopWatch();

    TextSink *m_sink = nullptr;
    QTimer m_watch;
    bool m_reconnectDue = false;
};

// The receive and send steps of the main loop, on the application's link.
//
// The receive step: takes what waits in the port into Rcv_Data and appends it, translated
// (p_RcvTranslate), to the link's sink. Throws the port's errors.
void p_RcvStep_sub();
// The send step: sends every queued item of Snd_Data in order, each with its own terminator
// rule (p_SndTerminate), echoing chat lines into the link's sink (the monitor gives its input
// box the focus again). The input box's text is left alone: Enter emptied it when it queued
// the line. Throws the port's errors; the items not yet sent stay queued.
void p_SndStep_sub();
