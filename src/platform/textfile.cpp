#include "platform/textfile.h"

#include "platform/cp932codec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
                 QStringLiteral("ファイル %1 を開けません（%2）。").arg(path, reason(code, device)));
}

Error readError(const QString &path, int code, const QFileDevice *device)
{
    return Error(errFile,
                 QStringLiteral("ファイル %1 を読み込めません（%2）。").arg(path, reason(code, device)));
}

Error writeFailure(const QString &path, const QString &why)
{
    return Error(errFile, QStringLiteral("ファイル %1 に書き込めません（%2）。").arg(path, why));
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

// What Qt checks itself before it touches the file (an empty name, a folder) gives no error
// number; these are reported the same way as the system's own refusals.
void checkOpenable(const QString &path)
{
    if (path.isEmpty())
        throw Error(errFile, QStringLiteral("ファイル名が指定されていません。"));
    if (QFileInfo(path).isDir())
        throw openError(path, EISDIR, nullptr);
}

QFileInfo statFile(const QString &path)
{
    if (path.isEmpty())
        throw Error(errFile, QStringLiteral("ファイル名が指定されていません。"));
    errno = 0;
    QFileInfo info(path);
    const bool exists = info.exists();
    const int code = errno;
    if (!exists) {
        throw Error(code == ENOENT || code == 0 ? errFileNotFound : errFile,
                    QStringLiteral("ファイル %1 の情報を取得できません（%2）。")
                        .arg(path, systemErrorText(code == 0 ? ENOENT : code)));
    }
    return info;
}

} // namespace

QString systemErrorText(int code)
{
    switch (code) {
    case ENOENT: return QStringLiteral("そのようなファイルやディレクトリはありません");
    case EACCES: return QStringLiteral("許可がありません");
    case EPERM: return QStringLiteral("許可されていない操作です");
    case EISDIR: return QStringLiteral("ディレクトリです");
    case ENOTDIR: return QStringLiteral("ディレクトリではありません");
    case ENOSPC: return QStringLiteral("デバイスに空き領域がありません");
    case EROFS: return QStringLiteral("読み込み専用ファイルシステムです");
    case EBUSY: return QStringLiteral("デバイスもしくはリソースがビジー状態です");
    case EMFILE: return QStringLiteral("開いているファイルが多すぎます");
    case ENFILE: return QStringLiteral("システム全体で開いているファイルが多すぎます");
    case ENAMETOOLONG: return QStringLiteral("ファイル名が長すぎます");
    case EIO: return QStringLiteral("入力/出力エラーです");
    case EFBIG: return QStringLiteral("ファイルが大きすぎます");
    case EEXIST: return QStringLiteral("ファイルが存在します");
    case EINVAL: return QStringLiteral("無効な引数です");
    case ENOTTY: return QStringLiteral("端末デバイスではありません");
    case ENXIO: return QStringLiteral("そのようなデバイスやアドレスはありません");
    case ENODEV: return QStringLiteral("そのようなデバイスはありません");
#ifdef ELOOP
    case ELOOP: return QStringLiteral("シンボリックリンクの階層が多すぎます");
#endif
#ifdef ETXTBSY
    case ETXTBSY: return QStringLiteral("テキストファイルが使用中です");
#endif
#ifdef EDQUOT
    case EDQUOT: return QStringLiteral("ディスク使用量制限を超過しました");
#endif
    default: return QString::fromLocal8Bit(std::strerror(code));
    }
}

TextFile::~TextFile() = default;   // a QFile closes itself; an uncommitted QSaveFile is discarded

void TextFile::open(const QString &path, Mode mode, QIODevice::OpenMode openMode)
{
    if (isOpen())
        Close();
    checkOpenable(path);
    std::unique_ptr<QFileDevice> device;
    if (mode == Mode::AtomicOutput)
        device = std::make_unique<QSaveFile>(path);
    else
        device = std::make_unique<QFile>(path);
    errno = 0;
    const bool opened = device->open(openMode);
    const int code = errno;
    if (!opened)
        throw openError(path, code, device.get());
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
        throw Error(errFile, QStringLiteral("ファイルが開かれていません。"));
    const bool reading = m_mode == Mode::Input;
    const bool fits = mode == Mode::Input ? reading
                      : mode == Mode::AtomicOutput ? m_mode == Mode::AtomicOutput
                                                   : !reading;
    if (!fits) {
        throw Error(errFile, reading ? QStringLiteral("ファイル %1 は読み込み用に開かれています。").arg(m_path)
                                     : QStringLiteral("ファイル %1 は書き込み用に開かれています。").arg(m_path));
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

QString TextFile::LineInput()
{
    if (Eof())
        throw Error(errFile, QStringLiteral("ファイル %1 の終わりを越えて読み込もうとしました。").arg(m_path));

    // CR is never part of a double-byte character in CP932, so the line end is found in the
    // bytes. `scanned` counts bytes after m_pos already known to hold no CR.
    qsizetype scanned = 0;
    qsizetype cr = -1;
    while ((cr = m_buffer.indexOf('\r', m_pos + scanned)) < 0) {
        scanned = m_buffer.size() - m_pos;
        if (!fill())
            break;
    }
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
        throw Error(errFile, QStringLiteral("ファイル %1 の終わりを越えて読み込もうとしました。").arg(m_path));

    const auto first = static_cast<unsigned char>(m_buffer.at(m_pos));
    if (first < 0x80) {
        ++m_pos;
        return QString(QChar(first));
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

void TextFile::writeBytes(const QByteArray &bytes)
{
    requireMode(Mode::Output);
    errno = 0;
    const qint64 written = m_device->write(bytes);
    const int code = errno;
    if (written != bytes.size() || m_device->error() != QFileDevice::NoError)
        throw writeError(m_path, code, m_device.get());
}

void TextFile::PrintLine(const QString &text)
{
    writeBytes(Cp932::encode(text) + QByteArrayLiteral("\r\n"));
}

void TextFile::Write(const QString &text)
{
    writeBytes(Cp932::encode(text));
}

qint64 TextFile::FileLen(const QString &path)
{
    return statFile(path).size();
}

QDateTime TextFile::FileDateTime(const QString &path)
{
    return statFile(path).lastModified();
}

void TextFile::FileCopy(const QString &source, const QString &destination)
{
    checkOpenable(source);
    QFile input(source);
    errno = 0;
    if (!input.open(QIODevice::ReadOnly))
        throw openError(source, errno, &input);

    checkOpenable(destination);
    QSaveFile output(destination);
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

bool TextFile::Readable(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

void TextFile::WriteAtomically(const QString &path, const QString &text)
{
    TextFile file;
    file.OpenForAtomicOutput(path);
    file.Write(text);
    file.Commit();
}

} // namespace Platform
