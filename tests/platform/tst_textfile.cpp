/*
 * Tests Platform::TextFile, which reads and writes CP932 text and raw bytes, as data-driven Qt
 * Test slots. Before each test and each data row, init() makes a fresh temporary folder. Tests
 * write exact bytes with writeBytes, call TextFile's open, read, write, commit and static file
 * helpers, then compare the bytes read back or the Platform::Error number and exact description
 * that was thrown. The line tests fix the line-end rules: CR LF or a lone CR ends a line, and a
 * lone LF stays in the text. They also cover reads that straddle the 64 KiB block. On Unix,
 * makeThing builds FIFOs, device nodes, sockets and links, so the tests can check that only
 * regular files are opened and that a refused write leaves everything as it was.
 */
#include "platform/cp932codec.h"
#include "platform/textfile.h"

#include "filesizelimit.h"
#include "testhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
#endif

using Platform::TextFile;

namespace {

constexpr qsizetype block = 64 * 1024;   // the reader's block size; lines across it are tested

// QVERIFY and QCOMPARE return only from this helper, so a failed write is recorded as a failure
// but the calling test keeps running.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

#ifdef Q_OS_UNIX
// Things that are not regular files, made inside the test's folder: a FIFO, a folder, a
// character device node (the null device's numbers, so nothing could come of touching it),
// a socket, and links. Returns false when the system refuses (no privilege for mknod).
bool makeThing(const QString &kind, const QString &path, const QString &dir)
{
    // POSIX calls take the path in the local 8-bit encoding. Each kind string must match a data
    // row exactly; an unknown kind returns false, and callers turn false into a skip.
    const QByteArray name = QFile::encodeName(path);
    if (kind == u"regular file"_s) {
        // The regular file holds "x\r\n", so a reading test can expect the line "x" and a copy can
        // be compared byte for byte.
        writeBytes(path, "x\r\n");
        return true;
    }
    if (kind == u"FIFO"_s)
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == u"directory"_s)
        return QDir().mkdir(path);
    if (kind == u"character device"_s)
        return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (kind == u"socket"_s) {
        // A Unix socket leaves a file only once it is bound to a path. The path must fit in
        // sun_path with room for its terminating zero, hence the >= test.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);   // the socket file stays
        return bound;
    }
    if (kind == u"dangling link"_s)
        return QFile::link(dir + u"/nowhere"_s, path);
    if (kind == u"link loop"_s)
        return QFile::link(path, path);
    if (kind == u"link to a FIFO"_s)
        return ::mkfifo(QFile::encodeName(dir + u"/fifo"_s).constData(), 0600) == 0 && QFile::link(dir + u"/fifo"_s, path);
    if (kind == u"link to a folder"_s)
        return QDir().mkdir(dir + u"/folder"_s) && QFile::link(dir + u"/folder"_s, path);
    return false;
}
#endif

} // namespace

// Every slot works inside m_dir, which init() renews before each function and data row, so files
// left by one case never reach the next.
class tst_TextFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void lineInput_data();
    void lineInput();
    void lineInputPastEndThrows();
    void lineInputBounded_data();
    void lineInputBounded();
    void inputChar_data();
    void inputChar();
    void openMissingFileNamesFileAndCause();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void onlyRegularFilesAreWritten_data();
    void onlyRegularFilesAreWritten();
    void writingThroughLinkKeepsLink();

    void outputTruncatesAndAppendAdds();
    void closeReportsWriteFailure();
    void rawBytesFlushedRemovedAndTail();

    void atomicReplaceCommits();
    void atomicWithoutCommitKeepsOldFile();
    void atomicFailureKeepsOldFile();
    void atomicIntoReadOnlyFolderKeepsOldFile();
    void atomicOntoDirectoryFails();

    void fileLenAndDateTime();
    void fileCopyReplacesDestination();
    void fileCopyFailureKeepsDestination();
    void readable();

