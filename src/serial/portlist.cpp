/*
 * Builds the operator's view of COM numbers from two sources read afresh on each call: the COM<n>
 * entries of the ports folder and the device list passed in. knownPorts merges and sorts the
 * numbers. describePort resolves one number to its device path and checks whether something
 * answers there. portListText runs both over every known number, then adds the listed devices that
 * no number reached. No device is opened: presence comes from the system's list or from the type
 * of the file at the path.
 */
#include "serial/portlist.h"

#include "platform/serialport.h"
#include "serial/portassign.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Serial {

namespace {

// A device node the system does not list, other than a /dev/ttyS node (those exist whether
// or not a UART is behind them).
bool answersUnlisted(const QString &path)
{
    if (path.startsWith(u"/dev/ttyS"_s))
        return false;
    const QFileInfo info(path);
    // A device node is neither a folder nor a regular file, so a missing path or a plain file
    // counts as nothing answering.
    return info.exists() && !info.isDir() && !info.isFile();
}

QString detailText(const PortDescription &port)
{
    if (!port.present)
        return u"応答するデバイスがありません"_s;
    if (port.description.isEmpty())
        return port.manufacturer;
    if (port.manufacturer.isEmpty())
        return port.description;
    return port.description + u" ("_s + port.manufacturer + u')';
}

// "/dev/ttyUSB0 — FT232R USB UART (FTDI)"
QString deviceText(const PortDescription &port)
{
    const QString detail = detailText(port);
    return detail.isEmpty() ? port.path : port.path + u" — "_s + detail;
}

} // namespace

QList<int> knownPorts(const QList<Platform::SerialDeviceInfo> &devices)
{
    QList<int> numbers;
    for (const Platform::PortLinkInfo &link : Platform::linksIn(portsFolder()))
        numbers.append(link.number);
    for (const Platform::SerialDeviceInfo &d : devices) {
        if (!d.systemLocation.startsWith(u"/dev/ttyS"_s))
            continue;
        bool ok = false;
        // The digits after the nine characters of "/dev/ttyS" give the index: /dev/ttyS0 gives 1
        // and /dev/ttyS4 gives 5. Anything but digits after the prefix fails toInt and is skipped.
        const int n = QStringView(d.systemLocation).mid(9).toInt(&ok) + 1;
        // A number that a ports-folder entry already holds is not added twice, and numbers outside
        // 1 to 255 are dropped.
        if (ok && n >= 1 && n <= 255 && !numbers.contains(n))
            numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

PortDescription describePort(int number, const QList<Platform::SerialDeviceInfo> &devices)
{
    PortDescription port;
    port.number = number;
    port.path = Platform::MSComm::devicePathFor(number);
    const QFileInfo link(QDir(portsFolder()).filePath(u"COM%1"_s.arg(number)));
    // Only a symbolic link records a target; a plain file or a folder named COM<n> leaves
    // linkTarget empty.
    if (link.isSymLink())
        port.linkTarget = link.symLinkTarget();
    for (const Platform::SerialDeviceInfo &d : devices) {
        if (d.systemLocation == port.path) {
            port.present = true;
            port.description = d.description;
            port.manufacturer = d.manufacturer;
            return port;
        }
    }
    // The path is not in the system's list, so presence falls back to the file-type check.
    port.present = answersUnlisted(port.path);
    return port;
}

QString portSummary(const PortDescription &port)
{
    return u"COM%1: "_s.arg(port.number) + deviceText(port);
}

QString portListText()
{
    const QList<Platform::SerialDeviceInfo> devices = Platform::serialDevices();
    QString out;
    QSet<QString> opened;
    for (int n : knownPorts(devices)) {
        const PortDescription port = describePort(n, devices);
        // Each path a known number opens is remembered, so the second pass lists only devices that
        // are left without a number.
        opened.insert(port.path);
        out += u"COM%1  "_s.arg(n) + (port.present ? u"デバイスあり  "_s : u"デバイスなし  "_s)
            + deviceText(port);
        if (!port.linkTarget.isEmpty())
            out += u"  (ports/COM%1 -> "_s.arg(n) + port.linkTarget + u')';
        out += u'\n';
    }
    for (const Platform::SerialDeviceInfo &d : devices) {
        // Every device the system lists that no number opens: an adapter not numbered yet, or
        // a port such as /dev/ttyAMA0 that only a link made by hand can give a number.
        if (opened.contains(d.systemLocation))
            continue;
        PortDescription port;
        port.path = d.systemLocation;
        port.present = true;
        port.description = d.description;
        port.manufacturer = d.manufacturer;
        out += u"番号なし  デバイスあり  "_s + deviceText(port) + u'\n';
    }
    if (out.isEmpty())
        out = u"ﾎﾟｰﾄが見つかりません。\n"_s;
    return out;
}

} // namespace Serial
