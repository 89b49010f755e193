#pragma once
// The lines of a settings file (*.pkf), in file order: the state field each carries, its line
// in the default file, and how it is read and written. The defaults, the load and the save all
// run over this one table, so a setting is described in one place.
//
// The table holds no QString: it is constant-initialised (its texts are views of char16_t
// literals), so the state record `m_Main1`, built before main, can take its defaults from it.

#include "core/appstate.h"
#include "platform/decimal.h"

#include <QString>

#include <array>
#include <cstdint>
#include <limits>

struct SettingLine
{
    enum Kind : uint8_t {
        Text,         // a text field, written and read unchanged
        Whole16,      // a 16-bit number in decimal; a line that is not one fails the load
        Flag,         // "T" for true, else "F"; only a line of exactly "t" or "T" reads as true
        Colour,       // a 32-bit colour value in decimal; a line that is not one gives the default
        Terminator,   // read as Whole16; written as the first character of its decimal text,
                      // a negative code as its sign and first digit
    };

    const char *name;          // the field's name, Gmn_Color(i) for a colour
    Kind kind;
    QStringView defaultLine;   // the line in the default file
    QString AppState::*text = nullptr;   // Text
    int16_t AppState::*whole = nullptr;  // Whole16, Terminator
    bool AppState::*flag = nullptr;      // Flag
    int colour = -1;                     // Colour: the index into Gmn_Color
};

// How a number line is read: spaces or tabs around it, an optional sign, ASCII digits, within
// the field's range (a 16-bit field, a 32-bit colour).
inline constexpr Platform::DecimalRules SettingWhole16Rules{
    Platform::DecimalRules::SpacesAndTabs, true, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
inline constexpr Platform::DecimalRules SettingColourRules{
    Platform::DecimalRules::SpacesAndTabs, true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};

inline constexpr std::array<SettingLine, 14> SettingLines{{
    {.name = "Comm_Port", .kind = SettingLine::Text, .defaultLine = u"1", .text = &AppState::Comm_Port},
    {.name = "Comm_Setting", .kind = SettingLine::Text, .defaultLine = u"9600,N,8,1", .text = &AppState::Comm_Setting},
    {.name = "Comm_HndShake", .kind = SettingLine::Text, .defaultLine = u"0", .text = &AppState::Comm_HndShake},
    {.name = "SndSel_MaxLen", .kind = SettingLine::Text, .defaultLine = u"256", .text = &AppState::SndSel_MaxLen},
    {.name = "Font_Name", .kind = SettingLine::Text, .defaultLine = u"MSｺﾞｼｯｸ", .text = &AppState::Font_Name},
    {.name = "Font_Size", .kind = SettingLine::Whole16, .defaultLine = u"9", .whole = &AppState::Font_Size},
    {.name = "Font_Bold", .kind = SettingLine::Flag, .defaultLine = u"F", .flag = &AppState::Font_Bold},
    {.name = "Font_Italic", .kind = SettingLine::Flag, .defaultLine = u"F", .flag = &AppState::Font_Italic},
    {.name = "Gmn_Color(0)", .kind = SettingLine::Colour, .defaultLine = u"0", .colour = 0},
    {.name = "Gmn_Color(1)", .kind = SettingLine::Colour, .defaultLine = u"16777215", .colour = 1},
    {.name = "Gmn_Color(2)", .kind = SettingLine::Colour, .defaultLine = u"0", .colour = 2},
    {.name = "Gmn_Color(3)", .kind = SettingLine::Colour, .defaultLine = u"16777215", .colour = 3},
    {.name = "Snd_Term", .kind = SettingLine::Terminator, .defaultLine = u"0", .whole = &AppState::Snd_Term},
    {.name = "Rcv_Term", .kind = SettingLine::Terminator, .defaultLine = u"0", .whole = &AppState::Rcv_Term},
}};

// The line as the settings file holds it.
QString settingLineText(const AppState &state, const SettingLine &line);
// The field's value in full, a terminator as its whole number: what a load gives back.
QString settingFieldText(const AppState &state, const SettingLine &line);
// Converts a line read from the file and stores it in its field. False, with the field
// unchanged, when the line cannot be converted (a number field that is not a number in range):
// the load fails there.
bool storeSettingLine(AppState &state, const SettingLine &line, const QString &text);
// Every settings field to its default line.
void setSettingDefaults(AppState &state);
