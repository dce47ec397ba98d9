// The paragraph passes against the plain implementation they replaced, kept here as the reference:
// the same bytes (or the same error) on many generated texts made of the passes' own tags and of
// broken pieces of them (unclosed and empty elements, other letter case, stray "<", ">" and quotes,
// replacement escapes in values).

#include "engine/Paragraphs.h"
#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/StyleTranslator.h"
#include "engine/Units.h"
#include "text/Errors.h"
#include "text/StrUtils.h"
#include "text/TQvRegEx.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quillet {
namespace legacy {

std::string MergeAdjacentTags(std::string_view text, std::string_view name);

namespace {

std::string elementVal(std::string_view text, std::string_view name) {
    std::string opener = "<";
    opener += name;
    opener += " val=\"";
    return TextBetween(text, opener, "\"/>");
}


// A run with properties: its start tag, "<rPr>" right after it, the properties and the content
// (group 1). Either part may be empty: a match must never leave its run, or the next run's text
// would be read as properties and lost.
constexpr std::string_view kRunWithProperties = "<r[^>]*><rPr>.*?</rPr>(.*?)</r>";

// The next paragraph or table token at or after from: "<p>", "<table" or "</table".
std::size_t nextToken(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('<', from); at != kNone; at = text.find('<', at + 1)) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<p>") || rest.starts_with("<table") || rest.starts_with("</table"))
            return at;
    }
    return kNone;
}

// The paragraph start tags ("<p>") that no end tag closes, in ascending order. Start and end tags
// pair as nested elements do: an end tag closes the innermost paragraph still open, so the
// paragraph around a text box is closed by its own end tag after the text box's paragraphs, while
// a start tag whose end tag is missing stays open.
std::vector<std::size_t> unclosedParagraphs(std::string_view text) {
    std::vector<std::size_t> open;
    std::size_t start = text.find("<p>");
    std::size_t end = text.find("</p>");
    while (start != kNone || end != kNone) {
        if (start != kNone && (end == kNone || start < end)) {
            open.push_back(start);
            start = text.find("<p>", start + 3);
        } else {
            if (!open.empty())
                open.pop_back();
            end = text.find("</p>", end + 4);
        }
    }
    return open;
}

// True when nothing but control characters and blanks is in text.
bool isBlank(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

// Whether anything is left of text once every "<" + one or more characters other than ">" + ">"
// is deleted, left to right: a paragraph with text, as opposed to one with markup only.
bool hasTextOutsideTags(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '<')
            return true;
        const std::size_t end = text.find('>', i + 1);
        if (end == kNone || end == i + 1)
            return true;
        i = end + 1;
    }
    return false;
}

// Puts the tag around the content of every run whose properties hold marker. The opening tag goes
// right after the run's "</rPr>" (after a "</pPr>" that directly follows it, when the marker
// belongs to a paragraph mark), the closing tag right before the run's "</r>"; a tag inserted at
// the same place by an earlier call ends up inside the new pair. A marker that has no "</r>"
// after it, or whose properties do not end before that "</r>", is not inside a run's properties
// and gets no tags. All insertions are collected first and the holder is rebuilt once.
void wrapRuns(std::string& holder, std::string_view marker, std::string_view tag) {
    const std::string openTag = "<" + std::string(tag) + ">";
    const std::string closeTag = "</" + std::string(tag) + ">";
    std::vector<std::pair<std::size_t, const std::string*>> insertions;
    ForwardFinder runEnd(holder, "</r>");
    ForwardFinder propertiesEnd(holder, "</rPr>");
    constexpr std::string_view kParagraphPropertiesEnd = "</pPr>";

    for (std::size_t a = FindLiteral(holder, marker); a != kNone; a = FindLiteral(holder, marker, a)) {
        const std::size_t close = runEnd.from(a);
        if (close == kNone)
            break;
        const std::size_t properties = propertiesEnd.from(a);
        if (properties != kNone) {
            std::size_t open = properties + std::string_view("</rPr>").size();
            if (std::string_view(holder).substr(open).starts_with(kParagraphPropertiesEnd))
                open += kParagraphPropertiesEnd.size();
            if (open <= close) {
                // Both may fall on one place (a run without content): the opening tag comes first.
                insertions.emplace_back(open, &openTag);
                insertions.emplace_back(close, &closeTag);
            }
        }
        a = close;
    }
    if (insertions.empty())
        return;

    std::string out;
    out.reserve(holder.size() + insertions.size() * closeTag.size());
    std::size_t copied = 0;
    for (const auto& [at, text] : insertions) {
        out.append(holder, copied, at - copied);
        out += *text;
        copied = at;
    }
    out.append(holder, copied);
    holder = std::move(out);
}

