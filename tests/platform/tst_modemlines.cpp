// What every open and reopen does to DTR and RTS, against a fake of the port's lines.
#include "fakemodemlines.h"
#include "platform/modemlines.h"

#include <QTest>

using Platform::ModemLine;
using Set = FakeModemLines::Set;

// Runs each row twice, after a first open and after a reopen, and checks which line writes
// applyLinesAtOpen makes and where the lines end up.
class tst_ModemLines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void linesAtOpen_data();
    void linesAtOpen();
};

void tst_ModemLines::linesAtOpen_data()
{
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("hasOutputLines");
    // The expected writes to DTR and RTS, in the order the fake records them.
    QTest::addColumn<QList<Set>>("sets");

    const Set dtrOn{ModemLine::Dtr, true}, dtrOff{ModemLine::Dtr, false};
    const Set rtsOn{ModemLine::Rts, true}, rtsOff{ModemLine::Rts, false};
    QTest::newRow("both on: set, not left to the system") << true << true << 0 << true << QList<Set>{dtrOn, rtsOn};
    QTest::newRow("both off") << false << false << 0 << true << QList<Set>{dtrOff, rtsOff};
    QTest::newRow("DTR off, RTS on") << false << true << 0 << true << QList<Set>{dtrOff, rtsOn};
    QTest::newRow("XON/XOFF") << true << false << 1 << true << QList<Set>{dtrOn, rtsOff};
    // Handshaking 2 and 3 leave RTS to the handshake, so only DTR is written; handshaking 1 still
    // writes RTS.
    QTest::newRow("RTS/CTS leaves RTS to the handshake") << false << false << 2 << true << QList<Set>{dtrOff};
    QTest::newRow("both handshakes leave RTS too") << true << true << 3 << true << QList<Set>{dtrOn};
    // Without output lines, both writes are still attempted, and modemLinesSupported reports
    // false.
    QTest::newRow("a device without the lines gets both tries") << false << true << 0 << false << QList<Set>{dtrOff, rtsOn};
}

void tst_ModemLines::linesAtOpen()
{
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    QFETCH(int, handshaking);
    QFETCH(bool, hasOutputLines);
    QFETCH(QList<Set>, sets);

    FakeModemLines port;
    port.handshaking = handshaking;
    port.hasOutputLines = hasOutputLines;
    // The system raised both lines at the open; a reopen after the operator changed them by
    // hand puts back the same choice.
    for (const char *when : {"open", "reopen"}) {
        // Each round starts with both lines raised, as the system leaves them at an open.
        port.lines = ModemLine::Dtr | ModemLine::Rts;
        port.sets.clear();
        if (qstrcmp(when, "open") == 0) {
            port.open();
        } else {
            // DTR is flipped by hand before the port is lost, and the record is cleared after the
            // reopen, so only the writes made by applyLinesAtOpen are compared.
            port.setDtr(!dtr);
            port.lose();
            port.sets.clear();
            port.reopen();
        }
        Platform::applyLinesAtOpen(port, dtr, rts);
        QCOMPARE(port.sets, sets);
        QCOMPARE(port.modemLinesSupported(), hasOutputLines);
        if (hasOutputLines) {
            QCOMPARE(port.lines.testFlag(ModemLine::Dtr), dtr);
            // With handshaking 2 or 3, RTS keeps the raised state it had at the open.
            QCOMPARE(port.lines.testFlag(ModemLine::Rts), handshaking >= 2 || rts);
        }
    }
}

QTEST_GUILESS_MAIN(tst_ModemLines)
#include "tst_modemlines.moc"