private:
    // Joins a bare name onto the current temporary folder, so it is valid only after init() has
    // run.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_TextFile::init()
{
    // Reassigning destroys the previous QTemporaryDir, which removes its folder and everything in
    // it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_TextFile::lineInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    // For an empty file Eof is already true, so LineInput is never called and no empty line is
    // produced.
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("CR LF") << QByteArray("ab\r\ncd\r\n") << QStringList{u"ab"_s, u"cd"_s};
    QTest::newRow("CR alone") << QByteArray("ab\rcd\r") << QStringList{u"ab"_s, u"cd"_s};
    QTest::newRow("lone LF stays in the line") << QByteArray("ab\ncd\r\n") << QStringList{u"ab\ncd"_s};
    // Once CR LF has been consumed, the next LF is ordinary text, so the second line begins with
    // it.
    QTest::newRow("LF after CR LF starts the next line") << QByteArray("ab\r\n\ncd") << QStringList{u"ab"_s, u"\ncd"_s};
    QTest::newRow("no final line end") << QByteArray("ab\r\ncd") << QStringList{u"ab"_s, u"cd"_s};
    // The bytes split as CR LF, then CR, then CR LF: three empty lines. A CR pairs only with a
    // directly following LF, never with another CR.
    QTest::newRow("empty lines") << QByteArray("\r\n\r\r\n") << QStringList{u""_s, u""_s, u""_s};
    QTest::newRow("lone LF line") << QByteArray("\n") << QStringList{u"\n"_s};
    QTest::newRow("CP932 Japanese")
        << QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\n\x95\x5c\xb1\xb2\r\n")   // 日本語, 表ｱｲ
        << QStringList{u"日本語"_s, u"表ｱｲ"_s};
    // A lead byte followed by CR does not swallow the CR as its trail byte. It decodes alone to
    // the placeholder and the line still ends.
    QTest::newRow("stray lead byte before CR")
        << QByteArray("\x82\r\nx") << QStringList{placeholder(0x82), u"x"_s};

    // a is block - 1 bytes, so the following CR is the last byte of the first block and any LF is
    // the first byte of the next. The reader must look across the boundary before it decides where
    // the line ends.
    const QByteArray a(block - 1, 'a');
    QTest::newRow("CR ends a block, LF starts the next")
        << a + "\r\nb" << QStringList{QString::fromLatin1(a), u"b"_s};
    QTest::newRow("CR ends a block, none follows")
        << a + "\rb" << QStringList{QString::fromLatin1(a), u"b"_s};
    // A CR at the very end of the file ends the last line without producing an extra empty line.
    QTest::newRow("CR ends the file at a block end") << a + "\r" << QStringList{QString::fromLatin1(a)};
    // 3 * 65536 + 17 = 196625 bytes, so this single line spans four blocks.
    const QByteArray longLine(3 * block + 17, 'x');
    QTest::newRow("line longer than a block")
        << "1\r\n" + longLine + "\r\n2" << QStringList{u"1"_s, QString::fromLatin1(longLine), u"2"_s};
    // Each line is 6 bytes, 240000 bytes in all. The first block edge (65536 = 10922*6 + 4) falls
    // just before a CR LF, the second (131072 = 21845*6 + 2) between the two characters, and the
    // third (196608 = 32768*6) at a line start.
    const QByteArray manyLines = QByteArray("\x82\xa0\x82\xa2\r\n").repeated(40000);   // あい
    QTest::newRow("many lines over several blocks")
        << manyLines << QStringList(40000, u"あい"_s);
}

void tst_TextFile::lineInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    writeBytes(path(u"in.txt"_s), bytes);

    TextFile file;
    file.OpenForInput(path(u"in.txt"_s));
    QStringList read;
    // Eof is checked before every read, the way a caller is expected to loop, so reading past the
    // end never happens here.
    while (!file.Eof())
        read << file.LineInput();
    file.Close();
    // The counts are compared first so that a missing or extra line is reported plainly before the
    // full list comparison.
    QCOMPARE(read.size(), lines.size());
    QCOMPARE(read, lines);
}

void tst_TextFile::lineInputPastEndThrows()
{
    writeBytes(path(u"in.txt"_s), "only\r\n");
    TextFile file;
    file.OpenForInput(path(u"in.txt"_s));
    // The line's CR LF is consumed along with it, which makes Eof true at once with no trailing
    // empty line.
    QCOMPARE(file.LineInput(), u"only"_s);
    QVERIFY(file.Eof());
    try {
        file.LineInput();
        QFAIL("reading past the end did not fail");
    } catch (const Platform::Error &e) {
        // Reading past the end is a general file error whose description names the file.
        QCOMPARE(e.number(), int(Platform::errFile));
        QVERIFY2(e.description().contains(path(u"in.txt"_s)), qPrintable(e.description()));
    }
    // InputChar refuses to read past the end in the same way.
    QVERIFY_THROWS_EXCEPTION(Platform::Error, file.InputChar());
}

