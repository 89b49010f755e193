#include "transfer/fileexist.h"

#include "platform/dialogs.h"
#include "platform/platformerror.h"
#include "platform/textfile.h"

#include <QLocale>

bool p_FileExist_sub(const QString &path)
{
    return Platform::TextFile::Readable(path);
}

QString readRefusal(const QString &path)
{
    try {
        Platform::TextFile::CheckReadable(path);
        return QString();
    } catch (const Platform::Error &e) {
        if (e.number() == Platform::errFileNotFound)
            return QString::fromUtf8("ﾌｧｲﾙが存在しません。") + QChar(u'\r') + path;
        return e.description();
    }
}

QString generalDateTime(const QDateTime &time)
{
    const QLocale locale;
    return locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + time.time().toString(QStringLiteral("HH:mm:ss"));
}

QString overwriteQuestion(const QString &path, qint64 size, const QDateTime &modified)
{
    const QChar cr = u'\r';
    return QString::fromUtf8("同じ名前のﾌｧｲﾙが存在します。下記のﾌｧｲﾙに上書きしますか？") + cr + cr
           + QStringLiteral("    ") + path + cr
           + QString::fromUtf8("    ﾌｧｲﾙｻｲｽﾞ      :   ") + QString::number(size) + QString::fromUtf8("  ﾊﾞｲﾄ") + cr
           + QString::fromUtf8("    最終更新日時  : ") + generalDateTime(modified);
}

bool p_OverWriteAsk_sub(const QString &path, const QString &title)
{
    const QString text = overwriteQuestion(path, Platform::TextFile::FileLen(path),
                                           Platform::TextFile::FileDateTime(path));
    return Platform::MsgBox(text, Platform::MsgOkCancel, title) == Platform::MsgOk;
}
