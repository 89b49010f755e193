#include "platform/desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScreen>

namespace Platform {

namespace {

int beeps = 0;

QScreen *primaryScreen()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? QGuiApplication::primaryScreen()
               : nullptr;
}

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

// The first of `preferred` that is installed.
QString firstInstalled(const QStringList &families, const QStringList &preferred)
{
    for (const QString &name : preferred) {
        if (families.contains(name))
            return name;
    }
    return QString();
}

// Whether a family's half-width characters all have one width. Fontconfig calls the Japanese
// "mono" fonts dual-width (their full-width characters are twice as wide), so Qt does not count
// them as fixed-pitch; the terminal only needs the half-width ones to line up.
bool halfWidthFixed(const QString &family)
{
    if (QFontDatabase::isFixedPitch(family))
        return true;
    QFont font(family);
    font.setPointSize(12);
    const QFontMetricsF metrics(font);
    return QFontInfo(font).family() == family
           && metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W'));
}

// An installed family that has Japanese glyphs, half-width fixed when asked for.
QString anyJapaneseFamily(bool fixedPitch)
{
    const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
    for (const QString &family : japanese) {
        if (!fixedPitch || halfWidthFixed(family))
            return family;
    }
    return QString();
}

} // namespace

void Beep()
{
    ++beeps;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

int beepCount()
{
    return beeps;
}

namespace Clipboard {

void Clear()
{
    if (QClipboard *c = clipboard())
        c->clear();
}

void SetText(const QString &text)
{
    if (QClipboard *c = clipboard())
        c->setText(text);
}

QString GetText()
{
    QClipboard *c = clipboard();
    return c ? c->text() : QString();
}

} // namespace Clipboard

namespace Screen {

int Width()
{
    QScreen *s = primaryScreen();
    return s ? twips(s->geometry().width()) : 0;
}

int Height()
{
    QScreen *s = primaryScreen();
    return s ? twips(s->geometry().height()) : 0;
}

} // namespace Screen

QColor colorFromValue(int32_t value)
{
    const auto v = uint32_t(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

int32_t colorToValue(const QColor &color)
{
    return int32_t(color.red() + 256 * color.green() + 65536 * color.blue());
}

void installFontSubstitutes()
{
    const QStringList families = QFontDatabase::families();

    // Fixed-pitch Japanese first; then any family with Japanese glyphs whose half-width
    // characters are fixed; then the system's fixed font, for which Qt falls back to another font for the Japanese glyphs.
    QString fixed = firstInstalled(families, {
        QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Source Han Mono"),
        QStringLiteral("IPAGothic"), QString::fromUtf8("IPAゴシック"),
        QStringLiteral("TakaoGothic"), QStringLiteral("VL Gothic"),
        QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans Mono CJK TC")});
    if (fixed.isEmpty())
        fixed = anyJapaneseFamily(true);
    if (fixed.isEmpty())
        fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();

    QString proportional = firstInstalled(families, {
        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Source Han Sans JP"),
        QStringLiteral("Source Han Sans"), QStringLiteral("IPAPGothic"),
        QString::fromUtf8("IPAPゴシック"), QStringLiteral("TakaoPGothic"),
        QStringLiteral("VL PGothic")});
    if (proportional.isEmpty())
        proportional = anyJapaneseFamily(false);
    if (proportional.isEmpty())
        proportional = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();

    for (const char *name : {"MSｺﾞｼｯｸ", "ＭＳ ゴシック", "MS Gothic"})
        QFont::insertSubstitutions(QString::fromUtf8(name), {fixed});
    for (const char *name : {"ＭＳ Ｐゴシック", "MS PGothic"})
        QFont::insertSubstitutions(QString::fromUtf8(name), {proportional});
}

} // namespace Platform
