// The modem-line items of the line menu from the link's state, with no window.
#include "serial/modemitems.h"

#include <QTest>

using Platform::ModemLine;
using Platform::ModemLineSet;

namespace QTest {
// Lets QCOMPARE print both sides on a failure, for example "DTR enabled checked, RTS disabled,
// break enabled".
template <>
char *toString(const ModemItems &items)
{
    const auto item = [](const ModemItem &i) {
        return QByteArray(i.enabled ? "enabled" : "disabled") + (i.checked ? " checked" : "");
    };
    const QByteArray text = "DTR " + item(items.dtr) + ", RTS " + item(items.rts) + ", break "
        + (items.breakEnabled ? "enabled" : "disabled");
    // Returned as a copy made by qstrdup, since QTest frees the string it is given.
    return qstrdup(text.constData());
}
} // namespace QTest

class tst_ModemItems : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void items_data();
    void items();
};

void tst_ModemItems::items_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<ModemLineSet>("lines");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<ModemItems>("expected");

    const ModemLineSet both = ModemLine::Dtr | ModemLine::Rts;
    const ModemLineSet inputs = ModemLine::Cts | ModemLine::Dsr | ModemLine::Dcd | ModemLine::Ri;
    // Each ModemItem is {enabled, checked}; each ModemItems is {DTR, RTS, break enabled}.
    const ModemItem off{true, false}, on{true, true}, disabledOff{false, false}, disabledOn{false, true};

    // While the link is closed every item is disabled and unchecked, whatever lines are left over
    // or whatever handshake is set.
    QTest::newRow("closed") << false << 0 << ModemLineSet() << true << ModemItems{disabledOff, disabledOff, false};
    QTest::newRow("closed, lines left from the last link") << false << 0 << both << true
                                                          << ModemItems{disabledOff, disabledOff, false};
    QTest::newRow("closed, hardware handshake") << false << 2 << both << true << ModemItems{disabledOff, disabledOff, false};
    QTest::newRow("open, both on") << true << 0 << both << true << ModemItems{on, on, true};
    QTest::newRow("open, both off, inputs on") << true << 0 << inputs << true << ModemItems{off, off, true};
    QTest::newRow("open, DTR only") << true << 0 << ModemLineSet(ModemLine::Dtr) << true << ModemItems{on, off, true};
    QTest::newRow("open, RTS only") << true << 0 << ModemLineSet(ModemLine::Rts) << true << ModemItems{off, on, true};
    // Handshake code 1 leaves RTS enabled; codes 2 and 3 disable the RTS item, while its check
    // still follows the line.
    QTest::newRow("XON/XOFF leaves RTS free") << true << 1 << both << true << ModemItems{on, on, true};
    QTest::newRow("RTS/CTS drives RTS") << true << 2 << both << true << ModemItems{on, disabledOn, true};
    QTest::newRow("both drive RTS") << true << 3 << ModemLineSet(ModemLine::Dtr) << true << ModemItems{on, disabledOff, true};
    // With no modem lines the items stay enabled but are never checked, though both lines are set.
    QTest::newRow("no modem lines: enabled, never checked") << true << 0 << both << false << ModemItems{off, off, true};
    QTest::newRow("no modem lines, hardware handshake") << true << 3 << both << false << ModemItems{off, disabledOff, true};
}

void tst_ModemItems::items()
{
    QFETCH(bool, open);
    QFETCH(int, handshaking);
    QFETCH(ModemLineSet, lines);
    QFETCH(bool, supported);
    QFETCH(ModemItems, expected);

    // The function takes the state as plain values, so each row is checked with no port and no
    // window.
    QCOMPARE(modemItems(open, handshaking, lines, supported), expected);
}

// No application object with a GUI is made, because modemItems is a plain function.
QTEST_GUILESS_MAIN(tst_ModemItems)
#include "tst_modemitems.moc"
