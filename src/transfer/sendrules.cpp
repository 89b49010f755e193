#include "transfer/sendrules.h"

#include "core/appstate.h"
#include "platform/platformerror.h"

#include <algorithm>

QString sndLineText(const QString &block, int16_t sndTerm)
{
    if (!terminatorIsCr(sndTerm))
        return block;
    QString line = block;
    line.remove(QChar(u'\n'));
    return line;
}

SndSelLimit sndSelLimit(const QString &stored)
{
    const Platform::Decimal number = Platform::parseDecimal(stored, SndSelLimitRules);
    if (!number.ok())
        return {SndSelDefaultLimit, false};
    return {int32_t(number.value), true};
}

QString sndSelLimitInvalidText(const QString &stored)
{
    const QString quoted = Platform::shortened(stored);
    const QString why = Platform::parseDecimal(stored, SndSelLimitRules).problem == Platform::Decimal::OutOfRange
                            ? QString::fromUtf8("送信文字数の上限 \"%1\" は大きすぎて数値として扱えません。").arg(quoted)
                            : QString::fromUtf8("送信文字数の上限 \"%1\" は数値ではありません。").arg(quoted);
    return why + QChar(u'\r')
           + QString::fromUtf8("既定値の %1 文字を上限として送信します。").arg(SndSelDefaultLimit);
}

QString sndSelTooManyText(const QString &limitText)
{
    return QString::fromUtf8("選択した文字数が多すぎます。") + QChar(u'\r')
           + QString::fromUtf8("     選択文字数 > ") + limitText + QString::fromUtf8("文字");
}

namespace {

QString rateText(qint64 sent, qint64 elapsedMs)
{
    if (elapsedMs <= 0)
        return QString();
    const double perSecond = double(sent) * 1000.0 / double(elapsedMs);
    if (perSecond < 1024.0)
        return QString::fromUtf8("%1 ﾊﾞｲﾄ/秒").arg(qint64(perSecond));
    if (perSecond < 1024.0 * 1024.0)
        return QString::fromUtf8("%1 KB/秒").arg(perSecond / 1024.0, 0, 'f', 1);
    return QString::fromUtf8("%1 MB/秒").arg(perSecond / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

QString sendProgressText(qint64 sent, qint64 total, qint64 elapsedMs)
{
    const qint64 percent = total > 0 ? std::clamp<qint64>(sent * 100 / total, 0, 100) : 100;
    QString text = QString::fromUtf8("ﾌｧｲﾙ送信 %1 / %2 ﾊﾞｲﾄ (%3%)").arg(sent).arg(total).arg(percent);
    const QString rate = rateText(sent, elapsedMs);
    if (!rate.isEmpty())
        text += QStringLiteral("  ") + rate;
    return text;
}
