#include "serial/portassign.h"

#include "platform/appinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace Serial {

namespace {

using Platform::PortLinkInfo;
using Platform::SerialDeviceInfo;

bool isOwnTarget(const QString &target)
{
    return target.startsWith(ByIdFolder) || target.startsWith(ByPathFolder);
}

// Whether two adapters get one by-id name from udev: the same name, or the same kind with
// no serial number to tell them apart (the name then points at one of them only).
bool shareById(const SerialDeviceInfo &a, const SerialDeviceInfo &b)
{
    if (!a.byId.isEmpty() && a.byId == b.byId)
        return true;
    return a.serialNumber.isEmpty() && b.serialNumber.isEmpty() && a.vendorId != 0
        && a.vendorId == b.vendorId && a.productId == b.productId;
}

bool reaches(const PortLinkInfo &link, const SerialDeviceInfo &d, bool byIdShared)
{
    if (link.target == d.systemLocation || (!d.byPath.isEmpty() && link.target == d.byPath))
        return true;
    if (!d.byId.isEmpty() && link.target == d.byId)
        return !byIdShared;
    return !isOwnTarget(link.target) && !link.resolved.isEmpty() && link.resolved == d.systemLocation;
}

} // namespace

QList<PortAssignment> assignPorts(const QList<SerialDeviceInfo> &devices, const QList<PortLinkInfo> &links)
{
    // The adapters whose by-id name is not their own.
    QList<bool> shared(devices.size(), false);
    for (qsizetype i = 0; i < devices.size(); ++i) {
        for (qsizetype j = 0; j < devices.size(); ++j) {
            if (i != j && devices[i].usb && devices[j].usb && shareById(devices[i], devices[j]))
                shared[i] = true;
        }
    }

    QList<PortAssignment> made;
    QList<PortLinkInfo> current = links;

    // An own link to a by-id name that is now shared follows the adapter it reaches today,
    // by that adapter's socket.
    for (PortLinkInfo &link : current) {
        if (!link.target.startsWith(ByIdFolder) || link.resolved.isEmpty())
            continue;
        for (qsizetype i = 0; i < devices.size(); ++i) {
            const SerialDeviceInfo &d = devices[i];
            if (!shared[i] || d.systemLocation != link.resolved || d.byPath.isEmpty())
                continue;
            const bool taken = std::any_of(current.begin(), current.end(),
                                           [&](const PortLinkInfo &l) { return l.target == d.byPath; });
            if (!taken) {
                link.target = d.byPath;
                made.append({link.number, d.byPath, true});
            }
            break;
        }
    }

    QSet<int> used;
    for (const PortLinkInfo &link : current)
        used.insert(link.number);
    QSet<QString> listed;
    for (const SerialDeviceInfo &d : devices)
        listed.insert(d.systemLocation);
    const auto isFree = [&](int n) {
        return !used.contains(n) && !listed.contains(QStringLiteral("/dev/ttyS%1").arg(n - 1));
    };

    for (qsizetype i = 0; i < devices.size(); ++i) {
        const SerialDeviceInfo &d = devices[i];
        if (!d.usb)
            continue;
        const bool numbered = std::any_of(current.begin(), current.end(),
                                          [&](const PortLinkInfo &l) { return reaches(l, d, shared[i]); });
        if (numbered)
            continue;
        int n = 3;
        while (n <= 255 && !isFree(n))
            ++n;
        if (n > 255)
            break;
        QString target = shared[i] ? d.byPath : d.byId;
        if (target.isEmpty())
            target = d.systemLocation;
        used.insert(n);
        made.append({n, target, false});
    }
    return made;
}

QString portsFolder()
{
    return QDir(App::folder()).filePath(QStringLiteral("ports"));
}

QList<PortAssignment> assignPortNumbers()
{
    const QList<SerialDeviceInfo> devices = Platform::serialDevices();
    if (devices.isEmpty())
        return {};
    const QString folder = portsFolder();
    return makePortLinks(folder, assignPorts(devices, Platform::linksIn(folder)));
}

QList<PortAssignment> makePortLinks(const QString &folder, const QList<PortAssignment> &wanted)
{
    QList<PortAssignment> made;
    if (wanted.isEmpty() || !QDir().mkpath(folder))
        return made;
    for (const PortAssignment &a : wanted) {
        const QString path = QDir(folder).filePath(QStringLiteral("COM%1").arg(a.number));
        const QFileInfo existing(path);
        if (a.replaces) {
            // Only a link of the program's own is ever replaced.
            if (!existing.isSymLink() || !isOwnTarget(existing.symLinkTarget()) || !QFile::remove(path))
                continue;
        } else if (existing.exists() || existing.isSymLink()) {
            continue;
        }
        if (QFile::link(a.target, path))
            made.append(a);
    }
    return made;
}

} // namespace Serial
