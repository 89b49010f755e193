#include "core/commandline.h"

#include "platform/appinfo.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>

namespace {

// The options Qt's application object reads for itself (a session manager restarts the
// program with -session, a user may ask for -platform or -style). They are left to it: the
// program's own parser passes over them, with their values, and the application object later
// takes them out of argv.
const QStringList qtOptionsWithValue{
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("style"),
    QStringLiteral("stylesheet"), QStringLiteral("display"), QStringLiteral("geometry"),
    QStringLiteral("title"), QStringLiteral("name"), QStringLiteral("widgetcount")};
const QStringList qtFlags{QStringLiteral("reverse"), QStringLiteral("nograb"), QStringLiteral("dograb"),
                          QStringLiteral("sync")};

QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (i == 0 || !a.startsWith(u'-')) {
            kept.append(a);
            continue;
        }
        if (a == QStringLiteral("--")) {
            kept.append(arguments.mid(i));   // only names from here on
            break;
        }
        const QString name = a.mid(a.startsWith(QStringLiteral("--")) ? 2 : 1);
        const QString bare = name.section(u'=', 0, 0);
        if (qtOptionsWithValue.contains(bare)) {
            if (!name.contains(u'=') && i + 1 < arguments.size())
                ++i;   // its value
            continue;
        }
        if (qtFlags.contains(name))
            continue;
        kept.append(a);
    }
    return kept;
}

} // namespace

CommandLine parseCommandLine(const QStringList &allArguments, const QString &currentDir)
{
    const QStringList arguments = withoutQtOptions(allArguments);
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
