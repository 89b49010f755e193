#include "serial/portassign.h"

#include "platform/appinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Serial {

const QString ByIdFolder = u"/dev/serial/by-id/"_s;
const QString ByPathFolder = u"/dev/serial/by-path/"_s;

namespace {

using Platform::PortLinkInfo;
using Platform::SerialDeviceInfo;

bool isOwnTarget(const QString &target)
{
    return target.startsWith(ByIdFolder) || target.startsWith(ByPathFolder);
}

// The record of the links the program made: one line each, "<n>\t<target>\t<by-path name>".
const QString RecordName = u".assigned"_s;

struct Recorded
{
    QString target;
    QString socket;
};

QMap<int, Recorded> readRecord(const QString &folder)
{
    QMap<int, Recorded> record;
    QFile file(QDir(folder).filePath(RecordName));
    if (!QFileInfo(file.fileName()).isFile() || file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly))
        return record;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\t');
        bool ok = false;
        const int n = fields.value(0).toInt(&ok);
        if (ok && n >= 1 && n <= 255 && fields.size() >= 2)
            record.insert(n, {QString::fromUtf8(fields.at(1)), QString::fromUtf8(fields.value(2))});
    }
    return record;
}

void writeRecord(const QString &folder, const QMap<int, Recorded> &record)
{
    QSaveFile file(QDir(folder).filePath(RecordName));
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (auto it = record.begin(); it != record.end(); ++it)
        file.write(QByteArray::number(it.key()) + '\t' + it->target.toUtf8() + '\t' + it->socket.toUtf8() + '\n');
    file.commit();
}

// Whether the entry COM<n> in `folder` is a link the program made and still as it made it.
bool isOwnLink(const QString &path, const QMap<int, Recorded> &record, int n)
{
    const QFileInfo entry(path);
    return entry.isSymLink() && record.contains(n) && record.value(n).target == entry.symLinkTarget();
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

    // An own link to a by-id name that is now shared goes to the socket of the adapter it was
    // made for, when an adapter is there: the shared name follows whichever came last.
    for (PortLinkInfo &link : current) {
        if (!link.own || !link.target.startsWith(ByIdFolder) || link.ownSocket.isEmpty())
            continue;
        for (qsizetype i = 0; i < devices.size(); ++i) {
            const SerialDeviceInfo &d = devices[i];
            if (!shared[i] || d.byPath != link.ownSocket)
                continue;
            const bool taken = std::any_of(current.begin(), current.end(),
                                           [&](const PortLinkInfo &l) { return l.target == d.byPath; });
            if (!taken) {
                link.target = d.byPath;
                made.append({link.number, d.byPath, true, d.byPath});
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
        return !used.contains(n) && !listed.contains(u"/dev/ttyS%1"_s.arg(n - 1));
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
        made.append({n, target, false, d.byPath});
    }
    return made;
}

QString portsFolder()
{
    return QDir(App::folder()).filePath(u"ports"_s);
}

QList<PortAssignment> assignPortNumbers()
{
    const QList<SerialDeviceInfo> devices = Platform::serialDevices();
    if (devices.isEmpty())
        return {};
    const QString folder = portsFolder();
    return makePortLinks(folder, assignPorts(devices, withOwnLinks(folder, Platform::linksIn(folder))));
}

QList<PortLinkInfo> withOwnLinks(const QString &folder, QList<PortLinkInfo> links)
{
    const QMap<int, Recorded> record = readRecord(folder);
    for (PortLinkInfo &link : links) {
        const auto it = record.find(link.number);
        if (it != record.end() && it->target == link.target
            && QFileInfo(QDir(folder).filePath(u"COM%1"_s.arg(link.number))).isSymLink()) {
            link.own = true;
            link.ownSocket = it->socket;
        }
    }
    return links;
}

QList<PortAssignment> makePortLinks(const QString &folder, const QList<PortAssignment> &wanted)
{
    QList<PortAssignment> made;
    if (wanted.isEmpty() || !QDir().mkpath(folder))
        return made;
    QMap<int, Recorded> record = readRecord(folder);
    // Entries whose link is gone or was changed by hand are no longer the program's.
    for (auto it = record.begin(); it != record.end();) {
        if (isOwnLink(QDir(folder).filePath(u"COM%1"_s.arg(it.key())), record, it.key()))
            ++it;
        else
            it = record.erase(it);
    }
    for (const PortAssignment &a : wanted) {
        const QString path = QDir(folder).filePath(u"COM%1"_s.arg(a.number));
        const QFileInfo existing(path);
        if (a.replaces) {
            // Only a link of the program's own is ever replaced.
            if (!isOwnLink(path, record, a.number) || !QFile::remove(path))
                continue;
        } else if (existing.exists() || existing.isSymLink()) {
            continue;
        }
        if (QFile::link(a.target, path)) {
            record.insert(a.number, {a.target, a.socket});
            made.append(a);
        }
    }
    writeRecord(folder, record);
    return made;
}

} // namespace Serial
