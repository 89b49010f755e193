/*
 * Helpers for tests without a window: the bytes of the default settings file, reading a file
 * whole, the placeholder character for a byte that is not valid CP932, how QCOMPARE prints a
 * SearchMatch and, on POSIX, the type of what is at a path, the CPU time used, and paths that are
 * not regular files.
 */
#include "testhelpers.h"

#include "platform/cp932codec.h"

#include <QDir>
#include <QFile>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

using namespace Qt::StringLiterals;

const QByteArray defaultSettingsFile =
    "1\r\n9600,N,8,1\r\n0\r\n256\r\nMS\xBA\xDE\xBC\xAF\xB8\r\n9\r\nF\r\nF\r\n"
    "0\r\n16777215\r\n0\r\n16777215\r\n0\r\n0\r\n";

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QChar placeholder(unsigned char byte)
{
    // Each byte has its own character at a fixed offset: byte 0x80 gives placeholderBase + 128.
    return QChar(char16_t(Cp932::placeholderBase + byte));
}

char *toString(const SearchMatch &match)
{
    QString text = u"{start %1, length %2"_s.arg(match.start).arg(match.length);
    if (match.wrapped)
        text += u", wrapped"_s;
    // QTest::toString hands back a newly allocated string, which the test library frees after
    // printing.
    return QTest::toString(text + u'}');
}

#ifdef Q_OS_UNIX
QString fileType(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return u"nothing"_s;
    // The type bits are printed as a plain number, so a regular file on Linux shows "32768 0 0";
    // the device numbers mean something only for device nodes.
    return u"%1 %2 %3"_s.arg(info.st_mode & S_IFMT).arg(major(info.st_rdev)).arg(minor(info.st_rdev));
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart; a microsecond sum past one million still adds
    // correctly through the division.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString notAFile(const QString &kind, const QString &dir)
{
    if (kind == u"device")
        return u"/dev/null"_s;
    if (kind == u"folder")
        return QDir(dir).mkdir(u"folder"_s) ? dir + u"/folder"_s : QString();
    // In "/t", the kind "link loop" gives "/t/link-loop.txt".
    const QString path = dir + u'/' + QString(kind).replace(u' ', u'-') + u".txt"_s;
    if (kind == u"missing")
        return path;
    if (kind == u"FIFO")
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    // The link names itself, so following it never ends in a file.
    if (kind == u"link loop")
        return QFile::link(path, path) ? path : QString();
    // Kinds not listed above give an empty path.
    return QString();
}
#endif
