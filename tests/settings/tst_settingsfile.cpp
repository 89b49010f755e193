/*
 * Runs the settings file's save and load routines against a real file in a fresh temporary folder,
 * with message boxes caught by ScriptedDialogs. Both routines work on the global m_Main1. Each
 * test first puts it into a known state, often beforeFields, and compares every field through
 * settingsFields as the text the file would hold. Input bytes are built with cp932Lines. The
 * helpers mixed and with describe which fields a partial or failed load should have taken. The
 * rows cover the written form byte for byte, round trips, what loads and what stops a load, and
 * failed writes.
 */
#include "core/appstate.h"
#include "core/settingstable.h"
#include "settings/settingsfile.h"

#include "filesizelimit.h"
#include "scripteddialogs.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The settings fields as the file writes them, terminators as numbers: one comparable list.
QStringList settingsFields()
{
    QStringList fields;
    // Goes through SettingLines in file order, so index i of the list is line i+1 of the file.
    for (const SettingLine &line : SettingLines)
        fields.append(settingFieldText(m_Main1, line));
    return fields;
}

// A state different in every field from the defaults and from fileLines().
const QStringList beforeFields = {u"7"_s, u"1200,E,7,2"_s, u"2"_s, u"99"_s, u"Before"_s, u"33"_s, u"T"_s, u"F"_s,
                                  u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"1"_s, u"1"_s};

void setBeforeState()
{
    // Sets every field through the per-line store the load uses. A value it rejects fails the
    // test.
    for (size_t i = 0; i < SettingLines.size(); ++i)
        QVERIFY(storeSettingLine(m_Main1, SettingLines[i], beforeFields[qsizetype(i)]));
}

// A complete, valid file; its fields after loading are the lines themselves.
QStringList fileLines()
{
    return {u"3"_s, u"19200,N,8,1"_s, u"1"_s, u"512"_s, u"ＭＳ 明朝"_s, u"11"_s, u"F"_s, u"T"_s,
            u"255"_s, u"65280"_s, u"16711680"_s, u"8421504"_s, u"0"_s, u"0"_s};
}

QByteArray cp932Lines(const QStringList &lines, const QByteArray &end = "\r\n")
{
    QByteArray bytes;
    for (const QString &line : lines) {
        // Only ASCII and the font name occur; its bytes are given here to keep the codec out.
        bytes += line == u"ＭＳ 明朝"_s ? QByteArray("\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9")
                                                   : line.toLatin1();
        // Each line gets the end, the last one too. Tests that need no end after the last line
        // chop it off.
        bytes += end;
    }
    return bytes;
}

// The first `fromFile` fields from `file`, the others from the state before the load.
QStringList mixed(const QStringList &file, int fromFile)
{
    // For example, mixed(good, 5) takes fields 0 to 4 from the file and 5 to 13 from beforeFields.
    return file.mid(0, fromFile) + beforeFields.mid(fromFile);
}

QStringList with(QStringList lines, int index, const QString &value)
{
    // The list is taken by value, so the caller's list is not changed.
    lines[index] = value;
    return lines;
}

} // namespace

class tst_SettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaultsWrittenByteForByte_data();
    void defaultsWrittenByteForByte();
    void saveLoadRoundTrip();
    void oddFileLoadsAndSavesNormalised_data();
    void oddFileLoadsAndSavesNormalised();
    void load_data();
    void load();
    void terminatorSavedAsFirstCharacter_data();
    void terminatorSavedAsFirstCharacter();
    void saveToMissingFolderShowsMessage();
    void failedWriteKeepsExistingFile();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QByteArray fileBytes() const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SettingsFile::init()
{
    // A new folder before each test keeps one test's file from reaching the next. Replacing m_dir
    // removes the previous folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Every load and save in these tests uses this path.
    m_Main1.Stng_FileName = path(u"def.pkf"_s);
}

QByteArray tst_SettingsFile::fileBytes() const
{
    return readBytes(m_Main1.Stng_FileName);
}

void tst_SettingsFile::defaultsWrittenByteForByte_data()
{
    QTest::addColumn<bool>("freshState");
    QTest::newRow("p_SettingDefaults_sub") << false;
    QTest::newRow("fresh state record") << true;
}

void tst_SettingsFile::defaultsWrittenByteForByte()
{
    QFETCH(bool, freshState);
    ScriptedDialogs dialogs;
    setBeforeState();
    if (freshState) {
        // Resetting the whole record would clear the file name too, so the name is saved and put
        // back.
        const QString fileName = m_Main1.Stng_FileName;
        m_Main1 = AppState();
        m_Main1.Stng_FileName = fileName;
    } else {
        p_SettingDefaults_sub();
    }
    p_SettingFileSave_sub();
    QCOMPARE(dialogs.shown.size(), 0);
    // Both ways of setting defaults must write exactly these bytes, with CR LF after every line
    // and no dialog.
    QCOMPARE(fileBytes(), QByteArray("1\r\n9600,N,8,1\r\n0\r\n256\r\n"
                                     "\x4d\x53\xba\xde\xbc\xaf\xb8\r\n"
                                     "9\r\nF\r\nF\r\n0\r\n16777215\r\n0\r\n16777215\r\n0\r\n0\r\n"));
}