// The declaration slots in page order: shading first, then the other eight in slot order.
std::string slotsToCss(const DeclarationSlots& slots) {
    std::string css = slots[kSlotShading];
    for (std::size_t k = kSlotFontFamily; k < kSlotShading; ++k)
        css += slots[k];
    return css;
}

} // namespace

void WrapFlagRuns(std::string& holder, std::string_view name) {
    wrapRuns(holder, "<" + std::string(name) + "/>", name);
}

void WrapValueRuns(std::string& holder, std::string_view marker, std::string_view tag) {
    wrapRuns(holder, marker, tag);
}

std::string RunToSpan(std::string_view run, std::string_view css) {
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
            fontCss = "font-family:'" + font + "';";
        if (!size.empty())
            fontCss += "font-size:" + size + ";";
    }

    // What the paragraph's own style already says is not repeated on the run.
    std::string declarations;
    if (!fontCss.empty() && css.find(fontCss) == kNone)
        declarations += fontCss;
    if (!color.empty()) {
        const std::string colorCss = "color:#" + color + ";";
        if (css.find(colorCss) == kNone)
            declarations += colorCss;
    }
    if (!highlight.empty())
        declarations += "background-color:" + highlight + ";";
    if (declarations.empty())
        return "$1";
    // Mended: the document's values stand for themselves, "$" and "\" included (read as
    // references, a font named "A$1" would take the run's text).
    std::string escaped;
    for (const char c : declarations) {
        if (c == '$' || c == '\\')
            escaped += c;
        escaped += c;
    }
    return "<span style=\"" + escaped + "\">$1</span>";
}

void ConvertRuns(std::string& inner, std::string_view css) {
    WrapFlagRuns(inner, "b");
    WrapFlagRuns(inner, "i");
    WrapValueRuns(inner, "<u val", "u");
    WrapValueRuns(inner, "val=\"subscript\"", "sub");
    WrapValueRuns(inner, "val=\"superscript\"", "sup");

    // Each match is replaced by its expanded replacement, and the search goes on after the match:
    // the same text a walk that replaces every match in place would leave, built in one sweep.
    TQvRegEx& re = SharedRegex();
    re.SetSubject(inner);
    re.SetPattern(kRunWithProperties);
    std::string out;
    std::size_t copied = 0;
    bool replaced = false;
    while (re.MatchNext()) {
        const auto start = static_cast<std::size_t>(re.MatchStart() - 1);
        const auto end = static_cast<std::size_t>(re.MatchEnd() - 1);
        if (!replaced)
            out.reserve(inner.size() + inner.size() / 2);
        out.append(inner, copied, start - copied);
        re.SetReplacement(RunToSpan(std::string_view(inner).substr(start, end - start), css));
        out += re.ExpandReplacement();
        copied = end;
        replaced = true;
    }
    if (!replaced)
        return;
    out.append(inner, copied);
    inner = std::move(out);
}

std::string ConvertParagraph(const ConversionContext& ctx, std::string_view paragraph, bool inTable,
                             const StyleLookup& styles) {
    std::string properties = TextBetween(paragraph, "<pPr>", "</pPr>");
    std::string inner =
        properties.empty() ? TextBetween(paragraph, ">", "</p>") : TextBetween(paragraph, "</pPr>", "</p>");
    if (isBlank(inner))
        return "<p>&nbsp;</p>";
    // The paragraph mark's run properties never format the paragraph.
    if (const std::size_t cut = properties.find("<rPr"); cut != kNone)
        properties.resize(cut);
    if (!hasTextOutsideTags(paragraph))
        return "<p>" + inner + "&nbsp;</p>";

    std::string css;
    if (!properties.empty()) {
        const std::string styleId = AttrValue(paragraph, "<pStyle val");
        std::string borders = TextBetween(properties, "<pBdr>", "</pBdr>");
        if (!borders.empty())
            borders = BorderCss(ctx, borders);
        DeclarationSlots slots = PropertiesToCss(ctx, properties, false);
        if (!styleId.empty()) {
            // Inside a table only the style's font family and size reach the paragraph.
            const int entry = styles.find(styleId);
            if (entry >= 0)
                InheritSlots(slots, ctx.styleTable[static_cast<std::size_t>(entry)], !inTable);
        }
        css = slotsToCss(slots) + borders;
    }

    ConvertRuns(inner, css);
    if (css.empty())
        return "<p>" + inner + "</p>";
    return "<p style=\"" + css + "\">" + inner + "</p>";
}