void tst_TextFile::inputChar_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("characters");

    // InputChar returns one decoded character per call, so CR and LF come back separately instead
    // of ending a line.
    QTest::newRow("single and double bytes")
        << QByteArray("A\x82\xa0\xb1\x93\xfa\r\n")   // A あ ｱ 日 CR LF
        << QStringList{u"A"_s, u"あ"_s, u"ｱ"_s, u"日"_s, u"\r"_s, u"\n"_s};
    // 0x5C as the second byte of a pair belongs to that pair. Only the third byte, standing alone,
    // decodes to a backslash.
    QTest::newRow("0x5C trail byte is part of its pair")
        << QByteArray("\x95\x5c\x5c") << QStringList{u"表"_s, u"\\"_s};
    // 0x80 and 0xFF cannot start a character. Each becomes one placeholder, and reading continues
    // with the next byte.
    QTest::newRow("invalid byte is one character")
        << QByteArray("a\x80" "b\xff") << QStringList{u"a"_s, placeholder(0x80), u"b"_s, placeholder(0xff)};
    QTest::newRow("lead byte before CR")
        << QByteArray("\x82\r") << QStringList{placeholder(0x82), u"\r"_s};
    QTest::newRow("lead byte at the end") << QByteArray("x\x82") << QStringList{u"x"_s, placeholder(0x82)};
    // If the first pair decoded to plain ≒, the round trip in inputChar would re-encode it as 0x81
    // 0xE0 and the byte comparison would fail. So the expected value is whatever Cp932::decode
    // gives for that pair.
    QTest::newRow("duplicate pair keeps its marker")   // 0x8790 repeats 0x81E0 (≒)
        << QByteArray("\x87\x90\x81\xe0")
        << QStringList{Cp932::decode("\x87\x90"), u"≒"_s};
    // The lead byte is the last byte of the first block and its trail byte is the first byte of
    // the second, so the pair must be joined across the refill.
    QTest::newRow("pair across a block boundary")
        << QByteArray(block - 1, 'z') + "\x93\xfa"
        << QStringList(block - 1, u"z"_s) + QStringList{u"日"_s};
}

void tst_TextFile::inputChar()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, characters);
    writeBytes(path(u"in.txt"_s), bytes);

    TextFile file;
    file.OpenForInput(path(u"in.txt"_s));
    QStringList read;
    while (!file.Eof())
        read << file.InputChar();
    QCOMPARE(read, characters);
    // Re-encoding the joined characters must reproduce the file exactly, so placeholders and
    // duplicate pairs must encode back to their original bytes.
    QCOMPARE(Cp932::encode(read.join(QString())), bytes);
}

void tst_TextFile::openMissingFileNamesFileAndCause()
{
    const QString missing = path(u"missing.txt"_s);
    TextFile file;
    try {
        file.OpenForInput(missing);
        QFAIL("opening a missing file did not fail");
    } catch (const Platform::Error &e) {
        // A missing file gets its own error number, and the description gives both the path and
        // the system's cause.
        QCOMPARE(e.number(), int(Platform::errFileNotFound));
        QCOMPARE(e.description(),
                 u"ﾌｧｲﾙ %1 を開けません（そのようなﾌｧｲﾙやディレクトリはありません）。"_s.arg(missing));
    }
    // A failed open leaves the object closed.
    QVERIFY(!file.isOpen());
    // Opening a folder for input is refused as well.
    QVERIFY_THROWS_EXCEPTION(Platform::Error, file.OpenForInput(m_dir->path()));
}

void tst_TextFile::outputTruncatesAndAppendAdds()
{
    const QString name = path(u"out.txt"_s);
    // The old contents are longer than the new ones, so any bytes left over from them would show
    // that truncation did not happen.
    writeBytes(name, "old contents that are longer\r\n");
    {
        TextFile file;
        file.OpenForOutput(name);
        // PrintLine adds CR LF and Write adds nothing, which is why the trailing b has no line
        // end.
        file.PrintLine(u"あ"_s);
        file.Write(u"b"_s);
    }   // the destructor closes
    QCOMPARE(readBytes(name), QByteArray("\x82\xa0\r\nb"));

    TextFile file;
    file.OpenForAppend(name);
    file.Write(u"c"_s);
    // PrintLine with no argument writes only CR LF.
    file.PrintLine();
    file.Close();
    QCOMPARE(readBytes(name), QByteArray("\x82\xa0\r\nbc\r\n"));

    // The same object is reused after Close for another file.
    file.OpenForAppend(path(u"new.txt"_s));   // append creates a missing file
    file.PrintLine(u"x"_s);
    file.Close();
    QCOMPARE(readBytes(path(u"new.txt"_s)), QByteArray("x\r\n"));
}

