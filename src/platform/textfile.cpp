#include "platform/textfile.h"

#include "platform/cp932codec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

constexpr qint64 blockSize = 64 * 1024;

// The reason for a failure that has just happened on `device`: the C library's error number
// when the failing call left one, else what Qt says.
QString reason(int code, const QFileDevice *device)
{
    if (code != 0)
        return systemErrorText(code);
    if (device && !device->errorString().isEmpty())
        return device->errorString();
    return systemErrorText(EIO);
}

Error openError(const QString &path, int code, const QFileDevice *device)
{
    return Error(code == ENOENT ? errFileNotFound : errFile,
                 u"ﾌｧｲﾙ %1 を開けません（%2）。"_s.arg(path, reason(code, device)));
}

Error readError(const QString &path, int code, const QFileDevice *device)
{
    return Error(errFile,
                 u"ﾌｧｲﾙ %1 を読み込めません（%2）。"_s.arg(path, reason(code, device)));
}

Error writeFailure(const QString &path, const QString &why)
{
    return Error(errFile, u"ﾌｧｲﾙ %1 に書き込めません（%2）。"_s.arg(path, why));
}

Error writeError(const QString &path, int code, const QFileDevice *device)
{
    return writeFailure(path, reason(code, device));
}

// Puts a complete QSaveFile in place of its file. The buffered data is flushed first and a
// failure checked here: Qt 6.4's commit() renames the temporary file into place even when
// flushing the last block failed (a full disk), which would leave a cut-off file.
void commitSaveFile(QSaveFile &file, const QString &path)
{
    errno = 0;
    const bool flushed = file.flush() && file.error() == QFileDevice::NoError;
    int code = errno;
    if (!flushed) {
        const QString why = reason(code, &file);
        file.cancelWriting();
        file.commit();   // only discards the temporary file after cancelWriting()
        throw writeFailure(path, why);
    }
    errno = 0;
    const bool committed = file.commit();
    code = errno;
    if (!committed)
        throw writeError(path, code, &file);
}

void requireName(const QString &path)
{
    if (path.isEmpty())
        throw Error(errFile, u"ﾌｧｲﾙ名が指定されていません。"_s);
}

#ifndef Q_OS_UNIX
// What Qt checks itself before it touches the file (an empty name, a folder) gives no error
// number; these are reported the same way as the system's own refusals.
void checkOpenable(const QString &path)
{
    requireName(path);
    if (QFileInfo(path).isDir())
        throw openError(path, EISDIR, nullptr);
}
#endif

#ifdef Q_OS_UNIX

// What a path is when it is not a regular file, as the reason of a failure.
QString notRegularText(mode_t mode)
{
    if (S_ISDIR(mode))
        return systemErrorText(EISDIR);
    if (S_ISFIFO(mode))
        return u"名前付きパイプ (FIFO) です"_s;
    if (S_ISCHR(mode))
        return u"キャラクタデバイスです"_s;
    if (S_ISBLK(mode))
        return u"ブロックデバイスです"_s;
    if (S_ISSOCK(mode))
        return u"ソケットです"_s;
    return u"通常のﾌｧｲﾙではありません"_s;
}

// `path` is not a regular file; `target` names what a link at `path` leads to, if it was a link.
Error notRegular(const QString &path, mode_t mode, const QString &target = QString())
{
    const QString what = target.isEmpty()
                             ? notRegularText(mode)
                             : u"リンク先 %1 は%2"_s.arg(target, notRegularText(mode));
    return Error(errFile, u"ﾌｧｲﾙ %1 を開けません（%2）。"_s.arg(path, what));
}

