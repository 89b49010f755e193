#include "core/commandline.h"

#include "platform/appinfo.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>

CommandLine parseCommandLine(const QStringList &arguments, const QString &currentDir)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption listPorts(QStringLiteral("list-ports"), QString());
    parser.addOptions({help, version, listPorts});

    CommandLine result;
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Error;
        result.message = parser.errorText();
        return result;
    }
    // The first informational option wins, as the order of the checks says; a settings file
    // given beside one is not opened.
    if (parser.isSet(help)) {
        result.action = CommandLine::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Version;
        return result;
    }
    if (parser.isSet(listPorts)) {
        result.action = CommandLine::ListPorts;
        return result;
    }

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        result.action = CommandLine::Error;
        result.message = QStringLiteral("only one settings file can be given, not %1").arg(files.size());
        return result;
    }
    if (files.size() == 1) {
        if (files.first().isEmpty()) {
            result.action = CommandLine::Error;
            result.message = QStringLiteral("the settings file name is empty");
            return result;
        }
        result.settingsFile = QDir::toNativeSeparators(QDir::cleanPath(QDir(currentDir).absoluteFilePath(files.first())));
    }
    return result;
}

QString commandLineHelp()
{
    return QStringLiteral(
        "Usage: pel-kora [SETTINGS.pkf]\n"
        "       pel-kora --help | --version | --list-ports\n"
        "\n"
        "A terminal for an RS-232C serial line, with a Japanese user interface.\n"
        "\n"
        "Arguments:\n"
        "  SETTINGS.pkf     Start with this settings file as the current one instead of\n"
        "                   def.pkf in the application folder. A file that cannot be\n"
        "                   read as settings is reported and left untouched, and def.pkf\n"
        "                   is used.\n"
        "\n"
        "Options:\n"
        "  -h, --help       Show this text.\n"
        "  -v, --version    Show the program's version.\n"
        "  --list-ports     List the COM port numbers the program knows and what each\n"
        "                   opens, then exit.\n"
        "\n"
        "The application folder is ~/.local/share/Pel-Kora (def.pkf, ports/COM<n>).\n"
        "See pel-kora(1).\n");
}

QString commandLineVersion()
{
    return QStringLiteral("pel-kora %1.%2\n").arg(App::Major).arg(App::Minor);
}
