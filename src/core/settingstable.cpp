#include "core/settingstable.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::optional<int16_t> parseInt16(const QString &text)
{
    const Platform::Decimal number = Platform::parseDecimal(text, SettingWhole16Rules);
    return number.ok() ? std::optional<int16_t>(int16_t(number.value)) : std::nullopt;
}

std::optional<int32_t> parseInt32(const QString &text)
{
    const Platform::Decimal number = Platform::parseDecimal(text, SettingColourRules);
    return number.ok() ? std::optional<int32_t>(int32_t(number.value)) : std::nullopt;
}

QString flagText(bool value)
{
    return value ? u"T"_s : u"F"_s;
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

QString settingLineText(const AppState &state, const SettingLine &line)
{
    if (line.kind == SettingLine::Terminator)
        return terminatorText(state.*line.whole);
    return settingFieldText(state, line);
}

QString settingFieldText(const AppState &state, const SettingLine &line)
{
    switch (line.kind) {
    case SettingLine::Text:
        return state.*line.text;
    case SettingLine::Whole16:
    case SettingLine::Terminator:
        return QString::number(state.*line.whole);
    case SettingLine::Flag:
        return flagText(state.*line.flag);
    case SettingLine::Colour:
        return QString::number(state.Gmn_Color[size_t(line.colour)]);
    }
    return QString();
}

bool storeSettingLine(AppState &state, const SettingLine &line, const QString &text)
{
    switch (line.kind) {
    case SettingLine::Text:
        state.*line.text = text;
        return true;
    case SettingLine::Whole16:
    case SettingLine::Terminator: {
        const auto value = parseInt16(text);
        if (!value)
            return false;
        state.*line.whole = *value;
        return true;
    }
    case SettingLine::Flag:
        state.*line.flag = text == u"t" || text == u"T";
        return true;
    case SettingLine::Colour:
        // A colour line that is not a 32-bit number cannot be applied: that colour falls back
        // to its default rather than failing the whole file.
        state.Gmn_Color[size_t(line.colour)] =
            parseInt32(text).value_or(parseInt32(line.defaultLine.toString()).value_or(0));
        return true;
    }
    return false;
}

void setSettingDefaults(AppState &state)
{
    for (const SettingLine &line : SettingLines)
        storeSettingLine(state, line, line.defaultLine.toString());
}

// The state record's settings start at the table's defaults. Defined here rather than with
// the record, so that the table (which names the record's fields) is the only one of the two
// that knows the other.
AppState::AppState()
{
    setSettingDefaults(*this);
}

void p_SettingDefaults_sub()
{
    setSettingDefaults(m_Main1);
}
