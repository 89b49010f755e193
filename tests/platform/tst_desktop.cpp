/*
 * Tests the desktop helpers in the Platform namespace. They cover integer-to-colour conversion in
 * both directions, the resolution of Japanese font names to installed Japanese families with the
 * expected pitch, the beep counter, the plain-text clipboard round trip, and screen size in twips.
 * The font rows depend on initTestCase having installed the font substitutes first.
 */
#include "platform/desktop.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace Platform;

class tst_Desktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before any test function, so the substitutes are in place for the font-name
        // rows.
        installFontSubstitutes();
    }

    void colourConversions_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("color");
        QTest::newRow("black") << 0 << QColor(0, 0, 0);
        // 16777215 is 0xFFFFFF, so all three bytes are 255.
        QTest::newRow("white") << 16777215 << QColor(255, 255, 255);
        QTest::newRow("red is the low byte") << 255 << QColor(255, 0, 0);
        QTest::newRow("dark red") << 128 << QColor(128, 0, 0);
        QTest::newRow("green") << 256 * 200 << QColor(0, 200, 0);
        QTest::newRow("blue") << 65536 * 17 << QColor(0, 0, 17);
        // Red is the low byte, green the second (times 256) and blue the third (times 65536): 1 +
        // 512 + 196608 = 197121 gives (1, 2, 3).
        QTest::newRow("mixed") << (1 + 256 * 2 + 65536 * 3) << QColor(1, 2, 3);
    }

    void colourConversions()
    {
        QFETCH(int, value);
        QFETCH(QColor, color);
        // Both directions are checked on every row, so each value must round-trip exactly.
        QCOMPARE(colorFromValue(value), color);
        QCOMPARE(colorToValue(color), value);
    }

    void japaneseFontNamesResolveToJapaneseFonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fixedPitch");
        // The half-width katakana spelling and the full-width spelling must both land on a
        // fixed-pitch family, while the P variant must be proportional.
        QTest::newRow("half-width MS Gothic") << u"MSｺﾞｼｯｸ"_s << true;
        QTest::newRow("full-width MS Gothic") << u"ＭＳ ゴシック"_s << true;
        QTest::newRow("MS PGothic") << u"ＭＳ Ｐゴシック"_s << false;
    }

    void japaneseFontNamesResolveToJapaneseFonts()
    {
        QFETCH(QString, name);
        QFETCH(bool, fixedPitch);
        QFont font(name);
        font.setPointSize(9);
        const QFontInfo info(font);
        // The family that QFont actually resolved, not the requested name, must be one that
        // supports Japanese writing.
        QVERIFY2(QFontDatabase::families(QFontDatabase::Japanese).contains(info.family()),
                 qPrintable(info.family()));
        // Fixed pitch as the terminal needs it: every half-width character equally wide.
        const QFontMetricsF metrics(font);
        // 'i' and 'W' differ in width in any proportional font, so equal advances mean fixed
        // pitch.
        const bool sameWidths = metrics.horizontalAdvance(u'i')
                                == metrics.horizontalAdvance(u'W');
        QVERIFY2(sameWidths == fixedPitch, qPrintable(info.family()));
    }

    void beepsAreCounted()
    {
        // Measured relative to the count at entry, so earlier beeps do not matter.
        const int before = beepCount();
        Beep();
        Beep();
        QCOMPARE(beepCount(), before + 2);
    }

    void clipboardHoldsPlainText()
    {
        // CR LF and Japanese text must both survive the round trip unchanged.
        const QString text = u"受信データ\r\nline 2"_s;
        Clipboard::SetText(text);
        QCOMPARE(Clipboard::GetText(), text);
        Clipboard::Clear();
        QCOMPARE(Clipboard::GetText(), QString());
    }

    void screenSizeIsInTwips()
    {
        const QSize pixels = QGuiApplication::primaryScreen()->geometry().size();
        // Fifteen twips per pixel: a screen 1920 pixels wide reports 28800.
        QCOMPARE(Screen::Width(), pixels.width() * 15);
        QCOMPARE(Screen::Height(), pixels.height() * 15);
    }
};

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