void tst_SettingsFile::saveLoadRoundTrip()
{
    ScriptedDialogs dialogs;
    m_Main1.Comm_Port = u"4"_s;
    m_Main1.Comm_Setting = u"115200,O,7,2"_s;
    m_Main1.Comm_HndShake = u"3"_s;
    m_Main1.SndSel_MaxLen = u"1024"_s;
    m_Main1.Font_Name = u"ＭＳ 明朝"_s;
    // Uses the ends of each range: the smallest font size, a colour of -1, and terminators of 1.
    // The terminators survive a save because they are one character.
    m_Main1.Font_Size = -32768;
    m_Main1.Font_Bold = true;
    m_Main1.Font_Italic = true;
    m_Main1.Gmn_Color = {0x123456, 0, 16777215, -1};
    m_Main1.Snd_Term = 1;
    m_Main1.Rcv_Term = 1;
    const QStringList saved = settingsFields();
    p_SettingFileSave_sub();
    QCOMPARE(dialogs.shown.size(), 0);

    p_SettingDefaults_sub();
    QVERIFY(p_SettingFileLoad_sub());
    // Loading over the defaults must give back each field as it was saved.
    QCOMPARE(settingsFields(), saved);
}

void tst_SettingsFile::oddFileLoadsAndSavesNormalised_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<bool>("endAfterLast");
    QTest::newRow("CR alone, line end after the last line") << QByteArray("\r") << true;
    QTest::newRow("CR LF, no line end after the last line") << QByteArray("\r\n") << false;
}

