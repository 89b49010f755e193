// The modem lamps against a fake of the port's lines, and once on a pseudo-terminal.

#include "fakemodemlines.h"
#include "serial/modemlamps.h"

#ifdef Q_OS_UNIX
#include "platform/appinfo.h"
#include "platform/serialport.h"
#include "ptydevice.h"
#endif

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Platform::ModemLine;
using Platform::ModemLineSet;
using State = ModemLamps::State;
using Lamps = ModemLamps::Lamps;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ModemLamps::Lamps)

namespace QTest {
template <>
char *toString(const ModemLamps::Lamps &lamps)
{
    const char *state = lamps.state == State::Off ? "Off" : lamps.state == State::Lit ? "Lit" : "Unavailable";
    return qstrdup(QByteArray(state).append(" lines 0x").append(QByteArray::number(int(lamps.lines), 16)).constData());
}
} // namespace QTest

class tst_ModemLamps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void eachLineOnAndOff_data();
    void eachLineOnAndOff();
    void nothingReadWhileClosed();
    void onePerPeriodWhileOpen();
    void failedReadStopsUntilNextLink_data();
    void failedReadStopsUntilNextLink();
    void announcedChangeIsReadAtOnce();
    void portGoingAwayTurnsLampsOff();
    void pseudoTerminalHasNoLamps();

private:
    QTemporaryDir m_home;
};

void tst_ModemLamps::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
}

void tst_ModemLamps::eachLineOnAndOff_data()
{
    QTest::addColumn<ModemLine>("line");
    QTest::newRow("CTS") << ModemLine::Cts;
    QTest::newRow("DSR") << ModemLine::Dsr;
    QTest::newRow("DCD") << ModemLine::Dcd;
    QTest::newRow("RI") << ModemLine::Ri;
    QTest::newRow("DTR") << ModemLine::Dtr;
    QTest::newRow("RTS") << ModemLine::Rts;
}

void tst_ModemLamps::eachLineOnAndOff()
{
    QFETCH(ModemLine, line);

    // The other lines are on, so a lamp that follows the wrong line shows.
    const ModemLineSet others = ModemLineSet(0x3f) & ~ModemLineSet(line);
    FakeModemLines port;
    port.lines = others;
    ModemLamps lamps(port);
    QSignalSpy changed(&lamps, &ModemLamps::lampsChanged);
    port.open();
    QCOMPARE(lamps.lamps(), (Lamps{State::Lit, others}));
    QCOMPARE(changed.count(), 1);

    // The device changes the line by itself: seen within two periods, and told once.
    port.change(others | line);
    QTRY_COMPARE_WITH_TIMEOUT(lamps.lamps(), (Lamps{State::Lit, others | line}), 2 * ModemLamps::PeriodMs);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).value<Lamps>(), (Lamps{State::Lit, others | line}));
    port.change(others);
    QTRY_COMPARE_WITH_TIMEOUT(lamps.lamps(), (Lamps{State::Lit, others}), 2 * ModemLamps::PeriodMs);
    QCOMPARE(changed.count(), 3);
}

void tst_ModemLamps::nothingReadWhileClosed()
{
    FakeModemLines port;
    port.lines = ModemLine::Cts | ModemLine::Dsr;
    ModemLamps lamps(port);
    QCOMPARE(lamps.lamps(), Lamps{});
    QVERIFY(!lamps.reading());
    QTest::qWait(3 * ModemLamps::PeriodMs);
    QCOMPARE(port.reads, 0);

    port.open();
    QVERIFY(lamps.reading());
    QCOMPARE(lamps.lamps(), (Lamps{State::Lit, ModemLine::Cts | ModemLine::Dsr}));
    QTRY_VERIFY(port.reads >= 2);

    // Closed again: off, and the timer is gone.
    port.close();
    QVERIFY(!lamps.reading());
    QCOMPARE(lamps.lamps(), Lamps{});
    const int reads = port.reads;
    QTest::qWait(3 * ModemLamps::PeriodMs);
    QCOMPARE(port.reads, reads);
}

void tst_ModemLamps::onePerPeriodWhileOpen()
{
    // An idle open link costs one read a period, never a loop: count the reads over a while.
    FakeModemLines port;
    ModemLamps lamps(port);
    QElapsedTimer timer;
    timer.start();
    port.open();
    QTRY_VERIFY(port.reads >= 8);
    const qint64 elapsed = timer.elapsed();
    // A coarse timer may come up to 5 % early; the open itself reads once.
    const qint64 most = elapsed * 100 / (ModemLamps::PeriodMs * 95) + 2;
    QVERIFY2(port.reads <= most, qPrintable(u"%1 reads in %2 ms"_s.arg(port.reads).arg(elapsed)));
}

