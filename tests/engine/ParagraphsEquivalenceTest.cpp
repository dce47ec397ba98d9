// The paragraph passes against an oracle written from their rules in the plainest form: the
// literal searches and cuts of the string toolkit (1-based, as the rules count) and the pattern
// replacements of SharedRegex, one step after another; nothing of the passes' own sweeps. Both
// must give the same bytes (or the same error) on many generated texts made of the passes' own
// tags and of broken pieces of them (unclosed and empty elements, other letter case, stray "<",
// ">" and quotes, replacement escapes in values).
//
// Where the passes deliberately go beyond the literal rules, the oracle states the rule as built:
// a run's properties and content may be empty, a marker outside any run's properties wraps
// nothing, a run's values are copied as they stand, a paragraph whose end tag is missing ends at
// the next paragraph or table, the text before a text box stays a paragraph of its own, a table
// that starts a text box keeps its start tags (the walk goes on at the box's first paragraph or
// table, not at the first paragraph end after it, unless that text is already dropped), and a
// paragraph start with no end tag after it leaves the rest of the text alone. Beyond them: an
// outline level 0 to 5 makes a heading, "<bidi/>" a paragraph that runs right to left (each from the
// paragraph, else from the nearest style of its chain, the default paragraph style's when it names
// none), strike-through is an "s", capitals, small capitals and run shading are declarations of the
// run's span and of a style's bold slot.

