#include "platform/desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScreen>

using namespace Qt::StringLiterals;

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
           && metrics.horizontalAdvance(u'i') == metrics.horizontalAdvance(u'W');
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
        u"Noto Sans Mono CJK JP"_s, u"Source Han Mono"_s,
        u"IPAGothic"_s, u"IPAゴシック"_s,
        u"TakaoGothic"_s, u"VL Gothic"_s,
        u"Noto Sans Mono CJK SC"_s, u"Noto Sans Mono CJK TC"_s});
    if (fixed.isEmpty())
        fixed = anyJapaneseFamily(true);
    if (fixed.isEmpty())
        fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();

    QString proportional = firstInstalled(families, {
        u"Noto Sans CJK JP"_s, u"Source Han Sans JP"_s,
        u"Source Han Sans"_s, u"IPAPGothic"_s,
        u"IPAPゴシック"_s, u"TakaoPGothic"_s,
        u"VL PGothic"_s});
    if (proportional.isEmpty())
        proportional = anyJapaneseFamily(false);
    if (proportional.isEmpty())
        proportional = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();

    for (const QString &name : {u"MSｺﾞｼｯｸ"_s, u"ＭＳ ゴシック"_s, u"MS Gothic"_s})
        QFont::insertSubstitutions(name, {fixed});
    for (const QString &name : {u"ＭＳ Ｐゴシック"_s, u"MS PGothic"_s})
        QFont::insertSubstitutions(name, {proportional});
}

} // namespace Platform
