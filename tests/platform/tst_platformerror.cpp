// Values quoted in failure descriptions are cut to what a message box can hold.
#include "platform/platformerror.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_PlatformError : public QObject
{
    Q_OBJECT

private slots:
    void shortened_data();
    void shortened();
};

void tst_PlatformError::shortened_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // U+2026 replaces the last kept character, so a shortened value is at most maxQuotedLength
    // long.
    const QString ellipsis(QChar(0x2026));
    const QString full(Platform::maxQuotedLength, u'a');
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << u"9600,N,8,1"_s << u"9600,N,8,1"_s;
    QTest::newRow("exactly the limit") << full << full;
    // One over the limit keeps maxQuotedLength - 1 characters plus the ellipsis.
    QTest::newRow("one over") << full + u'b' << full.chopped(1) + ellipsis;
    // 1 << 20 is 1048576 characters, still cut to the same length.
    QTest::newRow("megabytes") << QString(1 << 20, u'x')
                               << QString(Platform::maxQuotedLength - 1, u'x') + ellipsis;
    QTest::newRow("Japanese") << QString(100, QChar(0x65E5)) << QString(Platform::maxQuotedLength - 1, QChar(0x65E5)) + ellipsis;
    // A character outside the BMP that the cut would split is left out whole.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // The pair fills UTF-16 positions maxQuotedLength - 2 and - 1. Keeping maxQuotedLength - 1
    // units would split it, so the cut goes before it and the result is one unit shorter than the
    // limit.
    const QString split = QString(Platform::maxQuotedLength - 2, u'a') + pair + u"tail"_s;
    QTest::newRow("surrogate pair at the cut")
        << split << QString(Platform::maxQuotedLength - 2, u'a') + ellipsis;
}

void tst_PlatformError::shortened()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(Platform::shortened(value), expected);
}

QTEST_GUILESS_MAIN(tst_PlatformError)
#include "tst_platformerror.moc"