void tst_TextFile::closeReportsWriteFailure()
{
#ifdef Q_OS_UNIX
    TextFile file;
    file.OpenForOutput(path(u"big.txt"_s));
    // The limit is set after the open, so the open succeeds and only the 100 bytes written later
    // exceed the 10-byte allowance.
    FileSizeLimit limit(10);
    QVERIFY(limit.active());
    try {
        file.Write(QString(100, u'x'));   // buffered; the failure shows when it is flushed
        file.Close();
        QFAIL("a write beyond the size limit did not fail");
    } catch (const Platform::Error &e) {
        QCOMPARE(e.number(), int(Platform::errFile));
        QCOMPARE(e.description(),
                 u"ﾌｧｲﾙ %1 に書き込めません（ﾌｧｲﾙが大きすぎます）。"_s.arg(path(u"big.txt"_s)));
    }
    // Close leaves the object closed even when it throws.
    QVERIFY(!file.isOpen());
#else
    QSKIP("needs a file size limit");
#endif
}

void tst_TextFile::rawBytesFlushedRemovedAndTail()
{
    // What a long writer (a log) needs: bytes as they are, handed to the system while the file
    // stays open, a file deleted under it noticed, and the end of a file read on its own.
    const QString name = path(u"raw.log"_s);
    // The length is passed explicitly because the data holds a NUL, which would otherwise end the
    // literal after one byte.
    const QByteArray bytes("a\0\x1a\x82\xff\r\n\x80", 8);
    TextFile file;
    file.OpenForAppend(name);
    file.WriteBytes(bytes);
    // Flush hands the bytes to the system, so another reader sees them while the file is still
    // open.
    file.Flush();
    QCOMPARE(readBytes(name), bytes);
    // FileTail returns the last n bytes: 1 gives the final 0x80, 3 gives CR LF plus 0x80, 100
    // (more than the 8 bytes) gives the whole file, and 0 gives an empty array.
    QCOMPARE(TextFile::FileTail(name, 1), QByteArray("\x80"));
    QCOMPARE(TextFile::FileTail(name, 3), QByteArray("\r\n\x80"));
    QCOMPARE(TextFile::FileTail(name, 100), bytes);
    QCOMPARE(TextFile::FileTail(name, 0), QByteArray());
#ifdef Q_OS_UNIX
    // Removed concerns the open file, not its path. A rename keeps it reachable, so it stays
    // false. Deleting its last name makes it true. A closed file reports false.
    QVERIFY(!file.Removed());
    QVERIFY(QFile::rename(name, path(u"moved.log"_s)));
    QVERIFY(!file.Removed());   // moved, still readable under its new name
    QVERIFY(QFile::remove(path(u"moved.log"_s)));
    QVERIFY(file.Removed());
    file.Close();
    QVERIFY(!file.Removed());

    // The tail of something that is not a regular file is refused at once.
    QVERIFY(makeThing(u"FIFO"_s, path(u"fifo"_s), m_dir->path()));
    // FileTail refuses a FIFO before reading, with "is a named pipe" as the cause.
    try {
        TextFile::FileTail(path(u"fifo"_s), 1);
        QFAIL("the tail of a FIFO was read");
    } catch (const Platform::Error &e) {
        QCOMPARE(e.description(), QStringLiteral("ﾌｧｲﾙ %1 を開けません（名前付きパイプ (FIFO) です）。").arg(path(u"fifo"_s)));
    }
#endif
    // The tail of a missing file throws rather than returning empty bytes.
    QVERIFY_THROWS_EXCEPTION(Platform::Error, TextFile::FileTail(path(u"missing"_s), 1));
}

void tst_TextFile::atomicReplaceCommits()
{
    const QString name = path(u"s.pkf"_s);
    writeBytes(name, "old\r\n");
    TextFile file;
    // Atomic output writes somewhere other than the target until Commit.
    file.OpenForAtomicOutput(name);
    file.PrintLine(u"新しい"_s);
    QCOMPARE(readBytes(name), QByteArray("old\r\n"));   // nothing in place before the commit
    // Commit puts the new contents in place and closes the file.
    file.Commit();
    QVERIFY(!file.isOpen());
    QCOMPARE(readBytes(name), QByteArray("\x90\x56\x82\xb5\x82\xa2\r\n"));
    // Only the target remains in the folder, so no temporary file is left after the commit.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"s.pkf"_s});

    // WriteAtomically replaces the whole file in one call, and like Write it adds no line end.
    TextFile::WriteAtomically(name, u"x"_s);
    QCOMPARE(readBytes(name), QByteArray("x"));
}

