/*
 * Answers per-element questions about markup text: the first tag with an exact name is located,
 * then its attributes decide. OutlineHeadingIn turns an outline level value into a heading number,
 * and OnOffIn treats a bare element as on. DefaultStyleOf walks the style table in order and reads
 * only each definition's start tag.
 */
#include "engine/ChainAnswers.h"

#include "engine/Units.h"
#include "text/Scan.h"

#include <string>

namespace quillet {

namespace {

// The first tag named exactly name in text (through its ">"), or empty.
std::string_view firstTagNamed(std::string_view text, std::string_view name) {
    const std::string open = "<" + std::string(name);
    // A hit that IsTagNamed rejects, such as "<bidi" at the start of "<bidiVisual", is skipped,
    // and the search resumes one byte later.
    for (std::size_t at = FindLiteral(text, open); at != kNone; at = FindLiteral(text, open, at + 1)) {
        if (!IsTagNamed(text, at, name))
            continue;
        const std::size_t gt = FindByte(text, at, '>');
        // A tag without a closing ">" runs to the end of text.
        return gt == kNone ? text.substr(at) : text.substr(at, gt + 1 - at);
    }
    return {};
}

} // namespace

std::optional<int> OutlineHeadingIn(std::string_view text) {
    const std::string_view tag = firstTagNamed(text, "outlineLvl");
    if (tag.empty())
        return std::nullopt;
    const std::string value = AttrValue(tag, "val");
    // Only "0" to "5" (leading zeros allowed) name a heading; anything else, however long, does not.
    const std::size_t digits = value.find_first_not_of('0');
    // Examples: "03" gives digits=1 and returns 4; "000" finds no non-zero digit and returns 1;
    // "12" has two significant digits and returns 0.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    if (digits == std::string::npos)
        return 1;
    if (value.size() - digits > 1 || value[digits] > '5')
        return 0;
    return value[digits] - '0' + 1;
}

std::optional<bool> OnOffIn(std::string_view text, std::string_view name) {
    const std::string_view tag = firstTagNamed(text, name);
    if (tag.empty())
        return std::nullopt;
    // Any "=" in the tag means a value is written, so the property is off.
    return tag.find('=') == std::string_view::npos;
}

std::optional<bool> ParagraphRightToLeftIn(std::string_view text) {
    return OnOffIn(text, "bidi");
}

std::optional<bool> TableRightToLeftIn(std::string_view text) {
    return OnOffIn(text, "bidiVisual");
}

int DefaultStyleOf(const ConversionContext& ctx, std::string_view type) {
    for (std::size_t i = 0; i < ctx.styleTable.size(); ++i) {
        const std::string_view definition = ctx.styleTable[i].definition;
        const std::string_view startTag = definition.substr(0, FindByte(definition, 0, '>'));
        if (AttrValue(startTag, "type") != type)
            continue;
        const std::string isDefault = AttrValue(startTag, "default");
        if (isDefault == "1" || isDefault == "true" || isDefault == "on")
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace quillet
