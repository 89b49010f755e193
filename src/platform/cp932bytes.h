#pragma once
// How many bytes on the line a unit of decoded CP932 text stood for (platform/cp932codec.h):
// ASCII, half-width katakana and the placeholder of an invalid byte one byte each; the marker
// of a duplicate pair none (its character already counts the pair's two bytes); every other
// unit two (a double-byte character). Summed over Cp932::decode(bytes) this gives
// bytes.size(). Text that did not come from the decoder counts by the same rule.

#include "platform/cp932codec.h"

namespace Cp932 {

constexpr int byteLength(char16_t c)
{
    if (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F))
        return 1;
    if (c >= placeholderBase + 0x80 && c <= placeholderBase + 0xFF)
        return 1;
    if (c >= duplicateMarker && c <= lastDuplicateMarker)
        return 0;
    return 2;
}

} // namespace Cp932
