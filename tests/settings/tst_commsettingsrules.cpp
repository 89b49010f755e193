// What the communication settings dialog shows for stored settings, and stores back.
#include "settings/commsettingsrules.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Tests the dialog's rules without widgets: parity names and letters, splitting a stored setting,
// what the boxes show, and when the boxes are refused.
class tst_CommSettingsRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parity_data();
    void parity();
    void split_data();
    void split();
    void shown_data();
    void shown();
    void refusal_data();
    void refusal();
};

void tst_CommSettingsRules::parity_data()
{
    // Columns: a stored letter, the name shown for it, and the letter stored back from the box.
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("storedBack");
    QTest::newRow("E") << "E" << "偶数" << "E";
    QTest::newRow("e") << "e" << "偶数" << "E";
    QTest::newRow("N") << "N" << "なし" << "N";
    QTest::newRow("n") << "n" << "なし" << "N";
    QTest::newRow("O") << "O" << "奇数" << "O";
    QTest::newRow("o") << "o" << "奇数" << "O";
    // No name: the dialog shows the letter itself, and OK keeps it.
    QTest::newRow("M") << "M" << "" << "M";
    // An empty letter gives an empty name and is stored back empty.
    QTest::newRow("empty") << "" << "" << "";
}

void tst_CommSettingsRules::parity()
{
    QFETCH(QString, letter);
    QFETCH(QString, name);
    QFETCH(QString, storedBack);
    QCOMPARE(parityName(letter), name);
    // The box holds the name where there is one, and otherwise the letter, so the text passed to
    // parityLetter is exactly what the box would hold.
    QCOMPARE(parityLetter(name.isEmpty() ? letter : name), storedBack);
}

void tst_CommSettingsRules::split_data()
{
    // A setting splits when it has at least three commas. Empty fields are allowed.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("splits");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("default") << "9600,N,8,1" << true << QStringList{u"9600"_s, u"N"_s, u"8"_s, u"1"_s};
    QTest::newRow("stop 1.5") << "9600,N,8,1.5" << true << QStringList{u"9600"_s, u"N"_s, u"8"_s, u"1.5"_s};
    QTest::newRow("115200") << "115200,e,7,2" << true << QStringList{u"115200"_s, u"e"_s, u"7"_s, u"2"_s};
    QTest::newRow("empty stop") << "9600,N,8," << true << QStringList{u"9600"_s, u"N"_s, u"8"_s, u""_s};
    QTest::newRow("empty baud") << ",N,8,1" << true << QStringList{u""_s, u"N"_s, u"8"_s, u"1"_s};
    // A field wider than one character, as typed into the dialog, is read by its commas.
    QTest::newRow("wide data") << "9600,N,10,1" << true << QStringList{u"9600"_s, u"N"_s, u"10"_s, u"1"_s};
    QTest::newRow("wide parity") << "9600,EV,8,1" << true << QStringList{u"9600"_s, u"EV"_s, u"8"_s, u"1"_s};
    // Everything after the third comma is the stop bits, commas included.
    QTest::newRow("comma in stop") << "9600,N,8,1,5" << true << QStringList{u"9600"_s, u"N"_s, u"8"_s, u"1,5"_s};
    QTest::newRow("no comma") << "9600" << false << QStringList{};
    QTest::newRow("empty") << "" << false << QStringList{};
    QTest::newRow("too short") << "9600,N,8" << false << QStringList{};
    // Three fields never split, however wide they are.
    QTest::newRow("wide and short") << "9600,NN,8" << false << QStringList{};
}

void tst_CommSettingsRules::split()
{
    QFETCH(QString, setting);
    QFETCH(bool, splits);
    QFETCH(QStringList, fields);
    const std::optional<CommSetting> got = splitByPosition(setting);
    QCOMPARE(got.has_value(), splits);
    if (got)
        QCOMPARE((QStringList{got->baud, got->parity, got->data, got->stop}), fields);
}

void tst_CommSettingsRules::shown_data()
{
    // Columns: stored setting and handshake, the four box texts, the handshake option shown, and
    // the replacement lines that get reported.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("handshake");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("replaced");
    QTest::newRow("default") << "9600,N,8,1" << "0" << QStringList{u"9600"_s, u"なし"_s, u"8"_s, u"1"_s} << 0
                             << QStringList{};
    QTest::newRow("lower e, code 3") << "9600,e,8,1" << "3" << QStringList{u"9600"_s, u"偶数"_s, u"8"_s, u"1"_s}
                                     << 3 << QStringList{};
    QTest::newRow("unnamed parity") << "9600,M,8,1" << "1" << QStringList{u"9600"_s, u"M"_s, u"8"_s, u"1"_s} << 1
                                    << QStringList{};
    // A setting that cannot be split is replaced by 9600,N,8,1 and reported. The valid handshake 2
    // is kept.
    QTest::newRow("cannot split") << "fast" << "2" << QStringList{u"9600"_s, u"なし"_s, u"8"_s, u"1"_s} << 2
                                  << QStringList{u"回線設定 \"fast\" → 9600,N,8,1"_s};
    // A handshake outside 0 to 3 is shown as 0, while the setting is kept as it was.
    QTest::newRow("handshake 7") << "19200,O,7,2" << "7" << QStringList{u"19200"_s, u"奇数"_s, u"7"_s, u"2"_s} << 0
                                 << QStringList{u"ﾊﾝﾄﾞｼｪｲｸ \"7\" → 0"_s};
    QTest::newRow("handshake -1") << "9600,N,8,1" << "-1" << QStringList{u"9600"_s, u"なし"_s, u"8"_s, u"1"_s} << 0
                                  << QStringList{u"ﾊﾝﾄﾞｼｪｲｸ \"-1\" → 0"_s};
    QTest::newRow("both") << "" << "x" << QStringList{u"9600"_s, u"なし"_s, u"8"_s, u"1"_s} << 0
                          << QStringList{u"回線設定 \"\" → 9600,N,8,1"_s, u"ﾊﾝﾄﾞｼｪｲｸ \"x\" → 0"_s};
}