// A file the program would not write but reads: blanks kept in text lines, a signed number
// with blanks, flags written as words, colours that are not numbers, terminators beyond 0 and
// 1, a font name of half-width kana with 0x5C bytes, lines after the 14th. The save writes it
// in the program's own form, which loads and saves to the same bytes again.
void tst_SettingsFile::oddFileLoadsAndSavesNormalised()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(bool, endAfterLast);
    // "ｿ\ソ": half-width kana, a backslash and a double-byte character whose trail byte is 0x5C.
    const QString fontName = u"ｿ\\ソ"_s;
    const QList<QByteArray> odd = {" 2", "9600,n,8,1", "9", "", "\xbf\x5c\x83\x5c", " +12\t", "t", "True",
                                   "-1", "blue", "0255", "+16777215", "12", "-1",
                                   "x", "", "y", "1", "2", "3"};
    QByteArray bytes = odd.join(lineEnd);
    if (endAfterLast)
        bytes += lineEnd;
    {
        QFile file(m_Main1.Stng_FileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ScriptedDialogs dialogs;
    setBeforeState();
    QVERIFY(p_SettingFileLoad_sub());
    // Text fields keep blanks and empty values as read, and the font size drops its sign and
    // blanks. "t" is true and "True" false, and "blue" falls back to that entry's default. "0255"
    // and "+16777215" become plain numbers, and terminators 12 and -1 stay as read until the next
    // save.
    QCOMPARE(settingsFields(), (QStringList{u" 2"_s, u"9600,n,8,1"_s, u"9"_s, u""_s, fontName, u"12"_s, u"T"_s, u"F"_s,
                                            u"-1"_s, u"16777215"_s, u"255"_s, u"16777215"_s, u"12"_s, u"-1"_s}));

    p_SettingFileSave_sub();
    // The send terminator 12 is written as its first character, "1", and the lines after the 14th
    // are gone.
    const QByteArray normalised(" 2\r\n9600,n,8,1\r\n9\r\n\r\n\xbf\x5c\x83\x5c\r\n12\r\nT\r\nF\r\n"
                                "-1\r\n16777215\r\n255\r\n16777215\r\n1\r\n-1\r\n");
    QCOMPARE(fileBytes(), normalised);

    setBeforeState();
    QVERIFY(p_SettingFileLoad_sub());
    p_SettingFileSave_sub();
    // Loading the normal form and saving it again gives the same bytes, so the normal form does
    // not change with repeated saves.
    QCOMPARE(fileBytes(), normalised);
    QCOMPARE(dialogs.shown.size(), 0);
}

void tst_SettingsFile::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("fields");

    const QStringList good = fileLines();
    // Each row gives whether the load reports success and the fields it leaves. On failure, the
    // fields already taken stay taken and the others keep their value from beforeFields.
    QTest::newRow("14 lines") << cp932Lines(good) << true << good;
    QTest::newRow("CR alone ends lines") << cp932Lines(good, "\r") << true << good;
    QTest::newRow("no line end after line 14")
        << cp932Lines(good).chopped(2) << true << good;
    QTest::newRow("20 lines: the first 14 count")
        << cp932Lines(good + QStringList{u"x"_s, u"y"_s, u"z"_s, u"1"_s, u"2"_s, u"3"_s}) << true << good;
    QTest::newRow("13 lines: 1-5 taken, the rest kept")
        << cp932Lines(good.mid(0, 13)) << false << mixed(good, 5);
    QTest::newRow("2 lines") << cp932Lines(good.mid(0, 2)) << false << mixed(good, 2);
    QTest::newRow("empty file") << QByteArray() << false << beforeFields;
    // LF alone is not a line end, so the whole content becomes the first field and there is no
    // second line.
    QTest::newRow("LF alone does not end a line: one long line")
        << cp932Lines(good, "\n") << false
        << QStringList{good.join(u'\n') + u'\n'} + beforeFields.mid(1);

    // In these rows, "T" or "t" alone is true, while "True", "T " and an empty line are false.
    // None of these stops the load.
    QTest::newRow("bold 'True' is false")
        << cp932Lines(with(good, 6, u"True"_s)) << true << good;
    QTest::newRow("bold 't' is true")
        << cp932Lines(with(good, 6, u"t"_s)) << true << with(good, 6, u"T"_s);
    QTest::newRow("italic 'T ' is false")
        << cp932Lines(with(good, 7, u"T "_s)) << true << with(good, 7, u"F"_s);
    QTest::newRow("italic empty is false")
        << cp932Lines(with(good, 7, u""_s)) << true << with(good, 7, u"F"_s);

    QTest::newRow("font size letters") << cp932Lines(with(good, 5, u"abc"_s)) << false << mixed(good, 5);
    QTest::newRow("font size 40000") << cp932Lines(with(good, 5, u"40000"_s)) << false << mixed(good, 5);
    QTest::newRow("font size 32768") << cp932Lines(with(good, 5, u"32768"_s)) << false << mixed(good, 5);
    QTest::newRow("font size 32767") << cp932Lines(with(good, 5, u"32767"_s)) << true << with(good, 5, u"32767"_s);
    QTest::newRow("font size -32768") << cp932Lines(with(good, 5, u"-32768"_s)) << true << with(good, 5, u"-32768"_s);
    QTest::newRow("font size -32769") << cp932Lines(with(good, 5, u"-32769"_s)) << false << mixed(good, 5);
    QTest::newRow("font size with blanks and sign")
        << cp932Lines(with(good, 5, u" +12\t"_s)) << true << with(good, 5, u"12"_s);
    QTest::newRow("font size with decimal point") << cp932Lines(with(good, 5, u"9.5"_s)) << false << mixed(good, 5);
    QTest::newRow("font size empty") << cp932Lines(with(good, 5, u""_s)) << false << mixed(good, 5);
    QTest::newRow("font size a lone sign") << cp932Lines(with(good, 5, u"-"_s)) << false << mixed(good, 5);

    QTest::newRow("send terminator 12") << cp932Lines(with(good, 12, u"12"_s)) << true << with(good, 12, u"12"_s);
    // A terminator that is not a number stops the load at that line. 12 loads as it is, although a
    // save shortens it.
    QTest::newRow("send terminator letters: 6-12 taken")
        << cp932Lines(with(good, 12, u"x"_s)) << false << mixed(good, 12);
    QTest::newRow("receive terminator 99999: 6-13 taken")
        << cp932Lines(with(good, 13, u"99999"_s)) << false << mixed(good, 13);
    // A colour does not stop a load in these rows: a value that cannot be read takes its entry's
    // default, 16777215 for entry 9 and 0 for entry 8.
    QTest::newRow("colour not a number falls back to its default")
        << cp932Lines(with(good, 9, u"blue"_s)) << true << with(good, 9, u"16777215"_s);
    QTest::newRow("colour beyond 32 bits falls back to its default")
        << cp932Lines(with(good, 8, u"4294967296"_s)) << true << with(good, 8, u"0"_s);

    // A line longer than any settings value means the file is not a settings file.
    const QString longest(SettingsLineMaxBytes, u'x');
    // A line of exactly SettingsLineMaxBytes bytes loads, and one byte more stops the load at that
    // line.
    QTest::newRow("font name at the line limit")
        << cp932Lines(with(good, 4, longest)) << true << with(good, 4, longest);
    QTest::newRow("setting one byte over the line limit: only line 1 taken")
        << cp932Lines(with(good, 1, longest + u'x')) << false << mixed(good, 1);
    // A megabyte with no line end fails before the first field is taken.
    QTest::newRow("first line of a megabyte without line end")
        << QByteArray(1 << 20, '1') << false << beforeFields;
}

