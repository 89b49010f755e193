/*
 * Answers file questions for transfers: whether a path can be read, why not in words for the
 * operator, and whether to overwrite an existing file, showing its size and last-modified time.
 */
#include "transfer/fileexist.h"

#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "platform/textfile.h"

#include <QLocale>

using namespace Qt::StringLiterals;

bool p_FileExist_sub(const QString &path)
{
    return Platform::TextFile::Readable(path);
}

// Empty text means readable. A missing file gets its own message with the path on a second
// CR-separated line; any other error gives the error's own description.
QString readRefusal(const QString &path)
{
    try {
        Platform::TextFile::CheckReadable(path);
        return QString();
    } catch (const Platform::Error &e) {
        if (e.number() == Platform::errFileNotFound)
            return u"ﾌｧｲﾙが存在しません。"_s + QChar(u'\r') + path;
        return e.description();
    }
}

// The date follows the locale's short format, but the time is always 24-hour HH:mm:ss.
QString generalDateTime(const QDateTime &time)
{
    const QLocale locale;
    return locale.toString(time.date(), QLocale::ShortFormat) + u' '
           + time.time().toString(u"HH:mm:ss"_s);
}

QString overwriteQuestion(const QString &path, qint64 size, const QDateTime &modified)
{
    const QChar cr = u'\r';
    return u"同じ名前のﾌｧｲﾙが存在します。下記のﾌｧｲﾙに上書きしますか？"_s + cr + cr
           + u"    "_s + path + cr
           + u"    ﾌｧｲﾙｻｲｽﾞ      :   "_s + QString::number(size) + u"  ﾊﾞｲﾄ"_s + cr
           + u"    最終更新日時  : "_s + generalDateTime(modified);
}

// The size and time are read before asking; only OK gives true, and Cancel or closing the box
// gives false.
bool p_OverWriteAsk_sub(const QString &path, const QString &title)
{
    const QString text = overwriteQuestion(path, Platform::TextFile::FileLen(path),
                                           Platform::TextFile::FileDateTime(path));
    return Platform::MsgBox(text, Platform::MsgOkCancel, title) == Platform::MsgOk;
}
