// Word markup that says the same thing in more than one way is brought to the one spelling the
// passes read, and the characters Word stores as elements become characters.

#include "engine/Passes.h"
#include "engine/Units.h"
#include "text/Rebuild.h"
#include "text/Scan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <string>

namespace quillet {

namespace {

// Elements whose value is on or off; "<b/>" is on, and so is "<b val="1"/>".
constexpr std::string_view kOnOffElements[] = {
    "b",
    "bCs",
    "i",
    "iCs",
    "caps",
    "smallCaps",
    "strike",
    "dstrike",
    "outline",
    "shadow",
    "emboss",
    "imprint",
    "noProof",
    "snapToGrid",
    "vanish",
    "webHidden",
    "specVanish",
    "rtl",
    "cs",
    "oMath",
    "keepNext",
    "keepLines",
    "pageBreakBefore",
    "widowControl",
    "suppressLineNumbers",
    "suppressAutoHyphens",
    "kinsoku",
    "wordWrap",
    "overflowPunct",
    "topLinePunct",
    "autoSpaceDE",
    "autoSpaceDN",
    "bidi",
    "adjustRightInd",
    "contextualSpacing",
    "mirrorIndents",
    "suppressOverlap",
    "bidiVisual",
    "tblHeader",
    "cantSplit",
    "noWrap",
    "tcFitText",
    "hideMark",
    "titlePg",
};

// Property blocks read by their bare start tag; their attributes (revision ids) carry nothing the
// page shows.
constexpr std::string_view kBarePropertyBlocks[] = {"pPr", "rPr", "tblGrid"};

// The Symbol font's characters 0x20-0xFF (stored by Word as U+F020-U+F0FF) as Unicode; 0 where
// there is no equivalent.
constexpr std::array<char16_t, 224> kSymbolToUnicode = {
    // 0x20
    0x0020,
    0x0021,
    0x2200,
    0x0023,
    0x2203,
    0x0025,
    0x0026,
    0x220B,
    0x0028,
    0x0029,
    0x2217,
    0x002B,
    0x002C,
    0x2212,
    0x002E,
    0x002F,
    // 0x30
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    // 0x40
    0x2245,
    0x0391,
    0x0392,
    0x03A7,
    0x0394,
    0x0395,
    0x03A6,
    0x0393,
    0x0397,
    0x0399,
    0x03D1,
    0x039A,
    0x039B,
    0x039C,
    0x039D,
    0x039F,
    // 0x50
    0x03A0,
    0x0398,
    0x03A1,
    0x03A3,
    0x03A4,
    0x03A5,
    0x03C2,
    0x03A9,
    0x039E,
    0x03A8,
    0x0396,
    0x005B,
    0x2234,
    0x005D,
    0x22A5,
    0x005F,
    // 0x60
    0x0000,
    0x03B1,
    0x03B2,
    0x03C7,
    0x03B4,
    0x03B5,
    0x03C6,
    0x03B3,
    0x03B7,
    0x03B9,
    0x03D5,
    0x03BA,
    0x03BB,
    0x03BC,
    0x03BD,
    0x03BF,
    // 0x70
    0x03C0,
    0x03B8,
    0x03C1,
    0x03C3,
    0x03C4,
    0x03C5,
    0x03D6,
    0x03C9,
    0x03BE,
    0x03C8,
    0x03B6,
    0x007B,
    0x007C,
    0x007D,
    0x223C,
    0x0000,
    // 0x80, 0x90: not used by the font
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 0xA0
    0x20AC,
    0x03D2,
    0x2032,
    0x2264,
    0x2044,
    0x221E,
    0x0192,
    0x2663,
    0x2666,
    0x2665,
    0x2660,
    0x2194,
    0x2190,
    0x2191,
    0x2192,
    0x2193,
    // 0xB0
    0x00B0,
    0x00B1,
    0x2033,
    0x2265,
    0x00D7,
    0x221D,
    0x2202,
    0x2022,
    0x00F7,
    0x2260,
    0x2261,
    0x2248,
    0x2026,
    0x0000,
    0x0000,
    0x21B5,
    // 0xC0
    0x2135,
    0x2111,
    0x211C,
    0x2118,
    0x2297,
    0x2295,
    0x2205,
    0x2229,
    0x222A,
    0x2283,
    0x2287,
    0x2284,
    0x2282,
    0x2286,
    0x2208,
    0x2209,
    // 0xD0
    0x2220,
    0x2207,
    0x00AE,
    0x00A9,
    0x2122,
    0x220F,
    0x221A,
    0x22C5,
    0x00AC,
    0x2227,
    0x2228,
    0x21D4,
    0x21D0,
    0x21D1,
    0x21D2,
    0x21D3,
    // 0xE0
    0x25CA,
    0x2329,
    0x00AE,
    0x00A9,
    0x2122,
    0x2211,
    0x239B,
    0x239C,
    0x239D,
    0x23A1,
    0x23A2,
    0x23A3,
    0x23A7,
    0x23A8,
    0x23A9,
    0x23AA,
    // 0xF0
    0x0000,
    0x232A,
    0x222B,
    0x2320,
    0x23AE,
    0x2321,
    0x239E,
    0x239F,
    0x23A0,
    0x23A4,
    0x23A5,
    0x23A6,
    0x23AB,
    0x23AC,
    0x23AD,
    0x0000,
};

// Linear search; the lists are short and each tag is checked once.
bool contains(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Only these three spellings count as on; anything else, empty included, counts as off.
bool isOn(std::string_view value) {
    return value == "1" || value == "true" || value == "on";
}

// At most six hex digits, so the value built in symbolText stays within 24 bits and its reference,
// e.g. "&#x10FFFF;", fits the 16-byte buffer with room to spare.
bool isHex(std::string_view text) {
    return !text.empty() && text.size() <= 6 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (FoldAscii(c) >= 'a' && FoldAscii(c) <= 'f');
    });
}

// A symbol character: the character reference, in a span with the symbol's font.
std::string symbolText(std::string_view font, std::string_view code) {
    // Relies on isHex having passed, so every character is a digit or a letter a-f in either case.
    unsigned value = 0;
    for (const char c : code)
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : FoldAscii(c) - 'a' + 10);
    char reference[16];
    // Only the Symbol font is mapped: for example char "F061" gives index 0x61 - 0x20 = 0x41. A
    // table entry of 0, or another font, keeps the code as written.
    if (font == "Symbol" && value >= 0xF020 && value <= 0xF0FF && kSymbolToUnicode[value - 0xF020] != 0)
        std::snprintf(reference, sizeof reference, "&#x%04X;", static_cast<unsigned>(kSymbolToUnicode[value - 0xF020]));
    else
        std::snprintf(reference, sizeof reference, "&#x%04X;", value);
    // The font stays on the span, so a code that has no mapping still shows in its own font.
    std::string span = "<span style=\"font-family:'";
    span += font;
    span += "';\">";
    span += reference;
    span += "</span>";
    return span;
}

