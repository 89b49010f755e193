#pragma once
// COM numbers for USB serial adapters, so an adapter keeps its number whatever device node
// the system gives it this time.
//
// A port number n opens what <application folder>/ports/COM<n> points at (see
// Platform::MSComm::devicePathFor). The program makes such links for USB adapters itself:
//
//   assignPorts(devices, links)   the pure rule. `devices` are the system's serial devices,
//       `links` the COM<n> entries of the ports folder. A USB adapter that no link reaches
//       gets the lowest free number from 3 up (to 255), pointing at its by-id name, or its
//       own device node where it has none. A number is free when no entry of the ports
//       folder holds it (dangling links included) and the system does not list its default
//       device /dev/ttyS<n-1>. Adapters are taken in the order given.
//       Two present adapters whose by-id name is not their own (the same by-id name, or the
//       same USB vendor and product id and neither with a serial number: udev then gives one
//       name to both) are linked by their by-path name (stable per USB socket) instead.
//       An adapter is reached by a link whose target is its by-path name, its device node,
//       its by-id name while that is its own, or (for other links) whose target resolves to
//       its device node.
//   Own links: the links the program made, as its record in the ports folder (.assigned:
//       number, target, and the by-path name of the adapter it was made for) says, while the
//       link still holds the recorded target. Only one of them is ever changed: an own link
//       to a by-id name that two present adapters now share is pointed at the by-path name
//       it was made for, when an adapter is present there, so it keeps opening the adapter
//       it was given to (udev points the shared name at the adapter plugged in last). Every
//       other entry of the ports folder, above all a link made by hand (even one to a by-id
//       name), is never changed or removed, and its number is never given to anything else.
//
//   assignPortNumbers()   lists the system's devices and the ports folder, applies the rule
//       and makes the links (creating the folder). Failures to make a link are skipped: the
//       adapter then keeps no number until the next try. Returns the links it made.
//   makePortLinks(folder, wanted)   the last step of it: makes the links `wanted` in `folder`
//       and records them as own, replacing only an own link where `replaces` says so; an
//       entry in the way that is not an own link (made by hand, a file, a folder) stays and
//       its assignment is skipped.
//   withOwnLinks(folder, links)   `links` with `own` and `ownSocket` set from the record.

#include "platform/portinfo.h"

#include <QList>
#include <QString>

#include <utility>

namespace Serial {

struct PortAssignment
{
    PortAssignment() = default;
    PortAssignment(int number, QString target, bool replaces = false, QString socket = QString())
        : number(number), target(std::move(target)), replaces(replaces), socket(std::move(socket))
    {
    }

    int number = 0;        // COM<number>
    QString target;        // the path the link is to hold
    bool replaces = false; // an own link of that number exists and is pointed elsewhere
    QString socket;        // by-path name of the adapter it is for (recorded; not compared)

    bool operator==(const PortAssignment &o) const
    {
        return number == o.number && target == o.target && replaces == o.replaces;
    }
};

extern const QString ByIdFolder;     // "/dev/serial/by-id/"
extern const QString ByPathFolder;   // "/dev/serial/by-path/"

QList<PortAssignment> assignPorts(const QList<Platform::SerialDeviceInfo> &devices,
                                  const QList<Platform::PortLinkInfo> &links);

QList<PortAssignment> assignPortNumbers();
QList<PortAssignment> makePortLinks(const QString &folder, const QList<PortAssignment> &wanted);
QList<Platform::PortLinkInfo> withOwnLinks(const QString &folder, QList<Platform::PortLinkInfo> links);

// The ports folder, <application folder>/ports.
QString portsFolder();

} // namespace Serial