void tst_TextFile::atomicWithoutCommitKeepsOldFile()
{
    const QString name = path(u"s.pkf"_s);
    writeBytes(name, "old\r\n");
    {
        // The object goes out of scope without Commit, so the old contents must survive and the
        // half-written data must leave no file behind.
        TextFile file;
        file.OpenForAtomicOutput(name);
        file.PrintLine(u"half"_s);
    }
    QCOMPARE(readBytes(name), QByteArray("old\r\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"s.pkf"_s});
}

void tst_TextFile::atomicFailureKeepsOldFile()
{
#ifdef Q_OS_UNIX
    const QString name = path(u"s.pkf"_s);
    writeBytes(name, "old\r\n");
    TextFile file;
    // The file is opened before the limit is set, so only the commit's writing can run into it.
    file.OpenForAtomicOutput(name);
    {
        FileSizeLimit limit(10);
        QVERIFY(limit.active());
        // 100 x plus CR LF is 102 bytes, well over the 10-byte limit.
        file.PrintLine(QString(100, u'x'));
        try {
            file.Commit();
            QFAIL("a commit beyond the size limit did not fail");
        } catch (const Platform::Error &e) {
            // The message names the target path, not any temporary name.
            QCOMPARE(e.description(),
                     u"ﾌｧｲﾙ %1 に書き込めません（ﾌｧｲﾙが大きすぎます）。"_s.arg(name));
        }
    }
    QCOMPARE(readBytes(name), QByteArray("old\r\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"s.pkf"_s});

    // A copy is replaced the same way.
    writeBytes(path(u"big.txt"_s), QByteArray(100, 'y'));
    FileSizeLimit limit(10);
    QVERIFY_THROWS_EXCEPTION(Platform::Error, TextFile::FileCopy(path(u"big.txt"_s), name));
    QCOMPARE(readBytes(name), QByteArray("old\r\n"));
#else
    QSKIP("needs a file size limit");
#endif
}

void tst_TextFile::atomicIntoReadOnlyFolderKeepsOldFile()
{
    const QString folder = path(u"ro"_s);
    QVERIFY(QDir().mkdir(folder));
    const QString name = folder + u"/s.pkf"_s;
    writeBytes(name, "old\r\n");
    // The folder becomes read and search only, while the old file itself stays writable, so a
    // failure can only come from the folder.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The guard restores write permission on every exit, including a skip or a failure, so the
    // temporary folder can be removed.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    {
        // A user whose permissions are not enforced could create the probe. In that case the test
        // cannot fail, so it is skipped.
        QFile probe(folder + u"/probe"_s);
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("folder permissions are not enforced for this user (root)");
        }
    }
    TextFile file;
    try {
        file.OpenForAtomicOutput(name);
        file.PrintLine(u"new"_s);
        file.Commit();
        QFAIL("writing into a read-only folder did not fail");
    } catch (const Platform::Error &e) {
        // Whichever step fails, the error names the target path.
        QVERIFY2(e.description().contains(name), qPrintable(e.description()));
    }
    QCOMPARE(readBytes(name), QByteArray("old\r\n"));
}

void tst_TextFile::atomicOntoDirectoryFails()
{
    const QString folder = path(u"sub"_s);
    QVERIFY(QDir().mkdir(folder));
    TextFile file;
    try {
        // Atomic output onto a folder is refused at the open with "is a directory" as the cause,
        // and the folder stays a folder.
        file.OpenForAtomicOutput(folder);
        QFAIL("writing onto a folder did not fail");
    } catch (const Platform::Error &e) {
        QCOMPARE(e.description(), u"ﾌｧｲﾙ %1 を開けません（ディレクトリです）。"_s.arg(folder));
    }
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY_THROWS_EXCEPTION(Platform::Error, file.OpenForOutput(folder));
    // Atomic writing into a folder that does not exist throws.
    QVERIFY_THROWS_EXCEPTION(Platform::Error, TextFile::WriteAtomically(path(u"no/such/folder.txt"_s), u"x"_s));
}

void tst_TextFile::fileLenAndDateTime()
{
    const QString name = path(u"f.txt"_s);
    writeBytes(name, QByteArray(1234, 'q'));
    // FileLen returns the size in bytes: 1234 here.
    QCOMPARE(TextFile::FileLen(name), qint64(1234));

    // The time has whole seconds, so the exact comparison checks that FileDateTime returns the
    // modification time the file system stored.
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7));
    {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QCOMPARE(TextFile::FileDateTime(name), when);

    try {
        TextFile::FileLen(path(u"gone.txt"_s));
        QFAIL("the length of a missing file did not fail");
    } catch (const Platform::Error &e) {
        // A missing file gives the not-found number and names the path.
        QCOMPARE(e.number(), int(Platform::errFileNotFound));
        QVERIFY2(e.description().contains(path(u"gone.txt"_s)), qPrintable(e.description()));
    }
    QVERIFY_THROWS_EXCEPTION(Platform::Error, TextFile::FileDateTime(path(u"gone.txt"_s)));
}

void tst_TextFile::fileCopyReplacesDestination()
{
    QByteArray source;
    // 196608 bytes cycle through 0 to 250. Because 251 does not divide the block size, a block
    // copied to the wrong place would not match.
    for (int i = 0; i < 3 * block; ++i)
        source += char(i % 251);
    writeBytes(path(u"src.bin"_s), source);
    // The destination is five blocks long, so the copy must truncate it rather than overwrite in
    // place.
    writeBytes(path(u"dst.bin"_s), QByteArray(5 * block, 'd'));   // longer than the source
    TextFile::FileCopy(path(u"src.bin"_s), path(u"dst.bin"_s));
    QCOMPARE(readBytes(path(u"dst.bin"_s)), source);

    // A destination that does not exist is created.
    TextFile::FileCopy(path(u"src.bin"_s), path(u"fresh.bin"_s));
    QCOMPARE(readBytes(path(u"fresh.bin"_s)), source);

    writeBytes(path(u"empty.bin"_s), QByteArray());
    // Copying an empty source leaves an empty destination.
    TextFile::FileCopy(path(u"empty.bin"_s), path(u"dst.bin"_s));
    QCOMPARE(readBytes(path(u"dst.bin"_s)), QByteArray());
}

void tst_TextFile::fileCopyFailureKeepsDestination()
{
    writeBytes(path(u"dst.bin"_s), "keep");
    try {
        TextFile::FileCopy(path(u"missing.bin"_s), path(u"dst.bin"_s));
        QFAIL("copying a missing file did not fail");
    } catch (const Platform::Error &e) {
        // A missing source is reported by its own path, and the destination keeps its contents.
        QVERIFY2(e.description().contains(path(u"missing.bin"_s)), qPrintable(e.description()));
    }
    QCOMPARE(readBytes(path(u"dst.bin"_s)), QByteArray("keep"));

    QVERIFY(QDir().mkdir(path(u"sub"_s)));
    try {
        // A folder as the destination is refused, and the message names the folder.
        TextFile::FileCopy(path(u"dst.bin"_s), path(u"sub"_s));
        QFAIL("copying onto a folder did not fail");
    } catch (const Platform::Error &e) {
        QCOMPARE(e.description(), u"ﾌｧｲﾙ %1 を開けません（ディレクトリです）。"_s.arg(path(u"sub"_s)));
    }
}

void tst_TextFile::readable()
{
    writeBytes(path(u"f.txt"_s), "x");
    QVERIFY(TextFile::Readable(path(u"f.txt"_s)));
    QVERIFY(!TextFile::Readable(path(u"missing.txt"_s)));
    // A folder and an empty path are both not readable.
    QVERIFY(!TextFile::Readable(m_dir->path()));
    QVERIFY(!TextFile::Readable(QString()));
}

void tst_TextFile::lineInputBounded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<QStringList>("lines");   // read before the line that is too long
    QTest::addColumn<bool>("tooLong");

    // A line of exactly maxBytes is allowed, so the limit is inclusive.
    QTest::newRow("at the limit") << QByteArray("abcd\r\nxy") << qsizetype(4) << QStringList{u"abcd"_s, u"xy"_s} << false;
    // The line-end bytes do not count toward the limit.
    QTest::newRow("line end not counted") << QByteArray("abcd\r") << qsizetype(4) << QStringList{u"abcd"_s} << false;
    // abcde is 5 bytes, over 4, so the error comes after ab has already been returned.
    QTest::newRow("one byte over") << QByteArray("ab\r\nabcde\r\nx") << qsizetype(4) << QStringList{u"ab"_s} << true;
    QTest::newRow("last line without end, over")
        << QByteArray("ab\r\nabcde") << qsizetype(4) << QStringList{u"ab"_s} << true;
    // Three double-byte characters make 6 bytes, which exceeds 5 although there are only 3
    // characters.
    QTest::newRow("double-byte characters count as bytes")
        << QByteArray("\x82\xa0\x82\xa2\x82\xa4\r\n") << qsizetype(5) << QStringList{} << true;
    // The 196608-byte line passes 1000 bytes while it is still being gathered across blocks.
    QTest::newRow("over the limit across blocks")
        << "1\r\n" + QByteArray(3 * block, 'x') + "\r\n" << qsizetype(1000) << QStringList{u"1"_s} << true;
    // 131072 bytes sits exactly at a limit of 131072 and is allowed.
    QTest::newRow("long line within a large limit")
        << QByteArray(2 * block, 'x') + "\r\n2" << qsizetype(2 * block) << QStringList{QString(2 * block, u'x'), u"2"_s} << false;
}

