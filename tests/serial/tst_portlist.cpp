// What each COM number opens, as the port box and --list-ports tell the operator.
#include "platform/appinfo.h"
#include "ptydevice.h"
#include "serial/portassign.h"
#include "serial/portlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Serial::PortDescription;

// The cases check three things: the one-line summary of a port, whether a COM number counts as
// present for each kind of link target, and the text that lists all linked ports.
class tst_PortList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void summary_data();
    void summary();
    void presence_data();
    void presence();
    void listText();

private:
    QTemporaryDir m_home;
};

// XDG_DATA_HOME is pointed at a temporary folder before any case runs, so the data-folder paths
// these cases link COM numbers under resolve there for this run.
void tst_PortList::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
}

// Description and maker are joined as "description (maker)". When only one is known, it is shown
// alone. With neither, the dash is dropped. When no device answers, the no-device notice stands in
// their place.
void tst_PortList::summary_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("description and maker") << true << u"FT232R USB UART"_s << u"FTDI"_s
                                           << u"COM3: /dev/ttyUSB0 — FT232R USB UART (FTDI)"_s;
    QTest::newRow("description only") << true << u"USB Serial"_s << QString() << u"COM3: /dev/ttyUSB0 — USB Serial"_s;
    QTest::newRow("maker only") << true << QString() << u"Prolific"_s << u"COM3: /dev/ttyUSB0 — Prolific"_s;
    QTest::newRow("nothing reported") << true << QString() << QString() << u"COM3: /dev/ttyUSB0"_s;
    QTest::newRow("nothing answers") << false << QString() << QString()
                                     << u"COM3: /dev/ttyUSB0 — 応答するデバイスがありません"_s;
}

void tst_PortList::summary()
{
    QFETCH(bool, present);
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, expected);
    PortDescription port;
    port.number = 3;
    port.path = u"/dev/ttyUSB0"_s;
    port.present = present;
    port.description = description;
    port.manufacturer = manufacturer;
    QCOMPARE(Serial::portSummary(port), expected);
}

void tst_PortList::presence_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("present");
    QTest::newRow("pseudo-terminal") << "pty" << true;
    QTest::newRow("dangling link") << "dangling" << false;
    QTest::newRow("regular file") << "file" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("no link, no UART") << "none" << false;
}

// Only a pseudo-terminal counts as present; a link to a missing path, a regular file or a folder
// does not. With no link at all, the port falls back to /dev/ttyS199, and linkTarget stays empty.
void tst_PortList::presence()
{
    QFETCH(QString, kind);
    QFETCH(bool, present);
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QTemporaryDir scratch;
    const int n = 200;   // /dev/ttyS199 by default: no machine has that UART
    // Any leftover COM200 link is removed before the case and again after it, so one row cannot
    // see the link another row made.
    QFile::remove(QDir(Serial::portsFolder()).filePath(u"COM%1"_s.arg(n)));
    QString target;
    if (kind == u"pty")
        target = device.slavePath();
    else if (kind == u"dangling")
        target = scratch.filePath(u"ttyUSB9"_s);
    else if (kind == u"file")
        QVERIFY(QFile(target = scratch.filePath(u"plain"_s)).open(QIODevice::WriteOnly));
    else if (kind == u"folder")
        target = scratch.path();
    if (!target.isEmpty())
        QVERIFY(PtyDevice::linkPort(n, target));

    // describePort is called with an empty second argument, so presence must come from the link
    // target itself.
    const PortDescription port = Serial::describePort(n, {});
    QCOMPARE(port.present, present);
    QCOMPARE(port.linkTarget, target);
    QCOMPARE(port.path, target.isEmpty() ? u"/dev/ttyS199"_s : target);
    QFile::remove(QDir(Serial::portsFolder()).filePath(u"COM%1"_s.arg(n)));
}

// COM5 points at a live pseudo-terminal and COM12 at a missing path. Each line gives the number,
// presence, path, the no-device notice when absent, and the link in parentheses.
void tst_PortList::listText()
{
    PtyDevice device;
    QVERIFY2(device.isOpen(), qPrintable(device.errorString()));
    QVERIFY(device.linkAs(5));
    const QString gone = u"/nonexistent/ttyUSB9"_s;
    QVERIFY(PtyDevice::linkPort(12, gone));

    const QStringList lines = Serial::portListText().split(u'\n');
    const QString pty = device.slavePath();
    QVERIFY2(lines.contains(u"COM5  デバイスあり  %1  (ports/COM5 -> %1)"_s.arg(pty)), qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.contains(u"COM12  デバイスなし  %1 — 応答するデバイスがありません  (ports/COM12 -> %1)"_s.arg(gone)),
             qPrintable(lines.join(u'\n')));
    // In number order: 5 before 12.
    const qsizetype at5 = lines.indexOf(u"COM5  デバイスあり  %1  (ports/COM5 -> %1)"_s.arg(pty));
    const qsizetype at12 = lines.indexOf(u"COM12  デバイスなし  %1 — 応答するデバイスがありません  (ports/COM12 -> %1)"_s.arg(gone));
    // Lines are ordered by number, so COM5 precedes COM12 even though "COM12" sorts first as text.
    QVERIFY(at5 < at12);
}

QTEST_GUILESS_MAIN(tst_PortList)
#include "tst_portlist.moc"
