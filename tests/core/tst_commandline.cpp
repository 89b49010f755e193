// The command line: which action it asks for, which settings file it names and where a
// relative name leads.
#include "core/commandline.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registering the enum lets it sit in a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(CommandLine::Action)

class tst_CommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");   // after the program's name
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("settingsFile");    // as a path from /work/dir

    // The file argument defaults to a null string, so every row that expects no settings file
    // leaves it out and is checked against an empty name.
    const auto row = [](const char *name, const QStringList &args, CommandLine::Action action,
                        const QString &file = QString()) {
        QTest::newRow(name) << args << action << file;
    };
    row("nothing", {}, CommandLine::Run);
    row("relative file", {u"lab.pkf"_s}, CommandLine::Run, u"/work/dir/lab.pkf"_s);
    // Resolved from /work/dir, the ".." climbs to /work and the "." is dropped, giving
    // /work/other/lab.pkf with no leftover dot segments.
    row("relative with dots", {u"../other/./lab.pkf"_s}, CommandLine::Run, u"/work/other/lab.pkf"_s);
    row("absolute file", {u"/etc/x.pkf"_s}, CommandLine::Run, u"/etc/x.pkf"_s);
    row("file that looks like an option, after --", {u"--"_s, u"-v.pkf"_s}, CommandLine::Run,
        u"/work/dir/-v.pkf"_s);
    row("Japanese name", {u"設定.pkf"_s}, CommandLine::Run, u"/work/dir/設定.pkf"_s);
    row("--help", {u"--help"_s}, CommandLine::Help);
    row("-h", {u"-h"_s}, CommandLine::Help);
    row("--version", {u"--version"_s}, CommandLine::Version);
    row("-v", {u"-v"_s}, CommandLine::Version);
    row("--list-ports", {u"--list-ports"_s}, CommandLine::ListPorts);
    row("--help beside a file opens nothing", {u"lab.pkf"_s, u"--help"_s}, CommandLine::Help);
    // With both options given, Version is expected here, and no settings file is named.
    row("--version and --list-ports", {u"--list-ports"_s, u"--version"_s}, CommandLine::Version);
    row("unknown option", {u"--bogus"_s}, CommandLine::Error);
    row("two files", {u"a.pkf"_s, u"b.pkf"_s}, CommandLine::Error);
    row("empty name", {QString()}, CommandLine::Error);
    row("option with a value it does not take", {u"--version=2"_s}, CommandLine::Error);
    row("Qt's options are left to Qt", {u"-platform"_s, u"xcb"_s, u"-session"_s, u"1234"_s, u"lab.pkf"_s},
        CommandLine::Run, u"/work/dir/lab.pkf"_s);
    row("Qt's options with = and two dashes", {u"--style=Fusion"_s, u"-reverse"_s}, CommandLine::Run);
    // Here -style takes the next argument as its value, so x.pkf is not read as a settings file.
    row("a Qt option's value is not a file", {u"-style"_s, u"x.pkf"_s}, CommandLine::Run);
    row("after --, a Qt option's name is a file", {u"--"_s, u"-reverse"_s}, CommandLine::Run,
        u"/work/dir/-reverse"_s);
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, settingsFile);

    // The program's name goes in front because the parser is handed the whole argument list,
    // element 0 included; relative names are resolved against the directory passed, not the
    // process's own.
    const CommandLine result = parseCommandLine(QStringList{u"pel-kora"_s} + arguments, u"/work/dir"_s);
    QCOMPARE(result.action, action);
    // The expected paths are written with forward slashes; converting them matches the parser's
    // output whatever the platform's separator is.
    QCOMPARE(result.settingsFile, QDir::toNativeSeparators(settingsFile));
    // A message is expected exactly when the action is Error, and must be empty for every other
    // action.
    QCOMPARE(result.message.isEmpty(), action != CommandLine::Error);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
