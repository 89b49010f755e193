#pragma once
// The program's command line, read before any window or display is needed:
//
//   pel-kora [SETTINGS.pkf]     start with that settings file as the current one
//   pel-kora --help | -h        the usage text on standard output
//   pel-kora --version | -v     "pel-kora <major>.<minor>" on standard output
//   pel-kora --list-ports       the COM numbers the program knows (Serial::portListText)
//
// Qt's own options (-platform, -session, -style and the rest the application object reads)
// are passed over with their values and left for it.
// A settings file given by a relative path is taken relative to `currentDir`; the result is
// an absolute, cleaned path with the platform's separators. More than one file, or an option
// the program does not know, is an error (`message` says which, in English like the rest of
// the command line's texts; the exit code is then 2).

#include <QString>
#include <QStringList>

struct CommandLine
{
    enum Action { Run, Help, Version, ListPorts, Error };

    Action action = Run;
    QString settingsFile;   // Run: the named settings file, empty for none
    QString message;        // Error: what is wrong
};

// `arguments` as main() receives them, the program's name first.
CommandLine parseCommandLine(const QStringList &arguments, const QString &currentDir);

// What --help prints.
QString commandLineHelp();
// What --version prints.
QString commandLineVersion();