namespace {

// The part of a paragraph's text made of its whole runs before the run still open at its end (the
// run that holds a text box), when that part has text to show; otherwise empty.
std::string_view textBoxHead(std::string_view paragraph) {
    std::size_t cut = 0;
    for (std::size_t r = paragraph.rfind("<r"); r != std::string_view::npos && r > 0;
         r = paragraph.rfind("<r", r - 1)) {
        if (r + 2 < paragraph.size() && (paragraph[r + 2] == '>' || paragraph[r + 2] == ' ')) {
            const std::size_t close = paragraph.find("</r>", r);
            cut = close == std::string_view::npos ? r : close + 4;
            break;
        }
    }
    const std::string_view head = paragraph.substr(0, cut);
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '<') {
            i = head.find('>', i);
            if (i == std::string_view::npos)
                return {};
        } else if (static_cast<unsigned char>(head[i]) > ' ') {
            return head;
        }
    }
    return {};
}

} // namespace

void ParagraphPass(ConversionContext& ctx) {
    RegexReplaceAll(ctx.workText, "<p [^>]+/>", "<p>&nbsp;</p>");
    const std::string_view text = ctx.workText;
    std::size_t pos = nextToken(text, 0);
    if (pos == kNone)
        return;

    std::string out;
    out.reserve(text.size() + text.size() / 4);
    out.append(text.substr(0, pos));
    // Start of the text not yet copied or consumed.
    std::size_t gap = pos;
    // Set by every table token; with nested tables the end of an inner table clears it.
    bool inTable = false;
    const StyleLookup styles(ctx.styleTable);
    ForwardFinder paragraphEnd(text, "</p>");
    const std::vector<std::size_t> unclosed = unclosedParagraphs(text);
    auto nextUnclosed = unclosed.begin();

    // A stretch between tokens is copied only when it is at least two characters long.
    while (pos != kNone) {
        const std::size_t next = nextToken(text, pos + 3);
        if (text[pos + 1] == 'p') {
            const std::size_t endTag = paragraphEnd.from(pos);
            // A paragraph that never ends: the rest of the text stays as it is.
            if (endTag == kNone)
                break;
            const std::size_t end = endTag + 4;
            gap = end;
            while (nextUnclosed != unclosed.end() && *nextUnclosed < pos)
                ++nextUnclosed;
            if (next != kNone && next < end && nextUnclosed != unclosed.end() && *nextUnclosed == pos) {
                // A paragraph whose end tag is missing ends where the next paragraph or table
                // begins, so its text is kept.
                std::string paragraph(text.substr(pos, next - pos));
                paragraph += "</p>";
                out += legacy::ConvertParagraph(ctx, paragraph, inTable, styles);
                gap = next;
                pos = next;
                continue;
            }
            if (next == kNone || next >= end) {
                out += legacy::ConvertParagraph(ctx, text.substr(pos, end - pos), inTable, styles);
            } else if (const std::string_view head = textBoxHead(text.substr(pos, next - pos)); !head.empty()) {
                // A paragraph or table starts inside this one (a text box) and is converted on its
                // own. Of the enclosing paragraph, the text before the run that holds the box is
                // kept as a paragraph of its own; the rest of it would be discarded.
                std::string paragraph(head);
                paragraph += "</p>";
                out += legacy::ConvertParagraph(ctx, paragraph, inTable, styles);
            }
            if (next != kNone && next > end + 1) {
                out.append(text.substr(end, next - end));
                gap = next;
            }
        } else {
            inTable = text[pos + 1] == 't';
            if (next != kNone && next > gap + 1) {
                out.append(text.substr(gap, next - gap));
                gap = next;
            }
        }
        pos = next;
    }
    out.append(text.substr(gap));
    ctx.workText = std::move(out);
}

void RunMarkupCleanup(ConversionContext& ctx) {
    RegexDeleteAll(ctx.workText, "<rPr>.*?</rPr>");
    RegexDeleteAll(ctx.workText, "<r[^>]*>");
    RegexReplaceAll(ctx.workText, "</r>", "");
    ctx.workText = MergeAdjacentTags(ctx.workText, "span");
}