// What replaces one tag (from its "<" through its ">"), or nothing when it stays.
std::optional<std::string> replacementFor(std::string_view tag, std::string_view name) {
    // An empty element ends in "/>"; its start tag and "<name>" differ only by that slash.
    const bool empty = tag.ends_with("/>");
    // Attributes exist only if the tag is longer than "<name>" or "<name/>". For example "<b/>" is
    // 4 = 1 + 3 long, so it has none, while "<b val="0"/>" has some.
    const bool hasAttributes = tag.size() > name.size() + (empty ? 3 : 2);
    // These three are replaced even with attributes, because they come before the attribute check.
    if (empty && name == "noBreakHyphen")
        return "&#8209;";
    if (empty && name == "softHyphen")
        return "&shy;";
    if (empty && name == "cr")
        return "<br/>";
    // A bare tag is already in the form the passes read.
    if (!hasAttributes)
        return std::nullopt;
    if (empty && name == "sym") {
        const std::string_view code = AttributeOf(tag, "char");
        // A char value that is not hex leaves the element for later passes.
        return isHex(code) ? std::optional<std::string>(symbolText(AttributeOf(tag, "font"), code)) : std::nullopt;
    }
    // A switch that is off keeps its val attribute, because the bare form would read as on.
    if (empty && contains(kOnOffElements, name))
        return isOn(AttributeOf(tag, "val")) ? std::optional<std::string>("<" + std::string(name) + "/>")
                                             : std::nullopt;
    // Only start tags are reduced; an empty "<rPr .../>" stays as written.
    if (!empty && contains(kBarePropertyBlocks, name))
        return "<" + std::string(name) + ">";
    if (empty && name == "gridCol") {
        const std::string_view w = AttributeOf(tag, "w");
        if (w.empty())
            return std::nullopt;
        // The width is reread in twips and written back as a plain number. Any other attribute of
        // the element is dropped.
        const std::string column = "<gridCol w=\"" + std::to_string(ReadMeasure(w, MeasureUnit::Twips)) + "\"/>";
        // An element already in this form is left alone, so the text is not rebuilt for it.
        return column == tag ? std::nullopt : std::optional<std::string>(column);
    }
    return std::nullopt;
}

} // namespace

// Each tag is handed to replacementFor, and any replacement is queued front to back in out. The
// text is rebuilt only if at least one tag changed.
void NormalizeMarkup(std::string& text) {
    TextRebuild out(text);
    bool changed = false;
    for (std::size_t lt = FindByte(text, 0, '<'); lt != kNone; lt = FindByte(text, lt + 1, '<')) {
        std::size_t nameEnd = lt + 1;
        // The name runs to the first '>', '/' or white space. For "</b>" it is empty, so end tags
        // are skipped.
        while (nameEnd < text.size() && text[nameEnd] != '>' && text[nameEnd] != '/' && !IsXmlSpace(text[nameEnd]))
            ++nameEnd;
        if (nameEnd == lt + 1)
            continue;
        const std::size_t gt = FindByte(text, nameEnd, '>');
        // With no '>' left in the text, no complete tag can follow.
        if (gt == kNone)
            break;
        // The view points into text, which is not changed until finish, so tag stays valid.
        const std::string_view tag = std::string_view(text).substr(lt, gt + 1 - lt);
        if (const auto replacement = replacementFor(tag, tag.substr(1, nameEnd - lt - 1))) {
            out.replace(lt, gt + 1, *replacement);
            changed = true;
        }
        // The loop resumes after this '>', so a '<' inside the tag's attribute values is never
        // taken as a tag.
        lt = gt;
    }
    if (changed)
        text = out.finish();
}

void NormalizeMarkupPass(ConversionContext& ctx) {
    // Theme fonts are resolved in text that is already normalized.
    NormalizeMarkup(ctx.workText);
    ResolveThemeFonts(ctx.workText, ctx.themeFonts);
}

} // namespace quillet
