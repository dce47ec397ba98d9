// The theme part's fonts, and run fonts given by their theme role rather than by name.

#include "engine/Passes.h"
#include "text/Rebuild.h"
#include "text/Scan.h"

#include <optional>

namespace quillet {

namespace {

bool isNameChar(char c) {
    return c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && !IsXmlSpace(c);
}

// Where the name at `at` (a local name) is preceded by "<" or "<prefix:", and by "</" or
// "</prefix:" when end is set: the position of that "<", or kNone.
std::size_t tagOpenBefore(std::string_view text, std::size_t at, bool end) {
    std::size_t i = at;
    if (i > 0 && text[i - 1] == ':') {
        --i;
        while (i > 0 && isNameChar(text[i - 1]) && text[i - 1] != ':')
            --i;
    }
    if (end) {
        if (i < 2 || text[i - 1] != '/' || text[i - 2] != '<')
            return kNone;
        return i - 2;
    }
    return i > 0 && text[i - 1] == '<' ? i - 1 : kNone;
}

// The first start tag in text whose local name is name, whatever its prefix, from "<" through
// ">"; empty when there is none.
std::string_view startTag(std::string_view text, std::string_view name) {
    for (std::size_t at = FindLiteral(text, name); at != kNone; at = FindLiteral(text, name, at + 1)) {
        const std::size_t after = at + name.size();
        if (after >= text.size() || !(text[after] == '>' || text[after] == '/' || IsXmlSpace(text[after])))
            continue;
        const std::size_t lt = tagOpenBefore(text, at, false);
        if (lt == kNone)
            continue;
        const std::size_t gt = FindByte(text, after, '>');
        return gt == kNone ? std::string_view() : text.substr(lt, gt + 1 - lt);
    }
    return {};
}

// The content of the first element whose local name is name, between its start tag and its end
// tag; empty when it is missing, self-closed or never closed.
std::string_view elementContent(std::string_view text, std::string_view name) {
    const std::string_view tag = startTag(text, name);
    if (tag.empty() || tag.ends_with("/>"))
        return {};
    const std::size_t from = static_cast<std::size_t>(tag.data() + tag.size() - text.data());
    for (std::size_t at = FindLiteral(text, name, from); at != kNone; at = FindLiteral(text, name, at + 1)) {
        const std::size_t after = at + name.size();
        if (after < text.size() && text[after] == '>') {
            if (const std::size_t lt = tagOpenBefore(text, at, true); lt != kNone && lt >= from)
                return text.substr(from, lt - from);
        }
    }
    return {};
}

std::string typefaceOf(std::string_view font, std::string_view script) {
    return std::string(AttributeOf(startTag(font, script), "typeface"));
}

// Rewrites one rFonts start tag (from "<rFonts" through its ">") whose asciiTheme names a role the
// theme has a typeface for: "<rFonts ascii="TYPEFACE"" and then its other attributes as they
// stand, without its ascii and asciiTheme. Empty when the tag stays.
std::string resolvedTag(std::string_view tag, const ThemeFonts& fonts) {
    const std::string typeface = ThemeFontFor(fonts, AttributeOf(tag, "asciiTheme"));
    if (typeface.empty())
        return {};
    std::string out = "<rFonts ascii=\"";
    out += typeface;
    out += '"';
    std::size_t i = std::string_view("<rFonts").size();
    while (i < tag.size()) {
        const std::size_t start = i;
        while (i < tag.size() && IsXmlSpace(tag[i]))
            ++i;
        const std::size_t nameStart = i;
        while (i < tag.size() && isNameChar(tag[i]))
            ++i;
        if (i == nameStart || i >= tag.size() || tag[i] != '=') {
            // The end of the tag ("/>" or ">"), or something that is no attribute: kept as it is.
            out += tag.substr(start);
            break;
        }
        const std::string_view name = tag.substr(nameStart, i - nameStart);
        ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            return {};
        const std::size_t close = FindByte(tag, i + 1, tag[i]);
        if (close == kNone)
            return {};
        i = close + 1;
        if (name != "ascii" && name != "asciiTheme")
            out += tag.substr(start, i - start);
    }
    return out;
}

} // namespace

ThemeFonts ReadThemeFonts(std::string_view theme) {
    ThemeFonts fonts;
    const std::string_view scheme = elementContent(theme, "fontScheme");
    const std::string_view major = elementContent(scheme, "majorFont");
    const std::string_view minor = elementContent(scheme, "minorFont");
    fonts.majorLatin = typefaceOf(major, "latin");
    fonts.majorEastAsia = typefaceOf(major, "ea");
    fonts.majorBidi = typefaceOf(major, "cs");
    fonts.minorLatin = typefaceOf(minor, "latin");
    fonts.minorEastAsia = typefaceOf(minor, "ea");
    fonts.minorBidi = typefaceOf(minor, "cs");
    return fonts;
}

std::string ThemeFontFor(const ThemeFonts& fonts, std::string_view role) {
    if (role == "majorHAnsi" || role == "majorAscii")
        return fonts.majorLatin;
    if (role == "minorHAnsi" || role == "minorAscii")
        return fonts.minorLatin;
    if (role == "majorEastAsia")
        return fonts.majorEastAsia;
    if (role == "minorEastAsia")
        return fonts.minorEastAsia;
    if (role == "majorBidi")
        return fonts.majorBidi;
    if (role == "minorBidi")
        return fonts.minorBidi;
    return {};
}

void ResolveThemeFonts(std::string& text, const ThemeFonts& fonts) {
    constexpr std::string_view kOpener = "<rFonts";
    if (fonts.majorLatin.empty() && fonts.minorLatin.empty() && fonts.majorEastAsia.empty() &&
        fonts.minorEastAsia.empty() && fonts.majorBidi.empty() && fonts.minorBidi.empty())
        return;
    // Made at the first change: most texts have none, and a rebuild costs the text's length.
    std::optional<TextRebuild> out;
    for (std::size_t at = FindLiteral(text, kOpener); at != kNone; at = FindLiteral(text, kOpener, at + 1)) {
        if (!IsTagNamed(text, at, "rFonts"))
            continue;
        const std::size_t gt = FindByte(text, at, '>');
        if (gt == kNone)
            break;
        const std::string_view tag = std::string_view(text).substr(at, gt + 1 - at);
        if (FindLiteral(tag, "asciiTheme") == kNone)
            continue;
        if (const std::string resolved = resolvedTag(tag, fonts); !resolved.empty()) {
            if (!out)
                out.emplace(text);
            out->replace(at, gt + 1, resolved);
        }
        at = gt;
    }
    if (out)
        text = out->finish();
}

} // namespace quillet