std::string MergeAdjacentTags(std::string_view text, std::string_view name) {
    const std::string openLiteral = "<" + std::string(name);
    const std::string closeLiteral = "</" + std::string(name) + ">";
    ForwardFinder closes(text, closeLiteral);
    ForwardFinder tagEnds(text, ">");
    std::string out;
    out.reserve(text.size());
    // copied: start of the text not yet copied; search: where the next opening tag is looked for.
    std::size_t copied = 0;
    std::size_t search = 0;

    for (std::size_t open = text.find(openLiteral); open != kNone; open = text.find(openLiteral, search)) {
        const std::size_t openEnd = tagEnds.from(open + 1);
        if (openEnd == kNone)
            break;
        const std::string_view openTag = text.substr(open, openEnd + 1 - open);
        std::size_t close = closes.from(openEnd + 1);
        if (close == kNone) {
            search = openEnd + 1;
            continue;
        }
        // Follow the chain of closing tags that are directly followed by the same opening tag.
        while (true) {
            std::size_t t = close + closeLiteral.size();
            while (t < text.size() && (text[t] == '\t' || text[t] == '\n' || text[t] == '\r'))
                ++t;
            if (t >= text.size() || text[t] != '<') {
                search = t;
                break;
            }
            if (t + 1 < text.size() && text[t + 1] == '/') {
                search = t + 1;
                break;
            }
            const std::size_t tagEnd = tagEnds.from(t + 1);
            if (tagEnd == kNone || text.substr(t, tagEnd + 1 - t) != openTag) {
                search = t;
                break;
            }
            out.append(text.substr(copied, close - copied));
            copied = tagEnd + 1;
            close = closes.from(copied);
            if (close == kNone) {
                search = t;
                break;
            }
        }
    }
    out.append(text.substr(copied));
    return out;
}

void TabPass(ConversionContext& ctx) {
    ctx.workText = ReplaceAll(ctx.workText, "<tab/>", " <b class=tab></b>");
}

} // namespace legacy

namespace {

ConversionContext styledContext() {
    ConversionContext ctx;
    ctx.twipsPerPixel = 15;
    ctx.autoShadeColor = "#eeeeee";
    ctx.stylesText = R"(<style type="paragraph" styleId="Body"><pPr><jc val="center"/><ind left="360"/></pPr>)"
                     R"(<rPr><rFonts ascii="Georgia"/><sz val="22"/><color val="00FF00"/></rPr></style>)"
                     R"(<style type="paragraph" styleId="Plain"><rPr><sz val="24"/></rPr></style>)";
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
    "<u val=\"single\"/>",
    "<u val",
    "<vertAlign val=\"subscript\"/>",
    "val=\"superscript\"",
    "<table>",
    "</table>",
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

TEST(ParagraphsEquivalenceTest, TextStageMatchesTheReference) {
    std::mt19937 random(5);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, 40);
        const std::string want = outcome(text, [](ConversionContext& ctx) {
            legacy::ParagraphPass(ctx);
            legacy::RunMarkupCleanup(ctx);
            legacy::TabPass(ctx);
        });
        const std::string got = outcome(text, [](ConversionContext& ctx) {
            ParagraphPass(ctx);
            RunMarkupCleanup(ctx);
            TabPass(ctx);
        });
        ASSERT_EQ(got, want) << "text: " << text;
    }
}

TEST(ParagraphsEquivalenceTest, RunStepsMatchTheReference) {
    const std::string styles[] = {"", "font-family:'Arial';", "color:#FF0000;font-size:16px;",
                                  "font:normal 16px 'Arial';"};
    std::mt19937 random(9);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, 30);
        const std::string& css = styles[round % std::size(styles)];
        std::string want = text;
        std::string got = text;
        try {
            legacy::ConvertRuns(want, css);
        } catch (const Error& e) {
            want = std::string("error: ") + e.what();
        }
        try {
            ConvertRuns(got, css);
        } catch (const Error& e) {
            got = std::string("error: ") + e.what();
        }
        ASSERT_EQ(got, want) << "runs: " << text;
        ASSERT_EQ(MergeAdjacentTags(text, "span"), legacy::MergeAdjacentTags(text, "span")) << "text: " << text;
        ASSERT_EQ(outcome(text, RunMarkupCleanup), outcome(text, legacy::RunMarkupCleanup)) << "text: " << text;
    }
}

} // namespace
} // namespace quillet
