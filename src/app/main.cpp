#include "app/mainloop.h"
#include "core/commandline.h"
#include "serial/portlist.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line is read before any application object exists, so --help, --version
    // and --list-ports never need a display; the program's window comes only with a run.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine command = parseCommandLine(arguments, QDir::currentPath());

    if (command.action != CommandLine::Run) {
        QCoreApplication app(argc, argv);
        switch (command.action) {
        case CommandLine::Help:
            print(stdout, commandLineHelp());
            return 0;
        case CommandLine::Version:
            print(stdout, commandLineVersion());
            return 0;
        case CommandLine::ListPorts:
            print(stdout, Serial::portListText());
            return 0;
        default:
            print(stderr, u"pel-kora: %1\nTry 'pel-kora --help'.\n"_s.arg(command.message));
            return 2;
        }
    }

    QApplication app(argc, argv);
    // Ties the window to the installed desktop entry (its icon and name in the task bar).
    QGuiApplication::setDesktopFileName(u"io.github.pelkora.PelKora"_s);
    return p_Main(command.settingsFile);
}
