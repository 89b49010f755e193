/*
 * Turns a file-send block into line text, reads and reports the send-selection limit, and builds
 * the send progress text; none of it touches a window or the port.
 */
#include "transfer/sendrules.h"

#include "core/appstate.h"
#include "platform/platformerror.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString sndLineText(const QString &block, int16_t sndTerm)
{
    if (!terminatorIsCr(sndTerm))
        return block;
    QString line = block;
    line.remove(QChar(u'\n'));
    return line;
}

QString sndLineText(const QString &block, SendLineEnd end)
{
    switch (end) {
    case SendLineEnd::CrLf:
        // The enum maps onto the numeric codes (0 keeps the block, 1 removes LF), while Lf breaks
        // out to the CR removal below.
        return sndLineText(block, int16_t(0));
    case SendLineEnd::Cr:
        return sndLineText(block, int16_t(1));
    case SendLineEnd::Lf:
        break;
    }
    QString line = block;
    line.remove(QChar(u'\r'));
    return line;
}

SndSelLimit sndSelLimit(const QString &stored)
{
    const Platform::Decimal number = Platform::parseDecimal(stored, SndSelLimitRules);
    // A parse failure gives the default with valid false, so the caller can report the stored
    // text.
    if (!number.ok())
        return {SndSelDefaultLimit, false};
    return {int32_t(number.value), true};
}

QString sndSelLimitInvalidText(const QString &stored)
{
    const QString quoted = Platform::shortened(stored);
    // Parsed again only to choose which reason is shown.
    const QString why = Platform::parseDecimal(stored, SndSelLimitRules).problem == Platform::Decimal::OutOfRange
                            ? u"送信文字数の上限 \"%1\" は大きすぎて数値として扱えません。"_s.arg(quoted)
                            : u"送信文字数の上限 \"%1\" は数値ではありません。"_s.arg(quoted);
    return why + QChar(u'\r')
           + u"既定値の %1 文字を上限として送信します。"_s.arg(SndSelDefaultLimit);
}

QString sndSelTooManyText(const QString &limitText)
{
    return u"選択した文字数が多すぎます。"_s + QChar(u'\r')
           + u"     選択文字数 > "_s + limitText + u"文字"_s;
}

namespace {

QString rateText(qint64 sent, qint64 elapsedMs)
{
    // No elapsed time means no rate, and no division by zero.
    if (elapsedMs <= 0)
        return QString();
    // For example 5120 bytes in 2000 ms is 2560 per second, shown as 2.5 KB/秒.
    const double perSecond = double(sent) * 1000.0 / double(elapsedMs);
    if (perSecond < 1024.0)
        return u"%1 ﾊﾞｲﾄ/秒"_s.arg(qint64(perSecond));
    if (perSecond < 1024.0 * 1024.0)
        return u"%1 KB/秒"_s.arg(perSecond / 1024.0, 0, 'f', 1);
    return u"%1 MB/秒"_s.arg(perSecond / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

QString sendProgressText(qint64 sent, qint64 total, qint64 elapsedMs)
{
    // A zero size counts as 100%, and the clamp holds 0 to 100 when more was sent than the size;
    // 300 of 1200 gives 25.
    const qint64 percent = total > 0 ? std::clamp<qint64>(sent * 100 / total, 0, 100) : 100;
    QString text = u"ﾌｧｲﾙ送信 %1 / %2 ﾊﾞｲﾄ (%3%)"_s.arg(sent).arg(total).arg(percent);
    const QString rate = rateText(sent, elapsedMs);
    if (!rate.isEmpty())
        text += u"  "_s + rate;
    return text;
}
