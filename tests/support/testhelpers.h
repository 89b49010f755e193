#pragma once
// Small helpers shared by several tests; they need no window (the widget helpers are in
// uitesthelpers.h).
//
//   defaultSettingsFile   the bytes of the settings file the defaults make (14 lines, CP932,
//                         CR LF).
//   readBytes(path)       the whole content of a file, or "<unreadable>" when it cannot be read.
//   placeholder(byte)     the character a byte that is not valid CP932 decodes to.
//   toString(match)       how QCOMPARE shows a search match.
//   fileType(path)        (POSIX) the type bits and device numbers of what is at `path`, link
//                         not followed; "nothing" when nothing is there.
//   cpuSeconds()          (POSIX) user and system CPU time this process has used.
//   notAFile(kind, dir)   (POSIX) a path in `dir` that a command reading a named file must
//                         refuse: "missing" (nothing there), "FIFO", "folder", "device" (the
//                         system's /dev/null itself, never written by these tests) or
//                         "link loop" (a link to itself). Empty when it cannot be made.

#include "monitor/searchrules.h"

#include <QByteArray>
#include <QChar>
#include <QString>

extern const QByteArray defaultSettingsFile;

QByteArray readBytes(const QString &path);
QChar placeholder(unsigned char byte);
char *toString(const SearchMatch &match);

#ifdef Q_OS_UNIX
QString fileType(const QString &path);
double cpuSeconds();
QString notAFile(const QString &kind, const QString &dir);
#endif