void tst_TextFile::lineInputBounded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, maxBytes);
    QFETCH(QStringList, lines);
    QFETCH(bool, tooLong);
    writeBytes(path(u"in.txt"_s), bytes);

    TextFile file;
    file.OpenForInput(path(u"in.txt"_s));
    QStringList read;
    try {
        // A line that is too long throws out of the loop, so the lines read before it remain in
        // read.
        while (!file.Eof())
            read << file.LineInput(maxBytes);
        QVERIFY(!tooLong);
    } catch (const Platform::Error &e) {
        QVERIFY2(tooLong, qPrintable(e.description()));
        QCOMPARE(e.number(), int(Platform::errFile));
        // The message gives the path and the byte limit.
        QCOMPARE(e.description(),
                 u"ﾌｧｲﾙ %1 に %2 ﾊﾞｲﾄを超える行があります。"_s.arg(path(u"in.txt"_s)).arg(maxBytes));
    }
    QCOMPARE(read, lines);
}

void tst_TextFile::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // empty: readable
    QTest::addColumn<int>("number");

    // A regular file opens. Its number is never checked because no error is thrown.
    QTest::newRow("regular file") << "regular file" << QString() << 0;
    QTest::newRow("FIFO") << "FIFO" << u"名前付きパイプ (FIFO) です"_s << int(Platform::errFile);
    QTest::newRow("directory") << "directory" << u"ディレクトリです"_s << int(Platform::errFile);
    QTest::newRow("character device")
        << "character device" << u"キャラクタデバイスです"_s << int(Platform::errFile);
    QTest::newRow("socket") << "socket" << u"ソケットです"_s << int(Platform::errFile);
    // Only the dangling link reports not found; every other refused kind is a general file error.
    QTest::newRow("dangling link") << "dangling link"
                                   << u"そのようなﾌｧｲﾙやディレクトリはありません"_s
                                   << int(Platform::errFileNotFound);
    QTest::newRow("link loop") << "link loop" << u"シンボリックリンクの階層が多すぎます"_s
                               << int(Platform::errFile);
    QTest::newRow("link to a FIFO")
        << "link to a FIFO" << u"名前付きパイプ (FIFO) です"_s << int(Platform::errFile);
}

