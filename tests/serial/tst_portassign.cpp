// Which USB adapter gets which COM number, and what its link points at.
#include "serial/portassign.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Platform::PortLinkInfo;
using Platform::SerialDeviceInfo;
using Serial::PortAssignment;

using Devices = QList<SerialDeviceInfo>;
using Links = QList<PortLinkInfo>;
using Assignments = QList<PortAssignment>;

namespace {

// Two adapters with serial numbers, so each has a by-id name of its own.
const QString IdA = u"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0"_s;
const QString IdB = u"/dev/serial/by-id/usb-Prolific_USB-Serial_Controller_B77-if00-port0"_s;
// Two adapters of one kind without a serial number: udev gives both this name.
const QString IdCh = u"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"_s;
// Two socket names that differ only in the USB port, "usb-0:1" against "usb-0:2".
const QString Path1 = u"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"_s;
const QString Path2 = u"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"_s;

// Defaults to an adapter with a serial number; the rows for adapters of one kind pass an empty
// serial with one vendor and product id.
SerialDeviceInfo usb(const QString &node, const QString &byId, const QString &byPath = QString(),
                     const QString &serial = u"S1"_s, quint16 vid = 0x0403, quint16 pid = 0x6001)
{
    SerialDeviceInfo d;
    d.systemLocation = node;
    d.usb = true;
    d.byId = byId;
    d.byPath = byPath;
    d.serialNumber = serial;
    d.vendorId = vid;
    d.productId = pid;
    return d;
}

SerialDeviceInfo uart(const QString &node)
{
    SerialDeviceInfo d;
    d.systemLocation = node;
    return d;
}

// A link in the ports folder that the program did not make: own is false and no socket is
// recorded.
PortLinkInfo link(int n, const QString &target, const QString &resolved = QString())
{
    return {n, target, resolved, false, QString()};
}

// A link the program made for the adapter in USB socket `socket`.
PortLinkInfo ownLink(int n, const QString &target, const QString &resolved, const QString &socket)
{
    // A program-made link remembers the by-path socket it was made for, so it can follow that
    // adapter later.
    return {n, target, resolved, true, socket};
}

} // namespace

class tst_PortAssign : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void assignPorts_data();
    void assignPorts();
    void linksMadeAndLeftAlone();
};