// Closes a descriptor unless it was handed on.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Opens `path` with `flags` only when it is a regular file (or, with O_CREAT, nothing yet),
// without ever waiting: the path is looked at first, the open itself cannot block on a FIFO
// and does not make a terminal the controlling one, and what was opened is checked again,
// since the path may have changed in between. A FIFO or device is thus never read or written,
// and a serial device that slips in is at most opened and closed at once. Returns the
// descriptor in blocking mode, positioned at the start. `shown`, when given, is the path the
// operator named (a link that led to `path`); descriptions name it.
int openRegular(const QString &path, int flags, const QString &shown = QString())
{
    const QString &named = shown.isEmpty() ? path : shown;
    const QString target = shown.isEmpty() ? QString() : path;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            throw notRegular(named, info.st_mode, target);
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        throw openError(named, errno, nullptr);
    }

    int fd;
    do {
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw openError(named, errno, nullptr);
    Descriptor opened(fd);
    if (::fstat(fd, &info) != 0)
        throw openError(named, errno, nullptr);
    if (!S_ISREG(info.st_mode))
        throw notRegular(named, info.st_mode, target);
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        throw openError(named, errno, nullptr);
    return opened.release();
}

// Puts a descriptor from openRegular() into `file`, which takes it over.
void adopt(QFile &file, int fd, QIODevice::OpenMode mode, const QString &path)
{
    errno = 0;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        const int code = errno;
        ::close(fd);
        throw openError(path, code, &file);
    }
}

#endif

// Opens `file` (named `path`) for reading, only when it is a regular file.
void openForReading(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    requireName(path);
#ifdef Q_OS_UNIX
    adopt(file, openRegular(path, O_RDONLY), mode, path);
#else
    checkOpenable(path);
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw Error(errFile, u"ﾌｧｲﾙ %1 を開けません（通常のﾌｧｲﾙではありません）。"_s.arg(path));
    errno = 0;
    if (!file.open(mode))
        throw openError(path, errno, &file);
#endif
}

// The file a save of `path` puts its new contents in: `path` itself, or, when `path` is a
// symbolic link, the file the link finally leads to. A saved link thus stays a link and the
// file behind it gets the new contents, as it would when written through the link; the save
// never renames anything onto the link or over whatever else is there. Anything there but a
// regular file (or nothing, or a link to nothing: the file is created) refuses the save.
QString saveTarget(const QString &path)
{
    requireName(path);
#ifdef Q_OS_UNIX
    QString current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0) {
            if (errno == ENOENT)
                return current;   // created; a missing folder is reported by the open
            throw openError(path, errno, nullptr);
        }
        if (S_ISREG(info.st_mode))
            return current;
        if (!S_ISLNK(info.st_mode))
            throw notRegular(path, info.st_mode, current == path ? QString() : current);
        current = QFileInfo(current).symLinkTarget();
    }
    throw openError(path, ELOOP, nullptr);
#else
    checkOpenable(path);
    return path;
#endif
}

QFileInfo statFile(const QString &path)
{
    if (path.isEmpty())
        throw Error(errFile, u"ﾌｧｲﾙ名が指定されていません。"_s);
    errno = 0;
    QFileInfo info(path);
    const bool exists = info.exists();
    const int code = errno;
    if (!exists) {
        throw Error(code == ENOENT || code == 0 ? errFileNotFound : errFile,
                    u"ﾌｧｲﾙ %1 の情報を取得できません（%2）。"_s
                        .arg(path, systemErrorText(code == 0 ? ENOENT : code)));
    }
    return info;
}

} // namespace

