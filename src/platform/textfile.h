#pragma once
// Sequential text files in code page 932, and the file operations that go with them.
//
// Only regular files are read or written. A path is looked at before it is opened, opened
// without blocking and without becoming a controlling terminal, and what was opened is
// checked again; a FIFO, device, socket or directory fails at once with a description that
// says what it is (e.g. "ﾌｧｲﾙ /tmp/x を開けません（名前付きパイプ (FIFO) です）。"), and is never
// read, written, truncated or replaced. A symbolic link is followed to the file it leads to.
//
//   OpenForInput(path)         opens an existing regular file for reading; the file is read in
//                              large blocks, so a big file costs one pass.
//   OpenForOutput(path)        creates the file or truncates an existing regular file.
//   OpenForAppend(path)        opens a regular file for writing at the end, creating it if
//                              missing.
//   OpenForAtomicOutput(path)  writes into a temporary file in the same folder (QSaveFile);
//                              Commit() puts it in place of `path` by a rename, so the old file
//                              is either replaced whole or left untouched. Closing or
//                              destroying without Commit() discards what was written. When
//                              `path` is a symbolic link, the file it leads to is the one
//                              replaced (the temporary file is made beside that file) and the
//                              link stays; a link to nothing creates the file it names.
//   Close()                    flushes and closes; the destructor closes quietly.
//   LineInput(maxBytes)        one line: it ends at CR or CR LF, the line end is not part of
//                              the value, a lone LF stays inside the line, a last line without
//                              line end is read to the end of the file. With maxBytes >= 0, a
//                              line of more bytes than that (line end not counted) throws, and
//                              no more than one block beyond maxBytes is ever held.
//   InputChar()                one CP932 character: a double-byte pair is one character (a
//                              duplicate's marker comes with it), a byte that is not valid CP932
//                              is one placeholder character.
//   Eof()                      true when every byte of the file has been read.
//   PrintLine(text)            writes text + CR LF; Write(text) writes text alone; both
//                              encode to CP932.
//   WriteBytes(bytes)          writes bytes as they are, for a file that keeps what came off
//                              the line (a log).
//   Flush()                    hands what is buffered to the system (a write, no fsync), so a
//                              program killed afterwards has lost none of it; throws the write
//                              failure (a full disk shows here at the latest).
//   Removed()                  whether the open output file has lost its last name: deleted,
//                              or its folder deleted with it. Writes then still succeed but go
//                              nowhere anyone can read, so a long writer checks this. A file
//                              renamed or moved is not removed. False where the system cannot
//                              say (not POSIX) and while nothing is open.
//
//   FileLen(path)              the length in bytes (stat).
//   FileDateTime(path)         the last-modification time, local time (stat).
//   FileTail(path, count)      the last `count` bytes of a regular file (all of it when it is
//                              shorter), read without reading the rest; refused as an open for
//                              reading is.
//   FileCopy(source, dest)     copies the bytes of a regular file onto dest through a temporary
//                              file in dest's folder, replacing a file that is there only once
//                              the copy is complete (a link at dest as for atomic output).
//   Readable(path)             whether the path is a regular file that can be opened for
//                              reading; it never blocks and never reads.
//   CheckReadable(path)        the same check, throwing the failure an open for reading
//                              gives (errFileNotFound when nothing is there, else a
//                              description of what the path is or why it cannot be read).
//   WriteAtomically(path, text) the whole file `text` (CP932) through OpenForAtomicOutput.
//
// Every failure throws Platform::Error with a Japanese description naming the file and the
// system's reason, e.g. "ﾌｧｲﾙ /tmp/x.txt を開けません（そのようなﾌｧｲﾙやディレクトリはありません）。".

#include "platform/platformerror.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFileDevice>
#include <QString>
#include <memory>

namespace Platform {

// The system's reason for a failure with the C library error number `code`, in Japanese for
// the common causes of file and port failures, else as the system words it.
QString systemErrorText(int code);

class TextFile
{
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    void OpenForInput(const QString &path);
    void OpenForOutput(const QString &path);
    void OpenForAppend(const QString &path);
    void OpenForAtomicOutput(const QString &path);
    void Commit();
    void Close();

    bool isOpen() const { return m_mode != Mode::Closed; }
    const QString &path() const { return m_path; }

    QString LineInput(qsizetype maxBytes = -1);
    QString InputChar();
    bool Eof();

    void PrintLine(const QString &text = QString());
    void Write(const QString &text);
    void WriteBytes(QByteArrayView bytes);
    void Flush();
    bool Removed() const;

    static qint64 FileLen(const QString &path);
    static QDateTime FileDateTime(const QString &path);
    static QByteArray FileTail(const QString &path, qint64 count);
    static void FileCopy(const QString &source, const QString &destination);
    static bool Readable(const QString &path);
    static void CheckReadable(const QString &path);
    static void WriteAtomically(const QString &path, const QString &text);

private:
    enum class Mode { Closed, Input, Output, AtomicOutput };

    void open(const QString &path, Mode mode, QIODevice::OpenMode openMode);
    void requireMode(Mode mode) const;
    bool fill();                       // reads the next block; false at the end of the file
    void writeBytes(QByteArrayView bytes);

    Mode m_mode = Mode::Closed;
    QString m_path;
    std::unique_ptr<QFileDevice> m_device;   // a QFile, or a QSaveFile for atomic output
    QByteArray m_buffer;               // input read ahead but not yet consumed
    qsizetype m_pos = 0;               // first unconsumed byte of m_buffer
};

} // namespace Platform
