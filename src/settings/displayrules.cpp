/*
 * Converts a font dialog's fractional point size into the 16-bit size the state keeps, and gives
 * the display list's colour entry names.
 */
#include "settings/displayrules.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

int16_t fontSizeFromPoints(double points)
{
    // An infinity goes to the nearer 16-bit limit; NaN compares false both ways and gives 0.
    if (!std::isfinite(points))
        return points > 0 ? std::numeric_limits<int16_t>::max()
                          : points < 0 ? std::numeric_limits<int16_t>::min() : 0;
    constexpr double low = std::numeric_limits<int16_t>::min();
    constexpr double high = std::numeric_limits<int16_t>::max();
    if (points <= low)
        return std::numeric_limits<int16_t>::min();
    if (points >= high)
        return std::numeric_limits<int16_t>::max();
    // Halves go to the even neighbour, whatever rounding mode the process runs in.
    const double down = std::floor(points);
    const double rest = points - down;
    double whole = down;
    // 10.5 keeps 10 because 10 is even, and 11.5 gives 12. 10.6 gives 11, and -2.5 (floor -3, odd)
    // gives -2.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(down, 2.0) != 0.0))
        whole = down + 1;
    return int16_t(whole);
}

QString colourElementName(int index)
{
    switch (index) {
    case 0:
        return u" ﾃｷｽﾄの文字  "_s;
    case 1:
        return u" ﾃｷｽﾄの背景  "_s;
    case 2:
        return u" 入力ﾎﾞｯｸｽの文字  "_s;
    case 3:
        return u" 入力ﾎﾞｯｸｽの背景  "_s;
    default:
        return QString();
    }
}
