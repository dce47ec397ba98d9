#pragma once
// Unit conversions and the attribute look-up shared by the passes.

#include "engine/ConversionContext.h"

#include <string>
#include <string_view>

namespace quillet {

// Reads a whole decimal number: optional leading blanks, an optional sign, digits, nothing
// after them, within the 32-bit range. Raises EConvertError naming the value otherwise.
int ParseWholeNumber(std::string_view text);

// Twips to pixels: empty for a blank text; otherwise n / twipsPerPixel rounded to the nearest
// integer (ties to even), where a result of 0 becomes 1 unless the text is exactly "0", so a small
// non-zero measure never vanishes. Raises EConvertError for a text that is not a whole number.
std::string TwipsToPx(const ConversionContext& ctx, std::string_view text);

// Half-points to pixels with "px": n / 1.5 rounded ("24" gives "16px"). Raises EConvertError for
// an empty or non-numeric text.
std::string HalfPointsToPx(std::string_view text);

// The value of the first `name="..."` in text (case respected); empty when absent or empty. The
// name may carry the element, as in AttrValue(tag, "<sz val"). The first occurrence wins, even as
// the tail of a longer attribute name.
std::string AttrValue(std::string_view text, std::string_view name);

} // namespace quillet
