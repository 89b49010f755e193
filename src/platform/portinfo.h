#pragma once
// The serial devices the system reports, as plain data for the rules above the platform.
//
//   serialDevices()   every port QSerialPortInfo lists (it leaves out /dev/ttyS nodes without
//                     a UART behind them), sorted by device path, each with the names udev
//                     gives it under /dev/serial/by-id and /dev/serial/by-path (empty where
//                     there is none: those folders hold USB and platform devices only). When
//                     several links point at the same device the first in name order is
//                     taken. Two adapters of one kind without a serial number share one by-id
//                     name, which then points at only one of them: the other has none here.
//                     Reads the system only; never opens a device.
//   linksIn(folder)   the links and files named COM<n> (n from 1 to 255) in `folder`, by number:
//                     the link's own target text made absolute, unresolved, and the device
//                     it reaches now (empty when nothing is there).
//   currentUserName() the name of the user the program runs as (effective user id), for
//                     advice such as the group a user must join.

#include <QList>
#include <QString>

namespace Platform {

struct SerialDeviceInfo
{
    QString systemLocation;   // the device node, e.g. /dev/ttyUSB0
    QString description;      // as the system reports it, e.g. "FT232R USB UART"
    QString manufacturer;     // e.g. "FTDI"
    QString serialNumber;
    bool usb = false;         // a USB adapter (it has a USB vendor id or a by-id name)
    quint16 vendorId = 0;     // USB vendor and product id, 0 when the system gives none
    quint16 productId = 0;
    QString byId;             // /dev/serial/by-id/<name> or empty
    QString byPath;           // /dev/serial/by-path/<name> or empty
};

struct PortLinkInfo
{
    int number = 0;           // n of ports/COM<n>
    QString target;           // what the link names (absolute), or the file's own path
    QString resolved;         // the canonical path it reaches now, empty when dangling
    // Filled in above the platform, from the program's record of the links it made: whether
    // this is one of them, and the by-path name of the adapter it was made for.
    bool own = false;
    QString ownSocket;
};

QList<SerialDeviceInfo> serialDevices();
QList<PortLinkInfo> linksIn(const QString &folder);
QString currentUserName();

} // namespace Platform