void tst_TextFile::onlyRegularFilesAreRead()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QFETCH(int, number);
    const QString name = path(u"thing"_s);
    if (!makeThing(kind, name, m_dir->path()))
        QSKIP("cannot make this kind of file here");
    // The kind is recorded so that neither the open nor the copy can replace, remove or turn the
    // thing into a regular file unnoticed.
    const QString before = fileType(name);

    // Readable must agree with whether OpenForInput succeeds.
    QCOMPARE(TextFile::Readable(name), reason.isEmpty());
    TextFile file;
    try {
        file.OpenForInput(name);   // a FIFO without writer would block a plain open for ever
        QVERIFY2(reason.isEmpty(), "opened");
        // makeThing's regular file begins with the line x.
        QCOMPARE(file.LineInput(), u"x"_s);
    } catch (const Platform::Error &e) {
        QCOMPARE(e.description(), u"ﾌｧｲﾙ %1 を開けません（%2）。"_s.arg(name, reason));
        QCOMPARE(e.number(), number);
        QVERIFY(!file.isOpen());
    }
    try {
        TextFile::FileCopy(name, path(u"copy"_s));
        QVERIFY(reason.isEmpty());
        QCOMPARE(readBytes(path(u"copy"_s)), QByteArray("x\r\n"));
    } catch (const Platform::Error &e) {
        QCOMPARE(e.description(), u"ﾌｧｲﾙ %1 を開けません（%2）。"_s.arg(name, reason));
        // A refused source must not create the copy's destination.
        QVERIFY(!QFile::exists(path(u"copy"_s)));
    }
    QCOMPARE(fileType(name), before);
#else
    QSKIP("FIFOs and device nodes are POSIX");
#endif
}

void tst_TextFile::onlyRegularFilesAreWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("reason");

    // For links, %1 in the reason is filled with the link's target path.
    const QList<std::pair<QString, QString>> kinds = {
        {u"FIFO"_s, u"名前付きパイプ (FIFO) です"_s},
        {u"character device"_s, u"キャラクタデバイスです"_s},
        {u"socket"_s, u"ソケットです"_s},
        {u"link to a FIFO"_s, u"リンク先 %1 は名前付きパイプ (FIFO) です"_s},
        {u"link to a folder"_s, u"リンク先 %1 はディレクトリです"_s},
    };
    // 5 kinds times 4 operations give 20 rows, each named "kind, operation".
    for (const auto &[kind, reason] : kinds) {
        for (const char *operation : {"atomic", "output", "append", "copy"})
            QTest::addRow("%s, %s", qPrintable(kind), operation) << kind << QString::fromLatin1(operation) << reason;
    }
}

