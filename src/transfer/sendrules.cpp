#include "transfer/sendrules.h"

#include "core/appstate.h"
#include "platform/platformerror.h"

#include <algorithm>
#include <limits>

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

namespace {

enum class LimitProblem { None, NotANumber, OutOfRange };

LimitProblem parseLimit(const QString &stored, int32_t &value)
{
    const QString text = stored.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size())
        return LimitProblem::NotANumber;
    qint64 magnitude = 0;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return LimitProblem::NotANumber;
        if (!tooLarge) {
            magnitude = magnitude * 10 + (c.unicode() - u'0');
            tooLarge = magnitude > qint64(std::numeric_limits<int32_t>::max()) + 1;
        }
    }
    const qint64 signedValue = negative ? -magnitude : magnitude;
    if (tooLarge || signedValue > std::numeric_limits<int32_t>::max()
        || signedValue < std::numeric_limits<int32_t>::min())
        return LimitProblem::OutOfRange;
    value = int32_t(signedValue);
    return LimitProblem::None;
}

} // namespace

SndSelLimit sndSelLimit(const QString &stored)
{
    int32_t value = 0;
    if (parseLimit(stored, value) != LimitProblem::None)
        return {SndSelDefaultLimit, false};
    return {value, true};
}

QString sndSelLimitInvalidText(const QString &stored)
{
    int32_t value = 0;
    const QString quoted = Platform::shortened(stored);
    const QString why = parseLimit(stored, value) == LimitProblem::OutOfRange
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
