#pragma once
// The CP932 mapping data behind the codec (generated into cp932table.cpp by
// tools/gen_cp932_table.py). Internal to the codec.
//
//   doubleByte[lead][trail]   the character a lead byte (0x81-0x9F, 0xE0-0xFC) and trail byte
//                             (0x40-0xFC) decode to; 0 where CP932 does not map the pair.
//   duplicates                the pairs whose character encodes to another pair, sorted by
//                             bytes, with the marker that follows the character to select them.

#include <cstdint>

namespace Cp932::Table {

constexpr int trailFirst = 0x40;
constexpr int trailLast = 0xFC;
constexpr int trailCount = trailLast - trailFirst + 1;
constexpr int leadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

constexpr bool isLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr int leadIndex(unsigned b) { return b <= 0x9F ? int(b) - 0x81 : int(b) - 0xE0 + (0x9F - 0x81 + 1); }

struct DuplicatePair
{
    uint16_t bytes;     // lead << 8 | trail
    char16_t character;
    char16_t marker;    // U+FE00 or U+FE01
};

extern const char16_t doubleByte[leadCount][trailCount];
extern const DuplicatePair duplicates[];
extern const int duplicateCount;

} // namespace Cp932::Table