void tst_TextFile::onlyRegularFilesAreWritten()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    QFETCH(QString, reason);
    const QString name = path(u"thing"_s);
    if (!makeThing(kind, name, m_dir->path()))
        QSKIP("cannot make this kind of file here");
    writeBytes(path(u"source"_s), "new\r\n");
    // Target is empty for kinds that are not links, so the target checks below then compare
    // fileType of an empty path with itself.
    const QString target = QFileInfo(name).isSymLink() ? QFileInfo(name).symLinkTarget() : QString();
    const QString before = fileType(name);
    const QString targetBefore = fileType(target);
    // System entries are listed so that FIFOs, sockets and device nodes count, and any stray file
    // left by a failed write would change the list.
    const QStringList entries = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

    TextFile file;
    try {
        // Atomic output may fail at the open or at the commit; either way the same refusal is
        // expected.
        if (operation == u"atomic"_s) {
            file.OpenForAtomicOutput(name);
            file.PrintLine(u"new"_s);
            file.Commit();
        } else if (operation == u"output"_s) {
            // Output and append must be refused at the open itself.
            file.OpenForOutput(name);
        } else if (operation == u"append"_s) {
            file.OpenForAppend(name);
        } else {
            TextFile::FileCopy(path(u"source"_s), name);
        }
        QFAIL("a write into something that is not a regular file did not fail");
    } catch (const Platform::Error &e) {
        QCOMPARE(e.number(), int(Platform::errFile));
        // The file name is the one given, while the reason names the link's target when there is
        // one.
        QCOMPARE(e.description(), u"ﾌｧｲﾙ %1 を開けません（%2）。"_s.arg(name, target.isEmpty() ? reason : reason.arg(target)));
    }
    QVERIFY(!file.isOpen());
    QCOMPARE(fileType(name), before);
    QCOMPARE(fileType(target), targetBefore);
    // The folder's entries are unchanged, so nothing was created or removed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), entries);
#else
    QSKIP("FIFOs and device nodes are POSIX");
#endif
}

void tst_TextFile::writingThroughLinkKeepsLink()
{
    // A link to a regular file in another folder: every kind of write goes into that file,
    // and the link stays a link; nothing is left behind in either folder.
    QVERIFY(QDir().mkdir(path(u"real"_s)));
    const QString real = path(u"real/s.pkf"_s);
    const QString link = path(u"s.pkf"_s);
    writeBytes(real, "old\r\n");
    // The link holds the absolute path of the real file in another folder.
    QVERIFY(QFile::link(real, link));

    // Atomic replacement through the link must write into the real file, not replace the link with
    // a regular file.
    TextFile::WriteAtomically(link, u"atomic"_s);
    QCOMPARE(readBytes(real), QByteArray("atomic"));

    TextFile file;
    file.OpenForAppend(link);
    file.Write(u"+"_s);
    file.Close();
    QCOMPARE(readBytes(real), QByteArray("atomic+"));

    file.OpenForOutput(link);
    file.Write(u"out"_s);
    file.Close();
    QCOMPARE(readBytes(real), QByteArray("out"));

    writeBytes(path(u"real/src"_s), "copied");
    TextFile::FileCopy(path(u"real/src"_s), link);
    QCOMPARE(readBytes(real), QByteArray("copied"));

    // After all four kinds of write, the link still points at the same file.
    QCOMPARE(QFileInfo(link).symLinkTarget(), real);
    // System is included so the link counts as a file in the listing.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::System), QStringList{u"s.pkf"_s});
    // No temporary file is left beside the real file.
    QCOMPARE(QDir(path(u"real"_s)).entryList(QDir::Files), QStringList({u"s.pkf"_s, u"src"_s}));

    // A link to nothing: the file it names is created and the link stays.
    const QString dangling = path(u"d.pkf"_s);
    // A dangling link to a file that does not exist yet.
    QVERIFY(QFile::link(path(u"real/new.pkf"_s), dangling));
    // Atomic writing creates the file the link names and keeps the link.
    TextFile::WriteAtomically(dangling, u"made"_s);
    QCOMPARE(readBytes(path(u"real/new.pkf"_s)), QByteArray("made"));
    QCOMPARE(QFileInfo(dangling).symLinkTarget(), path(u"real/new.pkf"_s));
}

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(tst_TextFile)
#include "tst_textfile.moc"