void tst_PortAssign::assignPorts_data()
{
    QTest::addColumn<Devices>("devices");
    QTest::addColumn<Links>("links");
    QTest::addColumn<Assignments>("expected");

    const QString usb0 = u"/dev/ttyUSB0"_s;
    const QString usb1 = u"/dev/ttyUSB1"_s;

    QTest::newRow("no adapter, a UART only") << Devices{uart(u"/dev/ttyS0"_s)} << Links{} << Assignments{};
    // New adapters are numbered from COM3 upward; the third field of an assignment says whether it
    // replaces a link already there.
    QTest::newRow("one new adapter") << Devices{usb(usb0, IdA)} << Links{} << Assignments{{3, IdA, false}};
    QTest::newRow("two new adapters")
        << Devices{usb(usb0, IdA), usb(usb1, IdB, QString(), u"B77"_s, 0x067b, 0x2303)} << Links{}
        << Assignments{{3, IdA, false}, {4, IdB, false}};
    // An adapter that a link already resolves to needs no assignment, so the list is empty.
    QTest::newRow("adapter keeps its number")
        << Devices{usb(usb1, IdA)} << Links{link(5, IdA, usb1)} << Assignments{};
    // A link whose target is not plugged in still holds COM3, so the other adapter gets COM4.
    QTest::newRow("unplugged adapter keeps its number")
        << Devices{usb(usb0, IdB)} << Links{link(3, IdA)} << Assignments{{4, IdB, false}};
    QTest::newRow("hand-made link in the way")
        << Devices{usb(usb0, IdA)} << Links{link(3, u"/dev/pts/7"_s, u"/dev/pts/7"_s)}
        << Assignments{{4, IdA, false}};
    // Any link that resolves to the adapter's node numbers it, even at COM8 or under another name.
    QTest::newRow("hand-made link to the node numbers the adapter")
        << Devices{usb(usb0, IdA)} << Links{link(8, usb0, usb0)} << Assignments{};
    QTest::newRow("hand-made link by another name numbers the adapter")
        << Devices{usb(usb0, IdA)} << Links{link(8, u"/dev/myradio"_s, usb0)} << Assignments{};
    // The UART at /dev/ttyS2 keeps COM3 here, so the adapter gets COM4.
    QTest::newRow("listed UART keeps its default number")
        << Devices{uart(u"/dev/ttyS2"_s), usb(usb0, IdA)} << Links{} << Assignments{{4, IdA, false}};
    Links full;
    for (int n = 1; n <= 16; ++n)
        full << link(n, u"/dev/pts/%1"_s.arg(n));
    // With COM1 to COM16 taken, numbering goes on to COM17.
    QTest::newRow("number above 16") << Devices{usb(usb0, IdA)} << full << Assignments{{17, IdA, false}};
    Links all;
    for (int n = 3; n <= 255; ++n)
        all << link(n, u"/dev/pts/%1"_s.arg(n));
    // With COM3 to COM255 taken nothing is assigned, though COM1 and COM2 are free.
    QTest::newRow("no number left") << Devices{usb(usb0, IdA)} << all << Assignments{};
    // Without a by-id name the link points at the device node itself.
    QTest::newRow("adapter without a by-id name")
        << Devices{usb(u"/dev/ttyACM0"_s, QString(), Path1)} << Links{}
        << Assignments{{3, u"/dev/ttyACM0"_s, false}};
    // A by-id name shared by two adapters tells them apart by neither, so each gets its socket
    // name.
    QTest::newRow("two adapters share a by-id name")
        << Devices{usb(usb0, IdCh, Path1, QString(), 0x1a86, 0x7523), usb(usb1, IdCh, Path2, QString(), 0x1a86, 0x7523)}
        << Links{} << Assignments{{3, Path1, false}, {4, Path2, false}};
    // Two adapters of one kind without serial numbers take their socket names even if only one of
    // them shows the by-id name.
    QTest::newRow("same kind without serial, one by-id name left")
        << Devices{usb(usb0, QString(), Path1, QString(), 0x1a86, 0x7523), usb(usb1, IdCh, Path2, QString(), 0x1a86, 0x7523)}
        << Links{} << Assignments{{3, Path1, false}, {4, Path2, false}};
    QTest::newRow("same kind with serial numbers keep by-id")
        << Devices{usb(usb0, IdA, Path1, u"A1"_s), usb(usb1, IdB, Path2, u"A2"_s)} << Links{}
        << Assignments{{3, IdA, false}, {4, IdB, false}};
    // The first adapter got COM3 alone; a second of its kind plugged in takes the shared
    // by-id name over. COM3 stays with the first, by the socket it was made for.
    const Devices sharedPair{usb(usb0, QString(), Path1, QString(), 0x1a86, 0x7523),
                             usb(usb1, IdCh, Path2, QString(), 0x1a86, 0x7523)};
    // COM3 was made for the socket Path1, so it is re-pointed there (replaces) rather than left on
    // the by-id name the second adapter now holds.
    QTest::newRow("own by-id link keeps its adapter by socket once shared")
        << sharedPair << Links{ownLink(3, IdCh, usb1, Path1)} << Assignments{{3, Path1, true}, {4, Path2, false}};
    // The socket this link was made for is empty, so COM3 is left alone and both adapters take new
    // numbers.
    QTest::newRow("own by-id link whose socket is empty stays")
        << sharedPair << Links{ownLink(3, IdCh, usb1, u"/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0"_s)}
        << Assignments{{4, Path1, false}, {5, Path2, false}};
    QTest::newRow("hand-made by-id link is never re-pointed")
        << sharedPair << Links{link(3, IdCh, usb1)} << Assignments{{4, Path1, false}, {5, Path2, false}};
    // The hand-made link to Path2 numbers that adapter, so only the first one gets COM3.
    QTest::newRow("hand link by socket numbers a shared adapter")
        << Devices{usb(usb0, IdCh, Path1, QString(), 0x1a86, 0x7523), usb(usb1, IdCh, Path2, QString(), 0x1a86, 0x7523)}
        << Links{link(9, Path2, usb1)} << Assignments{{3, Path1, false}};
}

