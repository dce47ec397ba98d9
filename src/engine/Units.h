#pragma once
// Unit conversions and the attribute look-up shared by the passes.

#include "engine/ConversionContext.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// Reads a whole decimal number: optional leading blanks, an optional sign, digits, nothing
// after them, within the 32-bit range. Raises EConvertError naming the value otherwise.
int ParseWholeNumber(std::string_view text);

// The unit a measure is counted in: an attribute's, or pixels at 96 per inch for CSS lengths.
enum class MeasureUnit { Twips, HalfPoints, EighthPoints, Emu, Pixels };

// Reads a measure attribute in unit: a whole number as ParseWholeNumber reads it; a number with a
// fraction ("9634.0", "12.5"), rounded half away from zero; or a universal measure, a number with
// one of the units pt, pc, pi, in, cm, mm directly after it ("12pt", "-1.5cm"), converted into
// unit and rounded half away from zero. Raises EConvertError naming the value for anything else
// and for a result outside the 32-bit range.
int ReadMeasure(std::string_view text, MeasureUnit unit);
// ReadMeasure without the error: nothing for a text that is not a measure or lies outside the
// 32-bit range.
std::optional<int> TryReadMeasure(std::string_view text, MeasureUnit unit);

// Twips to pixels: empty for a blank text; otherwise n / twipsPerPixel rounded to the nearest
// integer (ties to even), where a result of 0 becomes 1 unless the text is exactly "0" or a
// measure that reads as 0 ("0.0", "0pt"), so a small non-zero measure never vanishes. The text is
// read by ReadMeasure in unit (border widths, counted in eighths of a point, are divided as twips
// are); EConvertError for a text that is not a measure.
std::string TwipsToPx(const ConversionContext& ctx, std::string_view text, MeasureUnit unit = MeasureUnit::Twips);

// Half-points to pixels with "px": n / 1.5 rounded ("24" gives "16px", and so does "12pt"). The
// text is read by ReadMeasure in half-points; EConvertError for an empty or non-numeric text.
std::string HalfPointsToPx(std::string_view text);

// The value of the first `name="..."` in text (case respected); empty when absent or empty. The
// name may carry the element, as in AttrValue(tag, "<sz val"). The first occurrence wins, even as
// the tail of a longer attribute name.
std::string AttrValue(std::string_view text, std::string_view name);

} // namespace quillet