#include "engine/Paragraphs.h"
#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/StyleTranslator.h"
#include "engine/Units.h"
#include "text/Errors.h"
#include "text/StrUtils.h"
#include "text/TQvRegEx.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace quillet {
namespace {
namespace oracle {

// Whether nothing but blanks and control characters is in text (nothing is left once trimmed).
bool trimsToNothing(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Puts "<tag>" after the properties and "</tag>" before the end of each run whose properties hold
// marker (or alternative, when given), as one walk that inserts into the holder as it goes.
void wrapRuns(std::string& holder, std::string_view marker, std::string_view tag, std::string_view alternative = {}) {
    const std::string openTag = "<" + std::string(tag) + ">";
    const std::string closeTag = "</" + std::string(tag) + ">";
    // The nearer of the two markers.
    const auto next = [&](Pos from) {
        const Pos m = PosFrom(holder, marker, from);
        const Pos n = alternative.empty() ? 0 : PosFrom(holder, alternative, from);
        return m == 0 ? n : n == 0 ? m : std::min(m, n);
    };
    for (Pos a = next(1); a != 0; a = next(a)) {
        const Pos close = PosFrom(holder, "</r>", a);
        // A marker after the last run belongs to none.
        if (close == 0)
            break;
        const Pos propertiesEnd = PosFrom(holder, "</rPr>", a);
        Pos after = propertiesEnd + 6;
        if (Copy(holder, after, 6) == "</pPr>")
            after += 6;
        // Only a marker inside a run's properties, which end before the run does, wraps the run.
        if (propertiesEnd != 0 && after <= close) {
            holder.insert(static_cast<std::size_t>(close - 1), closeTag);
            holder.insert(static_cast<std::size_t>(after - 1), openTag);
        }
        // The walk goes on from where the run's end was before the insertions.
        a = close;
    }
}

std::string elementVal(std::string_view text, std::string_view name) {
    return TextBetween(text, "<" + std::string(name) + " val=\"", "\"/>");
}

// The replacement for one matched run: its span around "$1", or "$1" alone.
std::string runToSpan(const ConversionContext& ctx, std::string_view run, std::string_view css) {
    const std::string properties = LeftStr(run, PosFrom(run, "</rPr>", 1, true) - 1);
    const std::string shading = ShadingColor(ctx, TextBetween(properties, "<shd ", "/>"));
    const std::string font = TextBetween(run, "<rFonts ascii=\"", "\"");
    const std::string color = elementVal(run, "color");
    std::string size = elementVal(run, "sz");
    if (size.empty())
        size = elementVal(run, "szCs");
    const std::string highlight = elementVal(run, "highlight");
    if (!size.empty())
        size = HalfPointsToPx(size);

    std::string fontCss;
    if (!font.empty() && !size.empty()) {
        fontCss = "font:normal " + size + " '" + font + "';";
    } else {
        if (!font.empty())
            fontCss += "font-family:'" + font + "';";
        if (!size.empty())
            fontCss += "font-size:" + size + ";";
    }
    std::string span = "<span style=\"";
    if (!fontCss.empty() && PosIn(css, fontCss) == 0)
        span += fontCss;
    if (!color.empty() && PosIn(css, "color:#" + color + ";") == 0)
        span += "color:#" + color + ";";
    if (!TextBetween(properties, "<shd ", "/>").empty() && !shading.empty())
        span += "background-color:" + std::string(shading[0] == '#' ? "" : "#") + shading + ";";
    if (!highlight.empty())
        span += "background-color:" + highlight + ";";
    if (PosIn(properties, "<caps/>") != 0)
        span += "text-transform:uppercase;";
    if (PosIn(properties, "<smallCaps/>") != 0)
        span += "font-variant:small-caps;";
    span += "\">";
    if (span == "<span style=\"\">")
        return "$1";
    // The values stand for themselves: "$" and "\" in them are escaped, so that only the "$1"
    // added here refers to the match.
    std::string escaped;
    for (const char c : span) {
        if (c == '$' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped + "$1</span>";
}

void convertRuns(const ConversionContext& ctx, std::string& inner, std::string_view css) {
    wrapRuns(inner, "<b/>", "b");
    wrapRuns(inner, "<i/>", "i");
    wrapRuns(inner, "<u val", "u");
    wrapRuns(inner, "val=\"subscript\"", "sub");
    wrapRuns(inner, "val=\"superscript\"", "sup");
    wrapRuns(inner, "<strike/>", "s", "<dstrike/>");
    // The properties and the content may be empty ("*?", not "+?"): a match that needed one more
    // character would run on into the next run and take its text for properties.
    TQvRegEx& regex = SharedRegex();
    regex.SetSubject(inner);
    regex.SetPattern("<r[^>]*><rPr>.*?</rPr>(.*?)</r>");
    while (regex.MatchNext())
        inner = regex.ReplaceMatch(runToSpan(ctx, regex.MatchText(), css));
}

// The first tag of text named exactly name (through its ">"), or empty.
std::string tagNamed(const std::string& text, const std::string& name) {
    for (Pos at = PosFrom(text, "<" + name, 1); at != 0; at = PosFrom(text, "<" + name, at + 1)) {
        const std::string after = Copy(text, at + 1 + static_cast<Pos>(name.size()), 1);
        if (after == ">" || after == "/" || after == " " || after == "\t" || after == "\n" || after == "\r") {
            const Pos gt = PosFrom(text, ">", at);
            return gt == 0 ? TailFrom(text, at) : Copy(text, at, gt - at + 1);
        }
    }
    return {};
}

// The heading level (0 for none) the first outline level element gives, if text has one.
std::optional<int> heading(const std::string& text) {
    const std::string tag = tagNamed(text, "outlineLvl");
    if (tag.empty())
        return std::nullopt;
    const std::string value = AttrValue(tag, "val");
    static const std::regex kLevel("0*[0-5]");
    return std::regex_match(value, kLevel) ? value.back() - '0' + 1 : 0;
}

// Whether the first element named name switches its property on (only a bare one does).
std::optional<bool> onOff(const std::string& text, const std::string& name) {
    const std::string tag = tagNamed(text, name);
    if (tag.empty())
        return std::nullopt;
    return PosIn(tag, "=") == 0;
}

// The entries of the chain that starts at entry at: it, its base, its base's base, up to the first
// entry met twice.
std::vector<const styleEntry*> chainFrom(const ConversionContext& ctx, int at) {
    std::vector<const styleEntry*> chain;
    std::set<int> seen;
    while (at >= 0 && seen.insert(at).second) {
        chain.push_back(&ctx.styleTable[static_cast<std::size_t>(at)]);
        at = ctx.styleTable[static_cast<std::size_t>(at)].base;
    }
    return chain;
}

// The paragraph's own answer, else the nearest one of its chain.
template <typename T, typename Read>
T nearest(const std::string& properties, const std::vector<const styleEntry*>& chain, Read read, T none) {
    if (const auto own = read(properties))
        return *own;
    for (const styleEntry* entry : chain)
        if (const auto answer = read(entry->definition))
            return *answer;
    return none;
}
std::string convertParagraph(const ConversionContext& ctx, const std::string& paragraph, bool inTable) {
    std::string properties = TextBetween(paragraph, "<pPr>", "</pPr>");
    std::string inner =
        properties.empty() ? TextBetween(paragraph, ">", "</p>") : TextBetween(paragraph, "</pPr>", "</p>");
    if (trimsToNothing(inner))
        return "<p>&nbsp;</p>";
    if (const Pos cut = PosIn(properties, "<rPr"); cut != 0)
        properties = LeftStr(properties, cut - 1);
    std::string textOnly = paragraph;
    RegexDeleteAll(textOnly, "<[^>]+>");
    if (textOnly.empty())
        return "<p>" + inner + "&nbsp;</p>";

    // The paragraph style's chain, else the default paragraph style's.
    const std::string styleId = properties.empty() ? std::string() : AttrValue(paragraph, "<pStyle val");
    int entry = styleId.empty() ? -1 : FindStyle(ctx.styleTable, styleId, ctx.styleTable.size());
    for (std::size_t i = 0; entry < 0 && i < ctx.styleTable.size(); ++i) {
        const std::string& definition = ctx.styleTable[i].definition;
        const std::string startTag = LeftStr(definition, PosIn(definition, ">"));
        const std::string isDefault = AttrValue(startTag, "default");
        if (AttrValue(startTag, "type") == "paragraph" &&
            (isDefault == "1" || isDefault == "true" || isDefault == "on"))
            entry = static_cast<int>(i);
    }
    const std::vector<const styleEntry*> chain = chainFrom(ctx, entry);
    const int level = nearest(properties, chain, heading, 0);
    const bool rightToLeft = nearest(
        properties, chain, [](const std::string& text) { return onOff(text, "bidi"); }, false);
    const std::string tag = level == 0 ? "p" : "h" + std::to_string(level);

    std::string css;
    if (!properties.empty()) {
        std::string borders = TextBetween(properties, "<pBdr>", "</pBdr>");
        if (!borders.empty())
            borders = BorderCss(ctx, borders);
        DeclarationSlots slots = PropertiesToCss(ctx, properties, false);
        if (!styleId.empty()) {
            const int named = FindStyle(ctx.styleTable, styleId, ctx.styleTable.size());
            if (named >= 0)
                InheritSlots(slots, ctx.styleTable[static_cast<std::size_t>(named)], !inTable);
        }
        if (rightToLeft && slots[kSlotAlign] == "text-align:left;")
            slots[kSlotAlign] = "text-align:right;";
        else if (rightToLeft && slots[kSlotAlign] == "text-align:right;")
            slots[kSlotAlign] = "text-align:left;";
        css = slots[kSlotShading];
        for (std::size_t k = kSlotFontFamily; k < kSlotShading; ++k)
            css += slots[k];
        css += borders;
    }
    convertRuns(ctx, inner, css);
    return "<" + tag + (rightToLeft ? " dir=rtl" : "") + (css.empty() ? "" : " style=\"" + css + "\"") + ">" + inner +
           "</" + tag + ">";
}

// Whether an end tag closes the "<p>" at start, start and end tags pairing as nested elements do:
// counting from it, the depth comes back to zero.
bool closed(const std::string& text, Pos start) {
    int depth = 0;
    for (Pos at = start; at != 0; at = PosFirstOf(text, "<p>", "</p>", "</p>", at + 3)) {
        depth += text[static_cast<std::size_t>(at)] == '/' ? -1 : 1;
        if (depth == 0)
            return true;
    }
    return false;
}

// Of a paragraph that holds a text box (its text up to the box): the whole runs before the last
// run start, which is the run around the box, when they leave text outside the tags.
std::string textBoxHead(const std::string& paragraph) {
    const Pos lastRun = std::max(LastPos(paragraph, "<r>", 0), LastPos(paragraph, "<r ", 0));
    Pos kept = 0;
    if (lastRun > 1) {
        const Pos runEnd = PosFrom(paragraph, "</r>", lastRun);
        kept = runEnd != 0 ? runEnd + 3 : lastRun - 1;
    }
    const std::string head = LeftStr(paragraph, kept);
    std::string text = head;
    RegexDeleteAll(text, "<[^>]*>?");
    return trimsToNothing(text) ? std::string() : head;
}

void paragraphPass(ConversionContext& ctx) {
    RegexReplaceAll(ctx.workText, "<p [^>]+/>", "<p>&nbsp;</p>");
    const std::string& text = ctx.workText;
    Pos pos = PosFirstOf(text, "<p>", "<table", "</table", 1);
    if (pos == 0)
        return;
    std::string out = LeftStr(text, pos - 1);
    Pos gap = pos;
    bool inTable = false;
    while (pos != 0) {
        const Pos next = PosFirstOf(text, "<p>", "<table", "</table", pos + 3);
        if (text[static_cast<std::size_t>(pos)] == 'p') {
            const Pos endTag = PosFrom(text, "</p>", pos);
            // A paragraph that never ends leaves the rest of the text as it is.
            if (endTag == 0)
                break;
            const Pos end = endTag + 4;
            // The text before dropped is already copied or dropped.
            const Pos dropped = gap;
            gap = end;
            if (next != 0 && next < end && !closed(text, pos)) {
                // Its end tag is missing: it ends where the next paragraph or table begins.
                out += convertParagraph(ctx, Copy(text, pos, next - pos) + "</p>", inTable);
                gap = next;
                pos = next;
                continue;
            }
            if (next == 0 || next >= end) {
                out += convertParagraph(ctx, Copy(text, pos, end - pos), inTable);
            } else {
                // A text box: its paragraphs and tables follow on their own, from the first one
                // that starts in it; the text before it is kept.
                if (const std::string head = textBoxHead(Copy(text, pos, next - pos)); !head.empty())
                    out += convertParagraph(ctx, head + "</p>", inTable);
                if (text[static_cast<std::size_t>(next)] != '/')
                    gap = std::max(dropped, next);
            }
            if (next != 0 && next - end > 1) {
                out += Copy(text, end, next - end);
                gap = next;
            }
        } else {
            inTable = text[static_cast<std::size_t>(pos)] == 't';
            if (next != 0 && next - gap > 1) {
                out += Copy(text, gap, next - gap);
                gap = next;
            }
        }
        pos = next;
    }
    ctx.workText = out + TailFrom(text, gap);
}

std::string mergeAdjacentTags(const std::string& text, std::string_view name) {
    const std::string openName = "<" + std::string(name);
    const std::string closeTag = "</" + std::string(name) + ">";
    const auto size = static_cast<Pos>(text.size());
    const auto at = [&](Pos p) { return text[static_cast<std::size_t>(p - 1)]; };
    std::string out;
    Pos c = 1;
    Pos s = 1;
    for (Pos open = PosFrom(text, openName, s); open != 0; open = PosFrom(text, openName, s)) {
        const Pos openEnd = PosFrom(text, ">", open + 1);
        if (openEnd == 0)
            break;
        const std::string openTag = Copy(text, open, openEnd - open + 1);
        Pos close = PosFrom(text, closeTag, openEnd + 1);
        if (close == 0) {
            s = openEnd + 1;
            continue;
        }
        for (;;) {
            Pos t = close + static_cast<Pos>(closeTag.size());
            while (t <= size && (at(t) == '\t' || at(t) == '\n' || at(t) == '\r'))
                ++t;
            if (t > size || at(t) != '<') {
                s = t;
                break;
            }
            if (t < size && at(t + 1) == '/') {
                s = t + 1;
                break;
            }
            const Pos tagEnd = PosFrom(text, ">", t + 1);
            if (tagEnd == 0 || Copy(text, t, tagEnd - t + 1) != openTag) {
                s = t;
                break;
            }
            out += Copy(text, c, close - c);
            c = tagEnd + 1;
            close = PosFrom(text, closeTag, c);
            if (close == 0) {
                s = t;
                break;
            }
        }
    }
    return out + TailFrom(text, c);
}

void runMarkupCleanup(ConversionContext& ctx) {
    RegexDeleteAll(ctx.workText, "<rPr>.*?</rPr>");
    RegexDeleteAll(ctx.workText, "<r[^>]*>");
    RegexReplaceAll(ctx.workText, "</r>", "");
    ctx.workText = mergeAdjacentTags(ctx.workText, "span");
}

void tabPass(ConversionContext& ctx) {
    ctx.workText = ReplaceAll(ctx.workText, "<tab/>", " <b class=tab></b>");
}

} // namespace oracle

ConversionContext styledContext() {
    ConversionContext ctx;
    SetDocumentDefaults(ctx);
    ctx.stylesText =
        R"(<style type="paragraph" styleId="Body"><pPr><jc val="center"/><ind left="360"/></pPr>)"
        R"(<rPr><rFonts ascii="Georgia"/><sz val="22"/><color val="00FF00"/></rPr></style>)"
        R"(<style type="paragraph" default="1" styleId="Plain"><pPr><bidi/></pPr><rPr><sz val="24"/>)"
        R"(</rPr></style><style type="paragraph" styleId="Head"><basedOn val="Body"/><pPr>)"
        R"(<outlineLvl val="0"/><bidi val="0"/></pPr><rPr><caps/><strike/><shd fill="00FF00"/></rPr></style>)"
        R"(<style type="paragraph" styleId="Sub"><basedOn val="Head"/><pPr><bidi/></pPr></style>)"
        R"(<style type="paragraph" styleId="Loop"><basedOn val="Loop2"/></style>)"
        R"(<style type="paragraph" styleId="Loop2"><basedOn val="Loop"/><pPr><outlineLvl val="3"/>)"
        R"(</pPr></style>)";
    BuildStyleTable(ctx);
    return ctx;
}

constexpr const char* kFragments[] = {
    // Whole pieces, so that paragraphs and runs of the usual shape come about often.
    "<p><pPr><pStyle val=\"Body\"/></pPr>",
    "<p><pPr><jc val=\"right\"/><rPr><b/></rPr></pPr>",
    "<r><rPr><b/><i/></rPr>bold italic</r>",
    "<r><rPr><i/><vertAlign val=\"superscript\"/><u val=\"single\"/></rPr>",
    "<r><rPr><rFonts ascii=\"Georgia\"/><sz val=\"22\"/><color val=\"00FF00\"/></rPr>",
    "<r><rPr><highlight val=\"a$1\\\\\"/></rPr>",
    "<r><rPr></rPr>",
    "<rPr><b/></rPr></pPr>",
    "<p>",
    "</p>",
    "<P>",
    "</P>",
    "<p ",
    "<p a=\"1\"/>",
    "<P x/>",
    "<p />",
    "<p/>",
    "<pPr>",
    "</pPr>",
    "<PPR>",
    "<pStyle val=\"Body\"/>",
    "<pStyle val=\"Plain\"/>",
    "<pStyle val=\"None\"/>",
    "<pStyle val=\"Head\"/>",
    "<pStyle val=\"Sub\"/>",
    "<pStyle val=\"Loop\"/>",
    "<outlineLvl val=\"1\"/>",
    "<outlineLvl val=\"6\"/>",
    "<outlineLvl val=\"x\"/>",
    "<bidi/>",
    "<bidi val=\"0\"/>",
    "<bidiVisual/>",
    "<jc val=\"left\"/>",
    "<p><pPr><bidi/><jc val=\"right\"/></pPr>",
    "<jc val=\"center\"/>",
    "<jc val=\"both\"/>",
    "<ind left=\"720\" hanging=\"360\"/>",
    "<spacing after=\"120\"/>",
    "<shd val=\"clear\" color=\"auto\"/>",
    "<pBdr><top val=\"single\" sz=\"4\" color=\"FF0000\"/></pBdr>",
    "<rPr>",
    "</rPr>",
    "<RPR>",
    "</rpr>",
    "<rPr",
    "<r>",
    "<r ",
    "<R>",
    "<r a=\"1\">",
    "</r>",
    "</R>",
    "<rStyle val=\"x\"/>",
    "<rFonts ascii=\"Arial\"/>",
    "<rFonts ascii=\"Georgia\" hAnsi=\"x\"/>",
    "<rFonts ascii=\"A$1\"/>",
    "<rFonts ascii=\"B\\U1\"/>",
    "<color val=\"FF0000\"/>",
    "<color val=\"00FF00\"/>",
    "<sz val=\"24\"/>",
    "<sz val=\"22\"/>",
    "<szCs val=\"20\"/>",
    "<highlight val=\"yellow\"/>",
    "<highlight val=\"$$\"/>",
    "<b/>",
    "<i/>",
    "<strike/>",
    "<dstrike/>",
    "<caps/>",
    "<smallCaps/>",
    "<shd val=\"clear\" fill=\"FFFF00\"/>",
    "<shd val=\"solid\" color=\"auto\"/>",
    "<shd fill=\"auto\"/>",
    "<shd ",
    "<r><rPr><dstrike/><caps/><shd fill=\"0000FF\"/></rPr>",
    "<u val=\"single\"/>",
    "<u val",
    "<vertAlign val=\"subscript\"/>",
    "val=\"superscript\"",
    "<table>",
    "</table>",
    // A text box in a paragraph's run that starts with a table, and one with a paragraph first.
    "<p><r><txbxContent><table><tr><tc><p>cell</p></tc></tr></table><p>after</p></txbxContent></r></p>",
    "<r><txbxContent><table ",
    "<tr><tc><p><r><rPr><b/></rPr>cell</r></p></tc></tr></table>",
    "</txbxContent></r></p>",
    "<p><r>x</r><r><txbxContent><p>first</p><table><tr><tc><p>cell</p></tc></tr></table>",
    "<table ",
    "</table",
    "<tab/>",
    "<span style=\"a\">",
    "<span style=\"b\">",
    "</span>",
    "<bookmarkStart id=\"0\"/>",
    "x",
    "y z",
    " ",
    "\r\n",
    "\t",
    "<",
    ">",
    "<>",
    "/",
    "/>",
    "\"",
    "\"/>",
};

std::string randomText(std::mt19937& random, int maxFragments) {
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    std::uniform_int_distribution<int> length(0, maxFragments);
    std::string text;
    for (int k = length(random); k > 0; --k)
        text += kFragments[pick(random)];
    return text;
}

// The text stage's output, or the message of the error it raised.
template <typename Stage>
std::string outcome(std::string text, Stage stage) {
    ConversionContext ctx = styledContext();
    ctx.workText = std::move(text);
    try {
        stage(ctx);
    } catch (const Error& e) {
        return std::string("error: ") + e.what();
    }
    return ctx.workText;
}

TEST(ParagraphsEquivalenceTest, TextStageMatchesTheRules) {
    std::mt19937 random(5);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, 40);
        const std::string want = outcome(text, [](ConversionContext& ctx) {
            oracle::paragraphPass(ctx);
            oracle::runMarkupCleanup(ctx);
            oracle::tabPass(ctx);
        });
        const std::string got = outcome(text, [](ConversionContext& ctx) {
            ParagraphPass(ctx);
            RunMarkupCleanup(ctx);
            TabPass(ctx);
        });
        ASSERT_EQ(got, want) << "text: " << text;
    }
}

TEST(ParagraphsEquivalenceTest, RunStepsMatchTheRules) {
    const std::string styles[] = {"", "font-family:'Arial';", "color:#FF0000;font-size:16px;",
                                  "font:normal 16px 'Arial';"};
    const ConversionContext ctx = styledContext();
    std::mt19937 random(9);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, 30);
        const std::string& css = styles[round % std::size(styles)];
        std::string want = text;
        std::string got = text;
        try {
            oracle::convertRuns(ctx, want, css);
        } catch (const Error& e) {
            want = std::string("error: ") + e.what();
        }
        try {
            ConvertRuns(ctx, got, css);
        } catch (const Error& e) {
            got = std::string("error: ") + e.what();
        }
        ASSERT_EQ(got, want) << "runs: " << text;
        ASSERT_EQ(MergeAdjacentTags(text, "span"), oracle::mergeAdjacentTags(text, "span")) << "text: " << text;
        ASSERT_EQ(outcome(text, RunMarkupCleanup), outcome(text, oracle::runMarkupCleanup)) << "text: " << text;
    }
}

} // namespace
} // namespace quillet