void tst_SettingsFile::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loaded);
    QFETCH(QStringList, fields);
    {
        QFile file(m_Main1.Stng_FileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ScriptedDialogs dialogs;
    setBeforeState();
    QCOMPARE(p_SettingFileLoad_sub(), loaded);
    QCOMPARE(settingsFields(), fields);
    // No row shows a message; a failed load is reported only through the return value.
    QCOMPARE(dialogs.shown.size(), 0);
}

void tst_SettingsFile::terminatorSavedAsFirstCharacter_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("reloaded");

    QTest::newRow("0") << 0 << QByteArray("0") << 0;
    QTest::newRow("1") << 1 << QByteArray("1") << 1;
    // The save keeps only the first character, so 12 reloads as 1 and 32767 as 3.
    QTest::newRow("12") << 12 << QByteArray("1") << 1;
    QTest::newRow("32767") << 32767 << QByteArray("3") << 3;
    // A lone "-" would not load again; a negative code keeps its first digit too.
    QTest::newRow("-1") << -1 << QByteArray("-1") << -1;
    // -12 keeps the sign and one digit, and reloads as -1.
    QTest::newRow("-12") << -12 << QByteArray("-1") << -1;
}

void tst_SettingsFile::terminatorSavedAsFirstCharacter()
{
    QFETCH(int, code);
    QFETCH(QByteArray, line);
    QFETCH(int, reloaded);

    ScriptedDialogs dialogs;
    p_SettingDefaults_sub();
    m_Main1.Snd_Term = int16_t(code);
    m_Main1.Rcv_Term = int16_t(code);
    p_SettingFileSave_sub();
    const QList<QByteArray> lines = fileBytes().split('\n');
    QCOMPARE(lines.size(), 15);   // 14 lines and the empty rest after the last LF
    QCOMPARE(lines[12], line + '\r');
    QCOMPARE(lines[13], line + '\r');

    // Resetting to defaults first shows that the values come from the reload, not from the state
    // left behind.
    p_SettingDefaults_sub();
    QVERIFY(p_SettingFileLoad_sub());
    QCOMPARE(int(m_Main1.Snd_Term), reloaded);
    QCOMPARE(int(m_Main1.Rcv_Term), reloaded);
    QCOMPARE(dialogs.shown.size(), 0);
}

void tst_SettingsFile::saveToMissingFolderShowsMessage()
{
    ScriptedDialogs dialogs;
    // This path lies inside a folder that does not exist, so the file cannot be opened.
    const QString target = path(u"no such folder/s.pkf"_s);
    m_Main1.Stng_FileName = target;
    setBeforeState();
    p_SettingFileSave_sub();

    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].kind, ShownDialog::MessageBox);
    QCOMPARE(dialogs.shown[0].title, u"p_SettingFileSave_sub"_s);
    // The message is titled with the save routine's name and has only an OK button. Its text
    // carries the path and the system's reason.
    QCOMPARE(dialogs.shown[0].buttons, int(Platform::MsgOkOnly));
    QCOMPARE(dialogs.shown[0].text,
             u"ﾌｧｲﾙ %1 を開けません（そのようなﾌｧｲﾙやディレクトリはありません）。"_s.arg(target));
    // The failed save changes no field, keeps the file name and creates no file.
    QCOMPARE(settingsFields(), beforeFields);
    QCOMPARE(m_Main1.Stng_FileName, target);
    QVERIFY(!QFile::exists(target));
}

void tst_SettingsFile::failedWriteKeepsExistingFile()
{
#ifdef Q_OS_UNIX
    const QByteArray old = cp932Lines(fileLines());
    {
        QFile file(m_Main1.Stng_FileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    ScriptedDialogs dialogs;
    setBeforeState();
    {
        // The limit ends with this block, before the checks read the file back.
        FileSizeLimit limit(20);   // the disk is full after 20 bytes
        QVERIFY(limit.active());
        p_SettingFileSave_sub();
    }
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].title, u"p_SettingFileSave_sub"_s);
    QCOMPARE(dialogs.shown[0].text,
             u"ﾌｧｲﾙ %1 に書き込めません（ﾌｧｲﾙが大きすぎます）。"_s.arg(m_Main1.Stng_FileName));
    // The old file is intact, the state keeps beforeFields, and the folder holds no other file.
    QCOMPARE(fileBytes(), old);
    QCOMPARE(settingsFields(), beforeFields);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"def.pkf"_s});
#else
    // On other systems the test is skipped.
    QSKIP("needs a file size limit");
#endif
}

QTEST_GUILESS_MAIN(tst_SettingsFile)
#include "tst_settingsfile.moc"
