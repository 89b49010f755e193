// The display settings' rules that need no window: the whole font size and the colour list.

#include "settings/displayrules.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// Checks two helpers that need no window: turning a point size into the whole size that is stored,
// and naming each entry of the colour list. Each `_data` slot lists inputs with the expected
// results, and the slot of the same name fetches one row and compares.
class TestDisplayRules : public QObject
{
    Q_OBJECT

private slots:
    void fontSize_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("whole");
        QTest::newRow("whole size") << 9.0 << 9;
        // A half goes to the even neighbour in both signs: 10.5 gives 10, 11.5 gives 12, -2.5
        // gives -2 and -3.5 gives -4. Any other value goes to the nearest whole number.
        QTest::newRow("half, even below") << 10.5 << 10;
        QTest::newRow("half, odd below") << 11.5 << 12;
        QTest::newRow("just under half") << 10.49 << 10;
        QTest::newRow("just over half") << 10.51 << 11;
        QTest::newRow("half to zero") << 0.5 << 0;
        QTest::newRow("one and a half") << 1.5 << 2;
        QTest::newRow("negative half") << -2.5 << -2;
        QTest::newRow("negative, odd below") << -3.5 << -4;
        QTest::newRow("largest") << 32767.0 << 32767;
        // Results are held to the 16-bit signed range, -32768 to 32767. Infinity clamps to the
        // top, and NaN gives 0.
        QTest::newRow("past the largest") << 40000.0 << 32767;
        QTest::newRow("past the smallest") << -40000.0 << -32768;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 32767;
        QTest::newRow("not a number") << std::nan("") << 0;
    }
    void fontSize()
    {
        QFETCH(double, points);
        QFETCH(int, whole);
        QCOMPARE(int(fontSizeFromPoints(points)), whole);
    }

    void colourNames_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("text") << 0 << u" ﾃｷｽﾄの文字  "_s;
        QTest::newRow("text background") << 1 << u" ﾃｷｽﾄの背景  "_s;
        QTest::newRow("input box") << 2 << u" 入力ﾎﾞｯｸｽの文字  "_s;
        QTest::newRow("input box background") << 3 << u" 入力ﾎﾞｯｸｽの背景  "_s;
        // An index outside 0 to 3 gives a null string, not an error.
        QTest::newRow("below") << -1 << QString();
        QTest::newRow("above") << 4 << QString();
    }
    void colourNames()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(colourElementName(index), name);
    }
};

QTEST_GUILESS_MAIN(TestDisplayRules)
#include "tst_displayrules.moc"
