/*
 * Sanitizes and measures UTF-8 text for a terminal. Every public function walks the text with
 * decodeAt, and a byte that does not start a valid character is taken on its own: it is escaped by
 * EscapeControls and counted as one cell by DisplayWidth and FitToWidth. Cell counts come from
 * cellsOf, which looks a character up in two sorted range tables, zero-width first. PadRight and
 * PadLeft build on DisplayWidth, and FitToWidth cuts only between whole characters.
 */
#include "CliText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace quillet::cli {

namespace {

// Both bounds are inclusive.
struct Range {
    char32_t first;
    char32_t last;
};

// Characters that take no cell of their own: combining marks of the common scripts, zero-width
// spaces and joiners, variation selectors.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5},
    {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4},
    {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0711, 0x0711},   {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x0816, 0x082D},
    {0x0900, 0x0902},   {0x093A, 0x093A},   {0x093C, 0x093C},   {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0962, 0x0963},   {0x0981, 0x0981},   {0x09BC, 0x09BC},   {0x09C1, 0x09C4}, {0x09CD, 0x09CD}, {0x0A01, 0x0A02},
    {0x0A3C, 0x0A3C},   {0x0A41, 0x0A51},   {0x0A70, 0x0A71},   {0x0ABC, 0x0ABC}, {0x0AC1, 0x0AC8}, {0x0ACD, 0x0ACD},
    {0x0B3C, 0x0B3C},   {0x0B41, 0x0B44},   {0x0B4D, 0x0B4D},   {0x0BC0, 0x0BC0}, {0x0BCD, 0x0BCD}, {0x0C3E, 0x0C40},
    {0x0C46, 0x0C56},   {0x0CBC, 0x0CBC},   {0x0CCC, 0x0CCD},   {0x0D41, 0x0D44}, {0x0D4D, 0x0D4D}, {0x0DCA, 0x0DCA},
    {0x0DD2, 0x0DD6},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EBC},
    {0x0EC8, 0x0ECD},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},   {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F71, 0x0F7E},
    {0x0F80, 0x0F84},   {0x102D, 0x1030},   {0x1032, 0x1037},   {0x1039, 0x103A}, {0x1160, 0x11FF}, {0x135D, 0x135F},
    {0x1712, 0x1714},   {0x17B4, 0x17B5},   {0x17B7, 0x17BD},   {0x17C6, 0x17C6}, {0x17C9, 0x17D3}, {0x180B, 0x180F},
    {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F},
    {0x20D0, 0x20FF},   {0x302A, 0x302D},   {0x3099, 0x309A},   {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF},
    {0x1F3FB, 0x1F3FF}, {0xE0001, 0xE007F}, {0xE0100, 0xE01EF},
};

// Characters a terminal shows in two cells: East Asian wide and full-width characters and the
// emoji shown as pictures by default.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x3247},   {0x3250, 0x4DBF},   {0x4E00, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B},
    {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335},
    {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0},
    {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F3FA}, {0x1F400, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// upper_bound finds the first range starting after c, so the range before it is the only one that
// can hold c. For example 0x0301 lands after {0x0300, 0x036F} and is inside. The tables must stay
// sorted by first and must not overlap.
template <std::size_t N>
bool inRanges(const Range (&ranges)[N], char32_t c) {
    const Range* end = ranges + N;
    const Range* it = std::upper_bound(ranges, end, c, [](char32_t v, const Range& r) { return v < r.first; });
    // A character below the first range leaves it at the start, and the answer is false.
    return it != ranges && c <= std::prev(it)->last;
}

// Decodes the UTF-8 character at text[pos]; length 0 when the bytes there are not one (a stray
// continuation byte, a truncated or over-long sequence, a surrogate, a value past U+10FFFF).
struct Decoded {
    char32_t value = 0;
    std::size_t length = 0;
};

Decoded decodeAt(std::string_view text, std::size_t pos) {
    // Offsets are relative to pos; continuation bytes are read only after the length check below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // Lead bytes 0xC0, 0xC1, 0xF5 to 0xFF and continuation bytes 0x80 to 0xBF fall to the last
    // branch and are refused.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {};
    }
    // A sequence cut short by the end of the text is refused rather than read past the end.
    if (pos + length > text.size())
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {};
        // For the bytes C3 A9: 0xC3 & 0x1F is 0x03, then (0x03 << 6) | 0x29 gives 0xE9, at or
        // above the minimum 0x80, so the character is valid with length 2.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // The minimum refuses over-long forms: E0 80 80 decodes to 0, below 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {};
    return {value, length};
}

bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// snprintf truncates instead of overflowing; the formats used here produce at most six characters.
std::string hexEscape(const char* format, unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The zero-width table is looked at first, so a character in both tables would take no cell.
std::size_t cellsOf(char32_t c) {
    if (inRanges(kZeroWidth, c))
        return 0;
    return inRanges(kWide, c) ? 2 : 1;
}

} // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decodeAt(text, pos);
        // Only the single bad byte is escaped and the walk resumes at the next byte, so valid
        // characters right after it are kept.
        if (d.length == 0) {
            out += hexEscape("\\x%02X", static_cast<unsigned char>(text[pos]));
            ++pos;
            continue;
        }
        const char32_t c = d.value;
        // The named escapes are tested before the general C0 test, which would otherwise catch
        // them as "\xNN".
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F)
            out += hexEscape("\\x%02X", static_cast<unsigned>(c));
        else if ((c >= 0x80 && c <= 0x9F) || isBidiControl(c))
            out += hexEscape("\\u%04X", static_cast<unsigned>(c));
        else
            out.append(text.substr(pos, d.length));
        pos += d.length;
    }
    return out;
}

std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decodeAt(text, pos);
        if (d.length == 0) {
            ++width;
            ++pos;
            continue;
        }
        width += cellsOf(d.value);
        pos += d.length;
    }
    return width;
}

std::string PadRight(std::string_view text, std::size_t width) {
    const std::size_t have = DisplayWidth(text);
    std::string out(text);
    // Text already wider than width is returned whole, never cut.
    if (have < width)
        out.append(width - have, ' ');
    return out;
}

std::string PadLeft(std::string_view text, std::size_t width) {
    const std::size_t have = DisplayWidth(text);
    std::string out = have < width ? std::string(width - have, ' ') : std::string();
    out.append(text);
    return out;
}

std::string_view FitToWidth(std::string_view text, std::size_t width) {
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Decoded d = decodeAt(text, pos);
        // An undecodable byte advances one byte and takes one cell, as in DisplayWidth.
        const std::size_t length = d.length == 0 ? 1 : d.length;
        const std::size_t cells = d.length == 0 ? 1 : cellsOf(d.value);
        // A zero-width character after the last one that fits still passes this test and is kept.
        // For width 3 and "a" followed by two wide characters: "a" makes 1, the first wide makes
        // 3, and the second would make 5, so the walk stops there.
        if (used + cells > width)
            break;
        used += cells;
        pos += length;
    }
    // The result views the caller's text and lives only as long as that storage.
    return text.substr(0, pos);
}

} // namespace quillet::cli
