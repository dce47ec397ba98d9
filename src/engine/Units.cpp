#include "engine/Units.h"

#include "text/Errors.h"

#include <cmath>
#include <limits>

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

std::string TwipsToPx(const ConversionContext& ctx, std::string_view text) {
    // Only the blank counts as white space here: a tab or control byte is not a number.
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return {};
    const int n = ParseWholeNumber(text);
    if (ctx.twipsPerPixel == 0)
        throw EConvertError("twips per pixel is not set");
    // nearbyint rounds half to even in the default rounding mode.
    const auto px = static_cast<long long>(std::nearbyint(static_cast<double>(n) / ctx.twipsPerPixel));
    if (px == 0 && text != "0")
        return "1";
    return std::to_string(px);
}

std::string HalfPointsToPx(std::string_view text) {
    const int n = ParseWholeNumber(text);
    const auto px = static_cast<long long>(std::nearbyint(static_cast<double>(n) / 1.5));
    return std::to_string(px) + "px";
}

std::string AttrValue(std::string_view text, std::string_view name) {
    std::string opener(name);
    opener += "=\"";
    return TextBetween(text, opener, "\"");
}

} // namespace quillet
