#include "platform/decimal.h"

#include <limits>

namespace Platform {

namespace {

bool isBlank(QChar c, DecimalRules::Blanks blanks)
{
    switch (blanks) {
    case DecimalRules::NoBlanks:
        return false;
    case DecimalRules::SpacesAndTabs:
        return c == u' ' || c == u'\t';
    case DecimalRules::AsciiBlanks:
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    case DecimalRules::AnyBlanks:
        return c.isSpace();
    }
    return false;
}

} // namespace

Decimal parseDecimal(QStringView text, const DecimalRules &rules)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text[first], rules.blanks))
        ++first;
    while (last > first && isBlank(text[last - 1], rules.blanks))
        --last;

    qsizetype i = first;
    bool negative = false;
    if (rules.sign && i < last && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == last)
        return {0, Decimal::NotANumber};

    // Every character is looked at, so that a long number followed by a letter is no number
    // rather than a number out of range; the magnitude stops growing once it is out of reach.
    constexpr quint64 beyond = quint64(std::numeric_limits<qint64>::max()) + 1;
    quint64 magnitude = 0;
    for (; i < last; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return {0, Decimal::NotANumber};
        const unsigned digit = c - u'0';
        magnitude = magnitude > (beyond - digit) / 10 ? beyond : magnitude * 10 + digit;
    }
    if (magnitude >= beyond)
        return {0, Decimal::OutOfRange};
    const qint64 value = negative ? -qint64(magnitude) : qint64(magnitude);
    if (value < rules.minimum || value > rules.maximum)
        return {0, Decimal::OutOfRange};
    return {value, Decimal::None};
}

} // namespace Platform
