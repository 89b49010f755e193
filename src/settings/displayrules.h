#pragma once
// Rules of the display settings that need no window.
//
//   fontSizeFromPoints(points)   a font dialog's point size as the whole size the state keeps:
//                                rounded to the nearest whole number, halves to the even
//                                neighbour (10.5 gives 10, 11.5 gives 12), held within the
//                                16-bit range; a size that is not a number gives 0, which the
//                                monitor ignores.
//   colourElementCount           the number of display colours (Gmn_Color).
//   colourElementName(index)     the display settings list's entry for colour `index`, 0 to 3,
//                                blanks included; empty for any other index.

#include <QString>
#include <cstdint>

int16_t fontSizeFromPoints(double points);

inline constexpr int colourElementCount = 4;
QString colourElementName(int index);