void tst_PortAssign::assignPorts()
{
    QFETCH(Devices, devices);
    QFETCH(Links, links);
    QFETCH(Assignments, expected);
    const Assignments got = Serial::assignPorts(devices, links);
    QStringList shown;
    for (const PortAssignment &a : got)
        shown << u"COM%1 -> %2%3"_s.arg(a.number).arg(a.target, a.replaces ? u" (replaces)"_s : QString());
    // The assignments actually made are printed when the lists differ.
    QVERIFY2(got == expected, qPrintable(shown.join(u"; "_s)));
}

void tst_PortAssign::linksMadeAndLeftAlone()
{
#ifndef Q_OS_UNIX
    QSKIP("port links are symbolic links");
#endif
    // What is in the ports folder already: links by hand (one to a by-id name), a link the
    // program made, a plain file and a folder, each where an assignment wants a link.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"ports"_s);
    QVERIFY(QDir().mkpath(folder));
    const auto at = [&](int n) { return QDir(folder).filePath(u"COM%1"_s.arg(n)); };
    // Makes COM4 as the program's own link to IdCh for socket Path1, which withOwnLinks reports
    // below.
    QCOMPARE(Serial::makePortLinks(folder, {{4, IdCh, false, Path1}}), (Assignments{{4, IdCh, false}}));
    QVERIFY(QFile::link(u"/dev/ttyUSB0"_s, at(3)));
    QVERIFY(QFile::link(IdCh, at(9)));
    { QFile f(at(5)); QVERIFY(f.open(QIODevice::WriteOnly)); f.write("x"); }
    QVERIFY(QDir().mkpath(at(6)));

    // Only the program's own link counts as its own.
    const Links seen = Serial::withOwnLinks(folder, {link(3, u"/dev/ttyUSB0"_s), link(4, IdCh), link(9, IdCh)});
    QVERIFY(!seen[0].own && seen[1].own && !seen[2].own);
    QCOMPARE(seen[1].ownSocket, Path1);

    const Assignments wanted{{3, IdA, true}, {4, Path1, true}, {5, IdB, false}, {6, IdB, false},
                             {7, IdB, false}, {8, IdA, true}, {9, Path2, true}};
    const Assignments made = Serial::makePortLinks(folder, wanted);
    // Only COM4, the program's own, is re-pointed, and only COM7, an empty slot, is made; the hand
    // links, the file, the folder and the "replaces" with nothing at COM8 are left.
    QCOMPARE(made, (Assignments{{4, Path1, true}, {7, IdB, false}}));
    QCOMPARE(QFileInfo(at(3)).symLinkTarget(), u"/dev/ttyUSB0"_s);   // never replaced
    QCOMPARE(QFileInfo(at(4)).symLinkTarget(), Path1);
    QVERIFY(QFileInfo(at(5)).isFile() && !QFileInfo(at(5)).isSymLink());
    QVERIFY(QFileInfo(at(6)).isDir());
    QCOMPARE(QFileInfo(at(7)).symLinkTarget(), IdB);
    QVERIFY(!QFileInfo(at(8)).isSymLink());   // "replaces" with nothing there makes nothing
    QCOMPARE(QFileInfo(at(9)).symLinkTarget(), IdCh);   // by hand, though to a by-id name

    // A link of the program's changed by hand is the operator's from then on.
    QVERIFY(QFile::remove(at(7)) && QFile::link(u"/dev/ttyUSB3"_s, at(7)));
    // Once the target is changed by hand, the link is no longer the program's own.
    QVERIFY(!Serial::withOwnLinks(folder, {link(7, u"/dev/ttyUSB3"_s)})[0].own);
    // So an assignment that would replace it makes nothing and leaves the operator's target.
    QVERIFY(Serial::makePortLinks(folder, {{7, IdA, true}}).isEmpty());
    QCOMPARE(QFileInfo(at(7)).symLinkTarget(), u"/dev/ttyUSB3"_s);

    // A folder that is not there yet is made.
    const QString fresh = dir.filePath(u"new/ports"_s);
    // The missing folder and its parent are created before the link is made.
    QCOMPARE(Serial::makePortLinks(fresh, {{3, IdA, false}}), (Assignments{{3, IdA, false}}));
    QCOMPARE(QFileInfo(QDir(fresh).filePath(u"COM3"_s)).symLinkTarget(), IdA);
}

// No application object is made; these calls need none.
QTEST_APPLESS_MAIN(tst_PortAssign)
#include "tst_portassign.moc"
