#include "engine/Units.h"

#include "text/Errors.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace quillet {

namespace {
[[noreturn]] void notAnInteger(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}
} // namespace

int ParseWholeNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        notAnInteger(text);
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            notAnInteger(text);
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            notAnInteger(text);
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        notAnInteger(text);
    return static_cast<int>(value);
}

namespace {

// A universal measure's unit as a fraction of an inch, and the units per inch of each MeasureUnit.
struct InchFraction {
    std::string_view name;
    long long numerator;
    long long denominator;
};
constexpr InchFraction kUniversalUnits[] = {
    {"pt", 1, 72}, {"pc", 1, 6}, {"pi", 1, 6}, {"in", 1, 1}, {"cm", 100, 254}, {"mm", 10, 254},
};

long long unitsPerInch(MeasureUnit unit) {
    switch (unit) {
    case MeasureUnit::Twips:
        return 1440;
    case MeasureUnit::HalfPoints:
        return 144;
    case MeasureUnit::EighthPoints:
        return 576;
    case MeasureUnit::Emu:
        return 914400;
    case MeasureUnit::Pixels:
        return 96;
    }
    return 1;
}

// Digits after the point beyond this many are dropped: they cannot move a measure across a
// rounding boundary that matters, and the arithmetic below stays within 128 bits.
constexpr int kMaxFractionDigits = 9;

} // namespace

std::optional<int> TryReadMeasure(std::string_view text, MeasureUnit unit) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::size_t digitsBegin = i + (i < text.size() && (text[i] == '-' || text[i] == '+') ? 1 : 0);
    std::size_t end = digitsBegin;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (i == text.size())
        return std::nullopt;

    // value = sign * mantissa / 10^scale, in units of `numerator / denominator` inch, or of unit
    // itself when no universal unit follows.
    const bool negative = text[i] == '-';
    __int128 mantissa = 0;
    __int128 scale = 1;
    std::size_t digits = 0;
    for (std::size_t k = digitsBegin; k < end; ++k, ++digits) {
        mantissa = mantissa * 10 + (text[k] - '0');
        if (mantissa > std::numeric_limits<long long>::max())
            return std::nullopt;
    }
    if (end < text.size() && text[end] == '.') {
        int kept = 0;
        for (++end; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end, ++digits) {
            if (kept == kMaxFractionDigits)
                continue;
            mantissa = mantissa * 10 + (text[end] - '0');
            scale *= 10;
            ++kept;
        }
    }
    if (digits == 0)
        return std::nullopt;
    __int128 numerator = mantissa;
    __int128 denominator = scale;
    if (end < text.size()) {
        const std::string_view suffix = text.substr(end);
        const auto known = std::find_if(std::begin(kUniversalUnits), std::end(kUniversalUnits),
                                        [&](const InchFraction& u) { return u.name == suffix; });
        if (known == std::end(kUniversalUnits))
            return std::nullopt;
        numerator *= known->numerator * unitsPerInch(unit);
        denominator *= known->denominator;
    }
    // Half away from zero: floor((2n + d) / 2d) for the magnitude.
    const __int128 rounded = (2 * numerator + denominator) / (2 * denominator);
    const __int128 value = negative ? -rounded : rounded;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

int ReadMeasure(std::string_view text, MeasureUnit unit) {
    // A whole number is read, and refused, exactly as ParseWholeNumber reads it.
    std::size_t digits = text.find_first_not_of(' ');
    if (digits != std::string_view::npos && (text[digits] == '-' || text[digits] == '+'))
        ++digits;
    if (digits == std::string_view::npos || text.find_first_not_of("0123456789", digits) == std::string_view::npos)
        return ParseWholeNumber(text);
    if (const std::optional<int> value = TryReadMeasure(text, unit))
        return *value;
    notAnInteger(text);
}

std::string TwipsToPx(const ConversionContext& ctx, std::string_view text, MeasureUnit unit) {
    // Only the blank counts as white space here: a tab or control byte is not a number.
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return {};
    const int n = ReadMeasure(text, unit);
    if (ctx.twipsPerPixel == 0)
        throw EConvertError("twips per pixel is not set");
    // nearbyint rounds half to even in the default rounding mode.
    const auto px = static_cast<long long>(std::nearbyint(static_cast<double>(n) / ctx.twipsPerPixel));
    // "00" gives 1 as any other spelling of a whole number but "0" does; a fraction or a
    // universal measure that reads as 0 is no small measure but none.
    const bool plainWhole = text.find_first_of(".abcdefghijklmnopqrstuvwxyz") == std::string_view::npos;
    if (px == 0 && text != "0" && (n != 0 || plainWhole))
        return "1";
    return std::to_string(px);
}

std::string HalfPointsToPx(std::string_view text) {
    const int n = ReadMeasure(text, MeasureUnit::HalfPoints);
    const auto px = static_cast<long long>(std::nearbyint(static_cast<double>(n) / 1.5));
    return std::to_string(px) + "px";
}

std::string AttrValue(std::string_view text, std::string_view name) {
    std::string opener(name);
    opener += "=\"";
    return TextBetween(text, opener, "\"");
}

} // namespace quillet
