/*
 * Collects the serial devices and COM<n> links as plain data. serialDevices() reads both udev
 * folders once into maps keyed by canonical device path. It then looks up each QSerialPortInfo's
 * canonical path in both maps. linksIn() keeps only the entries whose names comNumber accepts.
 * currentUserName() asks the password database for the effective user, falling back to the
 * environment.
 */
#include "platform/portinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// The links in a udev folder by the device each reaches: canonical device path -> link path,
// the first in name order winning.
QHash<QString, QString> linksByDevice(const QString &folder)
{
    QHash<QString, QString> byDevice;
    // System is needed because it lists links that resolve to device nodes, which Files alone
    // leaves out. Name order is what makes "first wins" hold.
    const QFileInfoList links = QDir(folder).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &link : links) {
        const QString device = link.canonicalFilePath();
        // An empty canonical path means a dangling link. The contains check keeps the earliest
        // name for a device.
        if (!device.isEmpty() && !byDevice.contains(device))
            byDevice.insert(device, link.absoluteFilePath());
    }
    return byDevice;
}

// The n of "COM<n>", 0 when the name is not that (leading zeros and signs are not).
int comNumber(const QString &name)
{
    // This needs at least one character after the prefix, and that character must not be 0. So
    // "COM" and "COM07" give 0.
    if (!name.startsWith(u"COM"_s) || name.size() < 4 || name.at(3) == u'0')
        return 0;
    bool ok = false;
    const int n = QStringView(name).mid(3).toInt(&ok);
    // toInt accepts a sign, so each character is checked as a digit. "COM+5" gives 0.
    for (QChar c : QStringView(name).mid(3)) {
        if (c < u'0' || c > u'9')
            return 0;
    }
    // "COM256" is out of range and gives 0. A digit string too long for int makes ok false, which
    // also gives 0.
    return ok && n >= 1 && n <= 255 ? n : 0;
}

} // namespace

QList<SerialDeviceInfo> serialDevices()
{
    const QHash<QString, QString> byId = linksByDevice(u"/dev/serial/by-id"_s);
    const QHash<QString, QString> byPath = linksByDevice(u"/dev/serial/by-path"_s);
    QList<SerialDeviceInfo> devices;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        SerialDeviceInfo d;
        d.systemLocation = port.systemLocation();
        d.description = port.description();
        d.manufacturer = port.manufacturer();
        d.serialNumber = port.serialNumber();
        if (port.hasVendorIdentifier())
            d.vendorId = port.vendorIdentifier();
        if (port.hasProductIdentifier())
            d.productId = port.productIdentifier();
        // The canonical path is what matches the map keys, even when the system location is itself
        // a link.
        const QString canonical = QFileInfo(d.systemLocation).canonicalFilePath();
        d.byId = byId.value(canonical);
        d.byPath = byPath.value(canonical);
        d.usb = port.hasVendorIdentifier() || !d.byId.isEmpty();
        devices.append(d);
    }
    // Length decides first, so /dev/ttyS0 (10 characters) sorts before /dev/ttyUSB0 (12). Only
    // equal lengths compare as text.
    std::sort(devices.begin(), devices.end(), [](const SerialDeviceInfo &a, const SerialDeviceInfo &b) {
        // ttyUSB2 before ttyUSB10.
        if (a.systemLocation.size() != b.systemLocation.size())
            return a.systemLocation.size() < b.systemLocation.size();
        return a.systemLocation < b.systemLocation;
    });
    return devices;
}

QList<PortLinkInfo> linksIn(const QString &folder)
{
    QList<PortLinkInfo> links;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const int n = comNumber(entry.fileName());
        if (n == 0)
            continue;
        PortLinkInfo link;
        link.number = n;
        link.target = entry.isSymLink() ? entry.symLinkTarget() : entry.absoluteFilePath();
        // This is empty when the link is dangling.
        link.resolved = entry.canonicalFilePath();
        links.append(link);
    }
    std::sort(links.begin(), links.end(), [](const PortLinkInfo &a, const PortLinkInfo &b) { return a.number < b.number; });
    return links;
}

QString currentUserName()
{
#ifdef Q_OS_UNIX
    // A null entry or an empty name falls through to the environment.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    // USER first, then USERNAME when USER is unset or empty.
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("USERNAME") : user;
}

} // namespace Platform
