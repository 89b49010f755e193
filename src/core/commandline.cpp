/*
 * Turns main's argument list into a CommandLine record and supplies the help and version texts.
 * Qt's own options are stripped first, so the parser, which knows only help, version and
 * list-ports, never reports them as unknown. A parse error is reported before any informational
 * option is looked at; then at most one positional argument becomes the settings file, resolved
 * against the given current directory into a cleaned, native, absolute path.
 */
#include "core/commandline.h"

#include "platform/appinfo.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// The options Qt's application object reads for itself (a session manager restarts the
// program with -session, a user may ask for -platform or -style). They are left to it: the
// program's own parser passes over them, with their values, and the application object later
// takes them out of argv.
const QStringList qtOptionsWithValue{
    u"platform"_s, u"platformpluginpath"_s, u"platformtheme"_s,
    u"plugin"_s, u"qwindowgeometry"_s, u"qwindowicon"_s,
    u"qwindowtitle"_s, u"session"_s, u"style"_s,
    u"stylesheet"_s, u"display"_s, u"geometry"_s,
    u"title"_s, u"name"_s, u"widgetcount"_s};
// These are the Qt options that take no value; only an exact name matches, so -reverse=x is kept
// for the parser to reject.
const QStringList qtFlags{u"reverse"_s, u"nograb"_s, u"dograb"_s,
                          u"sync"_s};

// argv[0] and every argument not starting with a dash are kept; an option's name is read after one
// or two dashes and up to any '=', so -style, --style and --style=x all match. Example: prog
// -style fusion a.pkf gives prog a.pkf.
QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (i == 0 || !a.startsWith(u'-')) {
            kept.append(a);
            continue;
        }
        // After '--' every argument is kept as it is, so a file named like a Qt option still
        // reaches the parser as a name.
        if (a == u"--"_s) {
            kept.append(arguments.mid(i));   // only names from here on
            break;
        }
        const QString name = a.mid(a.startsWith(u"--"_s) ? 2 : 1);
        const QString bare = name.section(u'=', 0, 0);
        if (qtOptionsWithValue.contains(bare)) {
            // A value given as a separate argument is dropped with its option; such an option
            // standing last with no next argument is dropped alone.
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
    const QCommandLineOption help({u"h"_s, u"help"_s}, QString());
    const QCommandLineOption version({u"v"_s, u"version"_s}, QString());
    const QCommandLineOption listPorts(u"list-ports"_s, QString());
    parser.addOptions({help, version, listPorts});

    CommandLine result;
    // This is checked before the options below, so an unknown option given alongside --help still
    // gives Error.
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
        result.message = u"only one settings file can be given, not %1"_s.arg(files.size());
        return result;
    }
    if (files.size() == 1) {
        if (files.first().isEmpty()) {
            result.action = CommandLine::Error;
            result.message = u"the settings file name is empty"_s;
            return result;
        }
        // Example: current directory /home/u and ../x/./a.pkf give /home/x/a.pkf; an absolute name
        // is only cleaned.
        result.settingsFile = QDir::toNativeSeparators(QDir::cleanPath(QDir(currentDir).absoluteFilePath(files.first())));
    }
    return result;
}

QString commandLineHelp()
{
    return u"Usage: pel-kora [SETTINGS.pkf]\n"
        u"       pel-kora --help | --version | --list-ports\n"
        u"\n"
        u"A terminal for an RS-232C serial line, with a Japanese user interface.\n"
        u"\n"
        u"Arguments:\n"
        u"  SETTINGS.pkf     Start with this settings file as the current one instead of\n"
        u"                   def.pkf in the application folder. A file that cannot be\n"
        u"                   read as settings is reported and left untouched, and def.pkf\n"
        u"                   is used.\n"
        u"\n"
        u"Options:\n"
        u"  -h, --help       Show this text.\n"
        u"  -v, --version    Show the program's version.\n"
        u"  --list-ports     List the COM port numbers the program knows and what each\n"
        u"                   opens, then exit.\n"
        u"\n"
        u"The application folder is ~/.local/share/Pel-Kora (def.pkf, ports/COM<n>).\n"
        u"See pel-kora(1).\n"_s;
}

// With App::Major 1 and App::Minor 4 the text is "pel-kora 1.4" followed by a newline.
QString commandLineVersion()
{
    return u"pel-kora %1.%2\n"_s.arg(App::Major).arg(App::Minor);
}