void tst_CommSettingsRules::shown()
{
    QFETCH(QString, setting);
    QFETCH(QString, handshake);
    QFETCH(QStringList, boxes);
    QFETCH(int, code);
    QFETCH(QStringList, replaced);
    // The port is passed straight through, whatever the setting holds.
    const SettingsShown got = settingsShown(u"4"_s, setting, handshake);
    QCOMPARE(got.port, u"4"_s);
    QCOMPARE((QStringList{got.baud, got.parity, got.data, got.stop}), boxes);
    QCOMPARE(got.handshake, code);
    QCOMPARE(got.replaced, replaced);
    if (!replaced.isEmpty()) {
        for (const QString &line : replaced)
            QVERIFY(replacedMessage(got.replaced).contains(line));
    }
}

void tst_CommSettingsRules::refusal_data()
{
    // The boxes, in this order: port, baud rate, parity, data bits, stop bits.
    QTest::addColumn<QStringList>("boxes");   // port, baud rate, parity, data bits, stop bits
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("firstBox");
    QTest::newRow("all filled") << QStringList{u"1"_s, u"9600"_s, u"なし"_s, u"8"_s, u"1"_s} << u""_s << -1;
    QTest::newRow("typed values") << QStringList{u"COM7"_s, u"115200"_s, u"M"_s, u"10"_s, u"1.5"_s} << u""_s << -1;
    // A comma in the stop bits is accepted, since splitting gives the stop bits everything after
    // the third comma.
    QTest::newRow("comma in stop bits") << QStringList{u"1"_s, u"9600"_s, u"なし"_s, u"8"_s, u"1,5"_s} << u""_s << -1;
    QTest::newRow("parity empty") << QStringList{u"1"_s, u"9600"_s, u""_s, u"8"_s, u"1"_s}
                                  << u"ﾊﾟﾘﾃｨｰを指定してください。"_s << 2;
    // Several empty boxes are named in one sentence. The focus goes to the first of them in box
    // order.
    QTest::newRow("three empty") << QStringList{u"1"_s, u"9600"_s, u""_s, u""_s, u""_s}
                                 << u"ﾊﾟﾘﾃｨｰ、ﾃﾞｰﾀ長、ｽﾄｯﾌﾟﾋﾞｯﾄを指定してください。"_s << 2;
    QTest::newRow("port empty") << QStringList{u""_s, u"9600"_s, u"なし"_s, u"8"_s, u"1"_s}
                                << u"ﾎﾟｰﾄを指定してください。"_s << 0;
    QTest::newRow("comma in baud rate") << QStringList{u"1"_s, u"9600,8"_s, u"なし"_s, u"8"_s, u"1"_s}
                                        << u"ﾎﾞｰﾚｰﾄに「,」は使えません。"_s << 1;
    QTest::newRow("comma in data bits") << QStringList{u"1"_s, u"9600"_s, u"なし"_s, u"8,1"_s, u"1"_s}
                                        << u"ﾃﾞｰﾀ長に「,」は使えません。"_s << 3;
    // Empty boxes are reported first, then boxes holding commas, on a new line after \r. The first
    // box is still the earliest one at fault, which here is parity.
    QTest::newRow("both kinds") << QStringList{u"1"_s, u"9600"_s, u"N,E"_s, u""_s, u"1"_s}
                                << u"ﾃﾞｰﾀ長を指定してください。\rﾊﾟﾘﾃｨｰに「,」は使えません。"_s << 2;
}

void tst_CommSettingsRules::refusal()
{
    QFETCH(QStringList, boxes);
    QFETCH(QString, message);
    QFETCH(int, firstBox);
    const std::array<QString, 5> texts{boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]};
    const std::array<QString, 5> names{u"ﾎﾟｰﾄ"_s, u"ﾎﾞｰﾚｰﾄ"_s, u"ﾊﾟﾘﾃｨｰ"_s, u"ﾃﾞｰﾀ長"_s, u"ｽﾄｯﾌﾟﾋﾞｯﾄ"_s};
    // Starting at -2 proves that boxesRefusal writes the index, and that it writes -1 when nothing
    // is refused.
    int first = -2;
    QCOMPARE(boxesRefusal(texts, names, &first), message);
    QCOMPARE(first, firstBox);
    if (!message.isEmpty())
        return;
    // What may be stored is shown again in the same boxes.
    const QString setting = joinCommSetting({texts[1], parityLetter(texts[2]), texts[3], texts[4]});
    const SettingsShown again = settingsShown(texts[0], setting, u"0"_s);
    QCOMPARE((QStringList{again.port, again.baud, again.parity, again.data, again.stop}), boxes);
    QVERIFY(again.replaced.isEmpty());
}

// These rules need no window system.
QTEST_GUILESS_MAIN(tst_CommSettingsRules)
#include "tst_commsettingsrules.moc"
