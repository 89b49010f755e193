#include "settings/settingsfile.h"

#include "core/appstate.h"
#include "platform/dialogs.h"
#include "platform/textfile.h"

#include <QStringList>

#include <array>
#include <limits>
#include <optional>

namespace {

// A whole number written in decimal: optional spaces or tabs around it, an optional sign,
// then ASCII digits only. Anything else (letters, a decimal point, hexadecimal, an empty line)
// is not a number, and a value outside [minimum, maximum] does not fit its field.
std::optional<qint64> parseWhole(const QString &text, qint64 minimum, qint64 maximum)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    const QStringView trimmed = QStringView(text).sliced(first, last - first);
    qsizetype i = 0;
    bool negative = false;
    if (i < trimmed.size() && (trimmed[i] == u'-' || trimmed[i] == u'+')) {
        negative = trimmed[i] == u'-';
        ++i;
    }
    if (i == trimmed.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > maximum - minimum + 1)   // already too large either way; stop before overflow
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<int16_t> parseInt16(const QString &text)
{
    const auto value = parseWhole(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
    return value ? std::optional<int16_t>(int16_t(*value)) : std::nullopt;
}

std::optional<int32_t> parseInt32(const QString &text)
{
    const auto value = parseWhole(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return value ? std::optional<int32_t>(int32_t(*value)) : std::nullopt;
}

bool parseFlag(const QString &text)
{
    return text == u"t" || text == u"T";
}

QString flagText(bool value)
{
    return value ? QStringLiteral("T") : QStringLiteral("F");
}

// A terminator code is kept as one character, the first of its decimal text (12 is written
// as "1"). A negative code keeps its sign and first digit ("-1"), since a lone "-" would make
// the whole file unreadable at the next start.
QString terminatorText(int16_t code)
{
    const QString text = QString::number(code);
    return text.left(code < 0 ? 2 : 1);
}

} // namespace

bool p_SettingFileLoad_sub()
{
    std::array<QString, 9> rest;   // lines 6 to 14
    try {
        Platform::TextFile file;
        file.OpenForInput(m_Main1.Stng_FileName);
        m_Main1.Comm_Port = file.LineInput(SettingsLineMaxBytes);
        m_Main1.Comm_Setting = file.LineInput(SettingsLineMaxBytes);
        m_Main1.Comm_HndShake = file.LineInput(SettingsLineMaxBytes);
        m_Main1.SndSel_MaxLen = file.LineInput(SettingsLineMaxBytes);
        m_Main1.Font_Name = file.LineInput(SettingsLineMaxBytes);
        for (QString &line : rest)
            line = file.LineInput(SettingsLineMaxBytes);
        file.Close();
    } catch (const Platform::Error &) {
        return false;
    }

    const auto fontSize = parseInt16(rest[0]);
    if (!fontSize)
        return false;
    m_Main1.Font_Size = *fontSize;
    m_Main1.Font_Bold = parseFlag(rest[1]);
    m_Main1.Font_Italic = parseFlag(rest[2]);
    // A colour line that is not a 32-bit number cannot be applied: that colour falls back to
    // its default rather than failing the whole file.
    const AppState defaults;
    for (size_t i = 0; i < m_Main1.Gmn_Color.size(); ++i)
        m_Main1.Gmn_Color[i] = parseInt32(rest[3 + i]).value_or(defaults.Gmn_Color[i]);
    const auto sndTerm = parseInt16(rest[7]);
    if (!sndTerm)
        return false;
    m_Main1.Snd_Term = *sndTerm;
    const auto rcvTerm = parseInt16(rest[8]);
    if (!rcvTerm)
        return false;
    m_Main1.Rcv_Term = *rcvTerm;
    return true;
}

void p_SettingFileSave_sub()
{
    const QStringList lines = {
        m_Main1.Comm_Port,
        m_Main1.Comm_Setting,
        m_Main1.Comm_HndShake,
        m_Main1.SndSel_MaxLen,
        m_Main1.Font_Name,
        QString::number(m_Main1.Font_Size),
        flagText(m_Main1.Font_Bold),
        flagText(m_Main1.Font_Italic),
        QString::number(m_Main1.Gmn_Color[0]),
        QString::number(m_Main1.Gmn_Color[1]),
        QString::number(m_Main1.Gmn_Color[2]),
        QString::number(m_Main1.Gmn_Color[3]),
        terminatorText(m_Main1.Snd_Term),
        terminatorText(m_Main1.Rcv_Term),
    };
    try {
        // Written beside the old file and put in its place only when complete.
        Platform::TextFile file;
        file.OpenForAtomicOutput(m_Main1.Stng_FileName);
        for (const QString &line : lines)
            file.PrintLine(line);
        file.Commit();
    } catch (const Platform::Error &e) {
        Platform::MsgBox(e.description(), Platform::MsgOkOnly, QStringLiteral("p_SettingFileSave_sub"));
    }
}
