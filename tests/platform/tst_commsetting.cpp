// The split and join of a line-settings text.
#include "platform/commsetting.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_CommSetting : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void join();
};

// Each row gives a text, whether it splits into exactly four comma-separated fields, and those
// fields. Fields keep their blanks and letters untouched, so a split text joins back to itself.
void tst_CommSetting::split_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("fourFields");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("default") << "9600,N,8,1" << true << QStringList{u"9600"_s, u"N"_s, u"8"_s, u"1"_s};
    QTest::newRow("1.5 stop bits") << "115200,e,7,1.5" << true << QStringList{u"115200"_s, u"e"_s, u"7"_s, u"1.5"_s};
    // Kept as they are: the port says what it cannot use.
    QTest::newRow("empty fields") << ",,," << true << QStringList{u""_s, u""_s, u""_s, u""_s};
    QTest::newRow("blanks and letters") << " 9600,x ,8,one" << true << QStringList{u" 9600"_s, u"x "_s, u"8"_s, u"one"_s};
    // Three or five fields, a trailing comma's fifth empty field, an empty text and another
    // separator all give no value.
    QTest::newRow("three fields") << "9600,N,8" << false << QStringList{};
    QTest::newRow("five fields") << "9600,N,8,1,0" << false << QStringList{};
    QTest::newRow("trailing comma") << "9600,N,8,1," << false << QStringList{};
    QTest::newRow("empty text") << "" << false << QStringList{};
    QTest::newRow("semicolons") << "9600;N;8;1" << false << QStringList{};
}

void tst_CommSetting::split()
{
    QFETCH(QString, setting);
    QFETCH(bool, fourFields);
    QFETCH(QStringList, fields);
    const std::optional<CommSetting> split = splitCommSetting(setting);
    QCOMPARE(split.has_value(), fourFields);
    if (!split)
        return;
    // Fields come back in baud, parity, data, stop order, and joining them must give back the
    // exact input, e.g. " 9600,x ,8,one".
    QCOMPARE((QStringList{split->baud, split->parity, split->data, split->stop}), fields);
    QCOMPARE(joinCommSetting(*split), setting);
}

void tst_CommSetting::join()
{
    QCOMPARE(joinCommSetting({u"19200"_s, u"O"_s, u"7"_s, u"2"_s}),
             u"19200,O,7,2"_s);
    // A value-initialised setting joins to three bare commas.
    QCOMPARE(joinCommSetting({}), u",,,"_s);
}

QTEST_GUILESS_MAIN(tst_CommSetting)
#include "tst_commsetting.moc"
