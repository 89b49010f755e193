#pragma once
// The two checks every command that reads or saves a named file goes through.
//
//   p_FileExist_sub(path)            true when `path` is a regular file that can be opened for
//                                    reading; false for anything else (missing, a folder, a FIFO
//                                    or device, no permission, an empty path). Never blocks,
//                                    never reports.
//   readRefusal(path)                why a command that reads the file at `path` refuses it,
//                                    for its message box; empty when p_FileExist_sub is true.
//                                    Nothing there: "ﾌｧｲﾙが存在しません。" CR path. Anything
//                                    else (a folder, a FIFO or device, a link loop, no
//                                    permission): the file layer's description, which names
//                                    the path and says what it is, so the operator is not sent
//                                    looking for a file that is there.
//   p_OverWriteAsk_sub(path, title)  asks, in an OK/Cancel message box with `title`, whether the
//                                    existing file at `path` may be replaced, naming it with its
//                                    size and last-modified time; true for OK. Called right after
//                                    p_FileExist_sub returned true: a file that vanished in
//                                    between throws Platform::Error, the caller's error path.
//   overwriteQuestion(path, size, modified)
//                                    the question's text: heading, a blank line, the path, the
//                                    size in plain digits and the time in the locale's general
//                                    date-and-time format, lines separated by CR alone.

#include <QDateTime>
#include <QString>

bool p_FileExist_sub(const QString &path);
QString readRefusal(const QString &path);
bool p_OverWriteAsk_sub(const QString &path, const QString &title);

QString overwriteQuestion(const QString &path, qint64 size, const QDateTime &modified);
// The locale's general date and time: its short date, a space, the time with seconds.
QString generalDateTime(const QDateTime &time);