void tst_ModemLamps::failedReadStopsUntilNextLink_data()
{
    // How the link goes on after the failure; the lamps read again only on a new link.
    QTest::addColumn<QString>("then");
    QTest::newRow("reopened after a loss") << "lose, reopen";
    QTest::newRow("closed and opened") << "close, open";
}

void tst_ModemLamps::failedReadStopsUntilNextLink()
{
    QFETCH(QString, then);

    FakeModemLines port;
    port.lines = ModemLine::Dcd;
    ModemLamps lamps(port);
    port.open();
    QCOMPARE(lamps.lamps(), (Lamps{State::Lit, ModemLine::Dcd}));

    port.readFails = true;
    QTRY_COMPARE_WITH_TIMEOUT(lamps.lamps().state, State::Unavailable, 2 * ModemLamps::PeriodMs);
    QCOMPARE(lamps.lamps().lines, ModemLineSet());
    QVERIFY(!lamps.reading());
    const int reads = port.reads;
    QTest::qWait(3 * ModemLamps::PeriodMs);
    QCOMPARE(port.reads, reads);

    // The device would answer now, and says its lines changed: still not read on this link.
    port.readFails = false;
    port.change(ModemLine::Cts, true);
    QCOMPARE(port.reads, reads);
    QCOMPARE(lamps.lamps().state, State::Unavailable);

    if (then.startsWith(u"lose")) {
        port.lose();
        QCOMPARE(lamps.lamps().state, State::Unavailable);   // "—" while the device is away
        QVERIFY(!lamps.reading());
        port.reopen();
    } else {
        port.close();
        QCOMPARE(lamps.lamps(), Lamps{});
        port.open();
    }
    QCOMPARE(lamps.lamps(), (Lamps{State::Lit, ModemLine::Cts}));
    QVERIFY(lamps.reading());
}

void tst_ModemLamps::announcedChangeIsReadAtOnce()
{
    // A line set through the port, or a change the port was told of, shows without a wait.
    FakeModemLines port;
    ModemLamps lamps(port);
    port.open();
    QCOMPARE(lamps.lamps(), (Lamps{State::Lit, {}}));
    QCOMPARE(port.setDtr(true), Platform::ModemLineResult::Done);
    QCOMPARE(lamps.lamps(), (Lamps{State::Lit, ModemLine::Dtr}));
    port.change(ModemLine::Dtr | ModemLine::Ri, true);
    QCOMPARE(lamps.lamps(), (Lamps{State::Lit, ModemLine::Dtr | ModemLine::Ri}));

    // A lost link is not read for such a change.
    port.lose();
    const int reads = port.reads;
    port.change(ModemLine::Cts, true);
    QCOMPARE(port.reads, reads);
}

void tst_ModemLamps::portGoingAwayTurnsLampsOff()
{
    auto port = std::make_unique<FakeModemLines>();
    ModemLamps lamps(*port);
    port->open();
    QVERIFY(lamps.reading());
    port.reset();
    QVERIFY(!lamps.reading());
    QCOMPARE(lamps.lamps(), Lamps{});
    QTest::qWait(2 * ModemLamps::PeriodMs);
}

void tst_ModemLamps::pseudoTerminalHasNoLamps()
{
#ifdef Q_OS_UNIX
    // A pseudo-terminal has no modem lines: "—" from the open on, and nothing read after it.
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(1));
    Platform::MSComm comm;
    ModemLamps lamps(comm);
    QCOMPARE(lamps.lamps(), Lamps{});
    comm.setPortOpen(true);
    QCOMPARE(lamps.lamps(), (Lamps{State::Unavailable, {}}));
    QVERIFY(!lamps.reading());

    // The link itself works.
    QVERIFY(device.write("up"));
    QTRY_COMPARE(comm.InBufferCount(), 2);
    QCOMPARE(comm.Input(), u"up"_s);

    comm.setPortOpen(false);
    QCOMPARE(lamps.lamps(), Lamps{});
#else
    QSKIP("pseudo-terminals are POSIX");
#endif
}

QTEST_GUILESS_MAIN(tst_ModemLamps)
#include "tst_modemlamps.moc"
