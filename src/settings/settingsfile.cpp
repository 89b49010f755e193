#include "settings/settingsfile.h"

#include "core/appstate.h"
#include "core/settingstable.h"
#include "platform/dialogs.h"
#include "platform/textfile.h"

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace {

bool fail(QString *failure, const QString &description)
{
    if (failure)
        *failure = description;
    return false;
}

QString notSettings(const QString &why)
{
    return u"ﾌｧｲﾙ %1 は設定ﾌｧｲﾙではありません（%2）。"_s.arg(m_Main1.Stng_FileName, why);
}

} // namespace

bool p_SettingFileLoad_sub(QString *failure)
{
    // The text lines are stored as soon as they are read; the others are converted only once
    // the whole file has been read and closed, in file order, and the first that cannot be
    // converted ends the load. What was stored before a failure stays stored.
    std::array<QString, SettingLines.size()> lines;
    try {
        Platform::TextFile file;
        file.OpenForInput(m_Main1.Stng_FileName);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (file.Eof())
                return fail(failure, notSettings(i == 0 ? u"空のﾌｧｲﾙです"_s
                                                          : u"%1 行しかありません"_s.arg(i)));
            lines[i] = file.LineInput(SettingsLineMaxBytes);
            if (SettingLines[i].kind == SettingLine::Text)
                storeSettingLine(m_Main1, SettingLines[i], lines[i]);
        }
        file.Close();
    } catch (const Platform::Error &e) {
        return fail(failure, e.description());
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        if (SettingLines[i].kind != SettingLine::Text && !storeSettingLine(m_Main1, SettingLines[i], lines[i]))
            return fail(failure, notSettings(u"%1 行目 %2 の「%3」は -32768 から 32767 の整数ではありません"_s
                                                 .arg(QString::number(i + 1), QLatin1StringView(SettingLines[i].name),
                                                      Platform::shortened(lines[i]))));
    }
    return true;
}

void p_SettingFileSave_sub()
{
    QStringList lines;
    for (const SettingLine &line : SettingLines)
        lines.append(settingLineText(m_Main1, line));
    try {
        // Written beside the old file and put in its place only when complete.
        Platform::TextFile file;
        file.OpenForAtomicOutput(m_Main1.Stng_FileName);
        for (const QString &line : lines)
            file.PrintLine(line);
        file.Commit();
    } catch (const Platform::Error &e) {
        Platform::MsgBox(e.description(), Platform::MsgOkOnly, u"p_SettingFileSave_sub"_s);
    }
}
