#pragma once
// What each COM number opens, for the operator: the settings dialog's port box and
// `pel-kora --list-ports`. Needs no display and no open port; reads the ports folder and the
// system's device list, never opens a device.
//
//   knownPorts(devices)     the COM numbers the program knows, in number order: every COM<n>
//                           entry of the ports folder, and n for each /dev/ttyS<n-1> the
//                           system lists that no entry overrides.
//   describePort(n, devices)   what number n opens (Platform::MSComm::devicePathFor), the link
//                           behind it, and whether a device answers there: the system lists
//                           it, or it is a device node that is no /dev/ttyS node (a
//                           pseudo-terminal, say; a /dev/ttyS node the system does not list
//                           has no UART behind it).
//   portSummary(port)       "COM3: /dev/ttyUSB0 — FT232R USB UART (FTDI)": the path, then the
//                           description and maker as the system reports them (either may be
//                           missing); for a number where nothing answers
//                           "COM2: /dev/ttyS1 — 応答するデバイスがありません".
//   portListText()          what --list-ports prints: one line per known number,
//                           "COM3  デバイスあり  <summary text>  (ports/COM3 -> <link target>)", the
//                           link part only where a link names the device, then one line per
//                           device the system lists that no number opens (an adapter with no
//                           number yet, a port such as /dev/ttyAMA0 that only a link made by
//                           hand numbers: "番号なし  デバイスあり  ..."). A line
//                           "ﾎﾟｰﾄが見つかりません。" when there is nothing at all.

#include "platform/portinfo.h"

#include <QList>
#include <QString>

namespace Serial {

struct PortDescription
{
    int number = 0;
    QString path;          // the device the number opens
    QString linkTarget;    // the target of ports/COM<n>, empty without a link
    bool present = false;  // a device answers at `path`
    QString description;   // as the system reports the device, possibly empty
    QString manufacturer;
};

QList<int> knownPorts(const QList<Platform::SerialDeviceInfo> &devices);
PortDescription describePort(int number, const QList<Platform::SerialDeviceInfo> &devices);
QString portSummary(const PortDescription &port);
QString portListText();

} // namespace Serial