QString systemErrorText(int code)
{
    switch (code) {
    case ENOENT: return u"そのようなﾌｧｲﾙやディレクトリはありません"_s;
    case EACCES: return u"許可がありません"_s;
    case EPERM: return u"許可されていない操作です"_s;
    case EISDIR: return u"ディレクトリです"_s;
    case ENOTDIR: return u"ディレクトリではありません"_s;
    case ENOSPC: return u"デバイスに空き領域がありません"_s;
    case EROFS: return u"読み込み専用ﾌｧｲﾙシステムです"_s;
    case EBUSY: return u"デバイスもしくはリソースがビジー状態です"_s;
    case EMFILE: return u"開いているﾌｧｲﾙが多すぎます"_s;
    case ENFILE: return u"システム全体で開いているﾌｧｲﾙが多すぎます"_s;
    case ENAMETOOLONG: return u"ﾌｧｲﾙ名が長すぎます"_s;
    case EIO: return u"入力/出力ｴﾗｰです"_s;
    case EFBIG: return u"ﾌｧｲﾙが大きすぎます"_s;
    case EEXIST: return u"ﾌｧｲﾙが存在します"_s;
    case EINVAL: return u"無効な引数です"_s;
    case ENOTTY: return u"端末デバイスではありません"_s;
    case ENXIO: return u"そのようなデバイスやアドレスはありません"_s;
    case ENODEV: return u"そのようなデバイスはありません"_s;
#ifdef ELOOP
    case ELOOP: return u"シンボリックリンクの階層が多すぎます"_s;
#endif
#ifdef ETXTBSY
    case ETXTBSY: return u"ﾃｷｽﾄﾌｧｲﾙが使用中です"_s;
#endif
#ifdef EDQUOT
    case EDQUOT: return u"ディスク使用量制限を超過しました"_s;
#endif
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

TextFile::~TextFile() = default;   // a QFile closes itself; an uncommitted QSaveFile is discarded

void TextFile::open(const QString &path, Mode mode, QIODevice::OpenMode openMode)
{
    if (isOpen())
        Close();
    std::unique_ptr<QFileDevice> device;
    if (mode == Mode::AtomicOutput) {
        device = std::make_unique<QSaveFile>(saveTarget(path));
        errno = 0;
        const bool opened = device->open(openMode);
        const int code = errno;
        if (!opened)
            throw openError(path, code, device.get());
    } else {
        auto file = std::make_unique<QFile>(path);
        if (mode == Mode::Input) {
            openForReading(*file, path, openMode);
        } else {
#ifdef Q_OS_UNIX
            requireName(path);
            const bool append = openMode.testFlag(QIODevice::Append);
            const QString target = saveTarget(path);
            const int fd = openRegular(target, O_WRONLY | O_CREAT | (append ? O_APPEND : 0),
                                       target == path ? QString() : path);
            if (!append && ::ftruncate(fd, 0) != 0) {
                const int code = errno;
                ::close(fd);
                throw openError(path, code, nullptr);
            }
            adopt(*file, fd, openMode & ~QIODevice::Truncate, path);
#else
            checkOpenable(path);
            errno = 0;
            const bool opened = file->open(openMode);
            const int code = errno;
            if (!opened)
                throw openError(path, code, file.get());
#endif
        }
        device = std::move(file);
    }
    m_device = std::move(device);
    m_mode = mode;
    m_path = path;
    m_buffer.clear();
    m_pos = 0;
}

void TextFile::OpenForInput(const QString &path)
{
    // Unbuffered: fill() reads whole blocks into m_buffer itself.
    open(path, Mode::Input, QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void TextFile::OpenForOutput(const QString &path)
{
    open(path, Mode::Output, QIODevice::WriteOnly | QIODevice::Truncate);
}

void TextFile::OpenForAppend(const QString &path)
{
    open(path, Mode::Output, QIODevice::WriteOnly | QIODevice::Append);
}

void TextFile::OpenForAtomicOutput(const QString &path)
{
    open(path, Mode::AtomicOutput, QIODevice::WriteOnly);
}

void TextFile::Commit()
{
    requireMode(Mode::AtomicOutput);
    std::unique_ptr<QFileDevice> device = std::move(m_device);
    m_mode = Mode::Closed;
    commitSaveFile(*static_cast<QSaveFile *>(device.get()), m_path);
}

void TextFile::Close()
{
    if (m_mode == Mode::Closed)
        return;
    QString failure;
    if (m_mode == Mode::Output) {
        errno = 0;
        const bool flushed = m_device->flush();
        const int code = errno;
        if (!flushed)
            failure = reason(code, m_device.get());
        m_device->close();
    }
    // An atomic output closed without Commit() is dropped here, leaving the old file.
    m_device.reset();
    m_mode = Mode::Closed;
    m_buffer.clear();
    m_pos = 0;
    if (!failure.isEmpty())
        throw writeFailure(m_path, failure);
}

void TextFile::requireMode(Mode mode) const
{
    if (m_mode == Mode::Closed)
        throw Error(errFile, u"ﾌｧｲﾙが開かれていません。"_s);
    const bool reading = m_mode == Mode::Input;
    const bool fits = mode == Mode::Input ? reading
                      : mode == Mode::AtomicOutput ? m_mode == Mode::AtomicOutput
                                                   : !reading;
    if (!fits) {
        throw Error(errFile, reading ? u"ﾌｧｲﾙ %1 は読み込み用に開かれています。"_s.arg(m_path)
                                     : u"ﾌｧｲﾙ %1 は書き込み用に開かれています。"_s.arg(m_path));
    }
}

bool TextFile::fill()
{
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype kept = m_buffer.size();
    m_buffer.resize(kept + blockSize);
    errno = 0;
    const qint64 got = m_device->read(m_buffer.data() + kept, blockSize);
    const int code = errno;
    m_buffer.resize(kept + qMax<qint64>(got, 0));
    if (got < 0)
        throw readError(m_path, code, m_device.get());
    return got > 0;
}

bool TextFile::Eof()
{
    requireMode(Mode::Input);
    return m_pos >= m_buffer.size() && !fill();
}

QString TextFile::LineInput(qsizetype maxBytes)
{
    if (Eof())
        throw Error(errFile, u"ﾌｧｲﾙ %1 の終わりを越えて読み込もうとしました。"_s.arg(m_path));

    const qsizetype limit = maxBytes < 0 ? std::numeric_limits<qsizetype>::max() : maxBytes;
    const auto tooLong = [&] {
        return Error(errFile, u"ﾌｧｲﾙ %1 に %2 ﾊﾞｲﾄを超える行があります。"_s.arg(m_path).arg(limit));
    };
    // CR is never part of a double-byte character in CP932, so the line end is found in the
    // bytes. `scanned` counts bytes after m_pos already known to hold no CR. No more than one
    // block beyond the limit is ever held.
    qsizetype scanned = 0;
    qsizetype cr = -1;
    while ((cr = m_buffer.indexOf('\r', m_pos + scanned)) < 0) {
        scanned = m_buffer.size() - m_pos;
        if (scanned > limit)
            throw tooLong();
        if (!fill())
            break;
    }
    if (cr - m_pos > limit)
        throw tooLong();
    if (cr < 0) {
        const QString line = Cp932::decode(m_buffer.mid(m_pos));
        m_buffer.clear();
        m_pos = 0;
        return line;
    }
    const QString line = Cp932::decode(m_buffer.mid(m_pos, cr - m_pos));
    m_pos = cr + 1;
    if (m_pos >= m_buffer.size())
        fill();
    if (m_pos < m_buffer.size() && m_buffer.at(m_pos) == '\n')
        ++m_pos;
    return line;
}

QString TextFile::InputChar()
{
    if (Eof())
        throw Error(errFile, u"ﾌｧｲﾙ %1 の終わりを越えて読み込もうとしました。"_s.arg(m_path));

    const auto first = static_cast<unsigned char>(m_buffer.at(m_pos));
    if (first < 0x80) {
        ++m_pos;
        return QString(QChar(char16_t(first)));
    }
    if (m_buffer.size() - m_pos < 2)
        fill();
    // Decode at most two bytes and keep the first character; its own encoding tells how many
    // bytes it took (the codec gives every character back as the bytes it came from).
    const qsizetype available = qMin<qsizetype>(2, m_buffer.size() - m_pos);
    const QString decoded = Cp932::decode(m_buffer.mid(m_pos, available));
    const QString character = decoded.left(Cp932::characterLength(decoded, 0));
    m_pos += available == 1 ? 1 : std::clamp<qsizetype>(Cp932::encode(character).size(), 1, 2);
    return character;
}

void TextFile::writeBytes(QByteArrayView bytes)
{
    requireMode(Mode::Output);
    errno = 0;
    const qint64 written = m_device->write(bytes.data(), bytes.size());
    const int code = errno;
    if (written != bytes.size() || m_device->error() != QFileDevice::NoError)
        throw writeError(m_path, code, m_device.get());
}

void TextFile::PrintLine(const QString &text)
{
    writeBytes(QByteArray(Cp932::encode(text) + QByteArrayLiteral("\r\n")));
}

void TextFile::Write(const QString &text)
{
    writeBytes(Cp932::encode(text));
}

void TextFile::WriteBytes(QByteArrayView bytes)
{
    writeBytes(bytes);
}

void TextFile::Flush()
{
    requireMode(Mode::Output);
    errno = 0;
    const bool flushed = m_device->flush() && m_device->error() == QFileDevice::NoError;
    const int code = errno;
    if (!flushed)
        throw writeError(m_path, code, m_device.get());
}

bool TextFile::Removed() const
{
#ifdef Q_OS_UNIX
    if (m_mode != Mode::Output || !m_device)
        return false;
    struct stat info {};
    const int fd = m_device->handle();
    return fd >= 0 && ::fstat(fd, &info) == 0 && info.st_nlink == 0;
#else
    return false;
#endif
}

qint64 TextFile::FileLen(const QString &path)
{
    return statFile(path).size();
}

QDateTime TextFile::FileDateTime(const QString &path)
{
    return statFile(path).lastModified();
}

QByteArray TextFile::FileTail(const QString &path, qint64 count)
{
    QFile input(path);
    openForReading(input, path, QIODevice::ReadOnly | QIODevice::Unbuffered);
    const qint64 size = input.size();
    const qint64 from = std::max<qint64>(0, size - std::max<qint64>(0, count));
    errno = 0;
    if (!input.seek(from))
        throw readError(path, errno, &input);
    QByteArray bytes(size - from, Qt::Uninitialized);
    errno = 0;
    const qint64 got = input.read(bytes.data(), bytes.size());
    if (got < 0)
        throw readError(path, errno, &input);
    bytes.truncate(got);
    return bytes;
}

void TextFile::FileCopy(const QString &source, const QString &destination)
{
    QFile input(source);
    openForReading(input, source, QIODevice::ReadOnly);

    QSaveFile output(saveTarget(destination));
    errno = 0;
    if (!output.open(QIODevice::WriteOnly))
        throw openError(destination, errno, &output);

    QByteArray block(blockSize, Qt::Uninitialized);
    for (;;) {
        errno = 0;
        const qint64 got = input.read(block.data(), blockSize);
        if (got < 0)
            throw readError(source, errno, &input);
        if (got == 0)
            break;
        errno = 0;
        if (output.write(block.constData(), got) != got || output.error() != QFileDevice::NoError)
            throw writeError(destination, errno, &output);
    }
    commitSaveFile(output, destination);
}

void TextFile::CheckReadable(const QString &path)
{
    QFile file(path);
    openForReading(file, path, QIODevice::ReadOnly);
}

bool TextFile::Readable(const QString &path)
{
    try {
        CheckReadable(path);
        return true;
    } catch (const Error &) {
        return false;
    }
}

void TextFile::WriteAtomically(const QString &path, const QString &text)
{
    TextFile file;
    file.OpenForAtomicOutput(path);
    file.Write(text);
    file.Commit();
}

} // namespace Platform
