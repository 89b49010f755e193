#include "core/commlink.h"

#include "core/terminal.h"
#include "core/textsink.h"
#include "platform/platformerror.h"

#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace {

CommLink *appLink = nullptr;

int16_t toPortNumber(const QString &text)
{
    const Platform::Decimal number = Platform::parseDecimal(text, PortNumberRules);
    if (number.ok())
        return int16_t(number.value);
    // A number too large for the port field is a number all the same: it is out of range,
    // said as the port control says it for numbers that fit the field.
    if (number.problem == Platform::Decimal::OutOfRange)
        throw Platform::Error(Platform::errOverflow,
                              u"ﾎﾟｰﾄ番号 %1 は使用できません。"_s.arg(Platform::shortened(text.trimmed())));
    throw Platform::Error(Platform::errTypeMismatch,
                          u"ﾎﾟｰﾄ番号 \"%1\" は数値ではありません。"_s.arg(Platform::shortened(text)));
}

int32_t toHandshakeCode(const QString &text)
{
    const Platform::Decimal number = Platform::parseDecimal(text, HandshakeCodeRules);
    if (!number.ok())
        throw Platform::Error(Platform::errTypeMismatch,
                              u"ﾊﾝﾄﾞｼｪｲｸ \"%1\" は数値ではありません。"_s.arg(Platform::shortened(text)));
    return int32_t(number.value);
}

} // namespace

CommLink::CommLink()
{
    if (appLink)
        qFatal("CommLink: the application already has a link");
    appLink = this;
    m_watch.setInterval(WatchMs);
    m_watch.callOnTimeout([this] { m_reconnectDue = true; });
}

CommLink::~CommLink()
{
    closeQuietly();
    if (appLink == this)
        appLink = nullptr;
}

CommLink &CommLink::app()
{
    if (!appLink)
        qFatal("CommLink: no application link (start-up or the test creates one before any window)");
    return *appLink;
}

bool CommLink::exists()
{
    return appLink != nullptr;
}

void CommLink::configure(const QString &port, const QString &settings, const QString &handshake)
{
    MSComm1.setCommPort(toPortNumber(port));
    MSComm1.setInBufferSize(3000);
    MSComm1.setSettings(settings);
    MSComm1.setHandshaking(toHandshakeCode(handshake));
}

void CommLink::open()
{
    MSComm1.setPortOpen(true);
}

void CommLink::close()
{
    stopWatch();
    MSComm1.setPortOpen(false);
}

void CommLink::closeQuietly() noexcept
{
    stopWatch();
    try {
        if (MSComm1.PortOpen())
            MSComm1.setPortOpen(false);
    } catch (...) {
    }
}

void CommLink::watchForDevice()
{
    if (MSComm1.PortOpen() && MSComm1.deviceLost() && MSComm1.lossReported() && !m_watch.isActive())
        m_watch.start();
}

void CommLink::stopWatch()
{
    m_watch.stop();
    m_reconnectDue = false;
}

bool CommLink::reconnect()
{
    if (!m_reconnectDue)
        return false;
    m_reconnectDue = false;
    if (!MSComm1.PortOpen() || !MSComm1.deviceLost()) {
        stopWatch();
        return false;
    }
    // What the lost device sent before it went is shown first; the reopen would drop it.
    if (MSComm1.InBufferCount() > 0 || !MSComm1.reopen())
        return false;
    stopWatch();
    return true;
}

QString CommLink::receive()
{
    QString received = MSComm1.Input();
    // Appending the translated text in one piece gives the same text and caret as appending
    // it character by character.
    if (m_sink && !received.isEmpty())
        m_sink->appendAtEnd(p_RcvTranslate(received));
    return received;
}

void p_RcvStep_sub()
{
    // Every character goes to the end of the monitor, through the application's link.
    m_Main1.Rcv_Data = CommLink::app().receive();
}

void p_SndStep_sub()
{
    // Items leave the queue one by one, so a failure (reported by the caller) loses only the
    // item that failed and the rest go out on a later pass. The input box was emptied when a
    // chat line was queued; what stands in it now was typed since and stays.
    CommLink &link = CommLink::app();
    while (!m_Main1.Snd_Data.isEmpty()) {
        const SendItem item = m_Main1.Snd_Data.takeFirst();
        link.send(item, m_Main1.Snd_Term);
    }
}

void CommLink::send(const SendItem &item, int16_t sndTerm)
{
    QString text = p_SndTerminate(item.text, sndTerm);
    MSComm1.Output(text);
    if (!item.chat || !m_sink)
        return;
    // The echo always ends with CR LF, whatever goes on the line.
    if (terminatorIsCr(sndTerm))
        text += u'\n';
    m_sink->appendAtEnd(text);
    m_sink->chatLineEchoed();
}
