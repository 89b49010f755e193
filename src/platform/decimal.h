#pragma once
// Whole numbers written in decimal, as the settings, the boxes and the line settings hold them.
// One parser for every reader of such a number; each says by its rules what it accepts.
//
//   parseDecimal(text, rules)   the number that `text` is: optional blanks (which ones: the
//                               rules' `blanks`) around an optional sign (when `sign` allows
//                               one: '+' or '-') and one or more ASCII digits 0-9, nothing else.
//                               Leading zeros are allowed. A text that is not such a number
//                               (empty, only blanks, a lone sign, a letter, a decimal point,
//                               full-width or other non-ASCII digits, blanks inside) is
//                               NotANumber; a number outside [minimum, maximum] is OutOfRange,
//                               however many digits it has. The value is set only when the
//                               problem is None.
//
// The blanks: NoBlanks (nothing but the number), SpacesAndTabs (' ' and '\t'), AsciiBlanks
// (also '\n', '\v', '\f' and '\r': what QString::toInt skips), AnyBlanks (every character
// QChar::isSpace takes, U+3000 and U+00A0 among them: what QString::trimmed drops).
// The range must lie within the 64-bit signed range less its lowest value.

#include <QStringView>
#include <QtGlobal>

#include <cstdint>

namespace Platform {

struct DecimalRules
{
    enum Blanks : uint8_t { NoBlanks, SpacesAndTabs, AsciiBlanks, AnyBlanks };
    Blanks blanks;
    bool sign;
    qint64 minimum;
    qint64 maximum;
};

struct Decimal
{
    enum Problem : uint8_t { None, NotANumber, OutOfRange };
    qint64 value = 0;
    Problem problem = NotANumber;
    bool ok() const { return problem == None; }
};

Decimal parseDecimal(QStringView text, const DecimalRules &rules);

} // namespace Platform
