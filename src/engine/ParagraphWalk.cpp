#include "engine/ChainAnswers.h"
#include "engine/Paragraphs.h"
#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Runs.h"
#include "text/Rebuild.h"
#include "text/Scan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet {

namespace {

// The text strictly between the first open and the next close after it, as TextBetween gives it,
// as a view into text.
std::string_view between(std::string_view text, std::string_view open, std::string_view close) {
    const std::size_t a = FindLiteral(text, open);
    if (a == kNone)
        return {};
    const std::size_t s = a + open.size();
    const std::size_t b = FindLiteral(text, close, s);
    return b == kNone || b <= s ? std::string_view() : text.substr(s, b - s);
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
        const std::size_t end = FindByte(text, i + 1, '>');
        if (end == kNone || end == i + 1)
            return true;
        i = end + 1;
    }
    return false;
}

// The declaration slots in page order: shading first, then the other eight in slot order.
std::string slotsToCss(const DeclarationSlots& slots) {
    std::string css = slots[kSlotShading];
    for (std::size_t k = kSlotFontFamily; k < kSlotShading; ++k)
        css += slots[k];
    return css;
}

// What a paragraph's properties and styles make of its start tag: the inline style, the heading
// level (1 to 6, or 0 for a plain paragraph) and whether it runs right to left.
struct ParagraphLook {
    std::string css;
    int heading = 0;
    bool rightToLeft = false;
};

// Buffers reused from paragraph to paragraph, so that converting many small paragraphs allocates
// little, the paragraph looks already worked out and the answers of the style chains.
struct ParagraphScratch {
    explicit ParagraphScratch(const ConversionContext& ctx)
        : headings(ctx.styleTable, OutlineHeadingIn), directions(ctx.styleTable, ParagraphRightToLeftIn) {}

    RunScratch runs;
    std::string cacheKey;
    std::unordered_map<std::string, ParagraphLook> looks;
    ChainAnswers<int> headings;
    ChainAnswers<bool> directions;
    // The default paragraph style (looked up at the first paragraph that names no style it finds)
    // and the look of a paragraph without properties.
    std::optional<int> defaultStyle;
    std::optional<ParagraphLook> plainLook;
};

// Heading level and direction: from the paragraph's own properties, else from the nearest style
// of the chain of entry (its paragraph style, or the default paragraph style when it names none
// that the table holds).
void outlineAndDirection(const ConversionContext& ctx, std::string_view properties, int entry, ParagraphScratch& s,
                         ParagraphLook& look) {
    if (entry < 0) {
        if (!s.defaultStyle)
            s.defaultStyle = DefaultStyleOf(ctx, "paragraph");
        entry = *s.defaultStyle;
    }
    std::optional<int> heading = OutlineHeadingIn(properties);
    if (!heading)
        heading = s.headings.of(entry);
    look.heading = heading.value_or(0);
    std::optional<bool> rightToLeft = ParagraphRightToLeftIn(properties);
    if (!rightToLeft)
        rightToLeft = s.directions.of(entry);
    look.rightToLeft = rightToLeft.value_or(false);
}

// The look of a paragraph from its properties (cut before "<rPr") and its paragraph style; the
// result depends on nothing else, so each combination is worked out once.
const ParagraphLook& paragraphLook(const ConversionContext& ctx, std::string_view properties, std::string_view styleId,
                                   bool inTable, const StyleLookup& styles, ParagraphScratch& s) {
    if (properties.empty()) {
        if (!s.plainLook) {
            s.plainLook.emplace();
            outlineAndDirection(ctx, properties, -1, s, *s.plainLook);
        }
        return *s.plainLook;
    }
    std::string& key = s.cacheKey;
    key.assign(std::to_string(properties.size())).append(1, inTable ? 't' : 'f').append(properties).append(styleId);
    if (const auto it = s.looks.find(key); it != s.looks.end())
        return it->second;

    ParagraphLook look;
    std::string borders(between(properties, "<pBdr>", "</pBdr>"));
    if (!borders.empty())
        borders = BorderCss(ctx, borders);
    DeclarationSlots slots = PropertiesToCss(ctx, properties, false);
    const int entry = styleId.empty() ? -1 : styles.find(styleId);
    // Inside a table only the style's font family and size reach the paragraph.
    if (entry >= 0)
        InheritSlots(slots, ctx.styleTable[static_cast<std::size_t>(entry)], !inTable);
    outlineAndDirection(ctx, properties, entry, s, look);
    // Right to left, the document's "left" and "right" name the side a line starts and ends on.
    if (look.rightToLeft) {
        std::string& align = slots[kSlotAlign];
        if (align == "text-align:left;")
            align = "text-align:right;";
        else if (align == "text-align:right;")
            align = "text-align:left;";
    }
    look.css = slotsToCss(slots) + borders;
    return s.looks.emplace(key, std::move(look)).first->second;
}

// The paragraph's tag name: "p", or "h1" to "h6" for a heading.
std::string_view tagNameOf(const ParagraphLook& look) {
    static constexpr std::string_view kNames[] = {"p", "h1", "h2", "h3", "h4", "h5", "h6"};
    return kNames[look.heading];
}

// Appends the HTML paragraph for paragraph (see ConvertParagraph) to out.
void convertParagraphInto(std::string& out, const ConversionContext& ctx, std::string_view paragraph, bool inTable,
                          const StyleLookup& styles, ParagraphScratch& s) {
    std::string_view properties = between(paragraph, "<pPr>", "</pPr>");
    const std::string_view inner =
        properties.empty() ? between(paragraph, ">", "</p>") : between(paragraph, "</pPr>", "</p>");
    if (isBlank(inner)) {
        out += "<p>&nbsp;</p>";
        return;
    }
    // The paragraph mark's run properties never format the paragraph.
    if (const std::size_t cut = FindLiteral(properties, "<rPr"); cut != kNone)
        properties = properties.substr(0, cut);
    if (!hasTextOutsideTags(paragraph)) {
        out.append("<p>").append(inner).append("&nbsp;</p>");
        return;
    }

    const std::string_view styleId =
        properties.empty() ? std::string_view() : between(paragraph, "<pStyle val=\"", "\"");
    const ParagraphLook& look = paragraphLook(ctx, properties, styleId, inTable, styles, s);
    const std::string_view name = tagNameOf(look);
    out.append("<").append(name);
    if (look.rightToLeft)
        out += " dir=rtl";
    if (!look.css.empty())
        out.append(" style=\"").append(look.css).append("\"");
    out += ">";
    ConvertRunsInto(out, ctx, inner, look.css, s.runs);
    out.append("</").append(name).append(">");
}

} // namespace

std::string ConvertParagraph(const ConversionContext& ctx, std::string_view paragraph, bool inTable,
                             const StyleLookup& styles) {
    ParagraphScratch s(ctx);
    std::string out;
    convertParagraphInto(out, ctx, paragraph, inTable, styles, s);
    return out;
}

namespace {

// The part of a paragraph's text made of its whole runs before the run still open at its end (the
// run that holds a text box), when that part has text to show; otherwise empty.
std::string_view textBoxHead(std::string_view paragraph) {
    std::size_t cut = 0;
    for (std::size_t r = paragraph.rfind("<r"); r != std::string_view::npos && r > 0;
         r = paragraph.rfind("<r", r - 1)) {
        if (r + 2 < paragraph.size() && (paragraph[r + 2] == '>' || paragraph[r + 2] == ' ')) {
            const std::size_t close = FindLiteral(paragraph, "</r>", r);
            cut = close == kNone ? r : close + 4;
            break;
        }
    }
    const std::string_view head = paragraph.substr(0, cut);
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '<') {
            i = FindByte(head, i, '>');
            if (i == kNone)
                return {};
        } else if (static_cast<unsigned char>(head[i]) > ' ') {
            return head;
        }
    }
    return {};
}

// Every "<p" + " " + one or more characters other than ">" + "/>" (letter case ignored) replaced
// by an empty paragraph, left to right: the start tag's first ">" must directly follow a "/" that
// is not the first character after the blank.
void replaceEmptyParagraphTags(std::string& text) {
    // Made at the first replacement: most texts have none and stay as they are.
    std::optional<TextRebuild> out;
    for (std::size_t at = 0; (at = FindLiteralFolded(text, "<p ", at)) != kNone; ++at) {
        const std::size_t tagEnd = FindByte(text, at + 3, '>');
        if (tagEnd == kNone)
            break;
        if (tagEnd < at + 5 || text[tagEnd - 1] != '/')
            continue;
        if (!out)
            out.emplace(text, text.size() / 8);
        out->replace(at, tagEnd + 1, "<p>&nbsp;</p>");
        at = tagEnd;
    }
    if (out)
        text = out->finish();
}

// The tokens of the paragraph walk, in text order: "<p>", "</p>", "<table" and "</table".
enum class Token : unsigned char { ParagraphStart, ParagraphEnd, Table };

struct TokenAt {
    std::size_t at;
    Token token;
};

std::vector<TokenAt> findTokens(std::string_view text) {
    // Two sweeps that stop only near the tags they want ("p>" ends both paragraph tags, "table" is
    // in both table tags): a sweep that stopped at every "<" would stop at every tag.
    std::vector<TokenAt> tokens;
    for (std::size_t at = FindLiteral(text, "p>"); at != kNone; at = FindLiteral(text, "p>", at + 2)) {
        if (at >= 1 && StartsWithAt(text, at - 1, "<p>"))
            tokens.push_back({at - 1, Token::ParagraphStart});
        else if (at >= 2 && StartsWithAt(text, at - 2, "</p>"))
            tokens.push_back({at - 2, Token::ParagraphEnd});
    }
    const std::size_t paragraphTokens = tokens.size();
    for (std::size_t at = FindLiteral(text, "table"); at != kNone; at = FindLiteral(text, "table", at + 5)) {
        if (at >= 1 && StartsWithAt(text, at - 1, "<table"))
            tokens.push_back({at - 1, Token::Table});
        else if (at >= 2 && StartsWithAt(text, at - 2, "</table"))
            tokens.push_back({at - 2, Token::Table});
    }
    if (tokens.size() > paragraphTokens)
        std::inplace_merge(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(paragraphTokens), tokens.end(),
                           [](const TokenAt& a, const TokenAt& b) { return a.at < b.at; });
    return tokens;
}

// The paragraph start tags ("<p>") that no end tag closes, in ascending order. Start and end tags
// pair as nested elements do: an end tag closes the innermost paragraph still open, so the
// paragraph around a text box is closed by its own end tag after the text box's paragraphs, while
// a start tag whose end tag is missing stays open.
std::vector<std::size_t> unclosedParagraphs(const std::vector<TokenAt>& tokens) {
    std::vector<std::size_t> open;
    for (const TokenAt& token : tokens) {
        if (token.token == Token::ParagraphStart)
            open.push_back(token.at);
        else if (token.token == Token::ParagraphEnd && !open.empty())
            open.pop_back();
    }
    return open;
}

} // namespace

void ParagraphPass(ConversionContext& ctx) {
    replaceEmptyParagraphTags(ctx.workText);
    const std::string_view text = ctx.workText;
    const std::vector<TokenAt> tokens = findTokens(text);
    // The walk's tokens (paragraph starts and tables) and the paragraph end tags, each in order.
    std::vector<std::size_t> walk;
    std::vector<std::size_t> paragraphEnds;
    for (const TokenAt& token : tokens)
        (token.token == Token::ParagraphEnd ? paragraphEnds : walk).push_back(token.at);
    if (walk.empty())
        return;

    // out.copied() is the start of the text not yet copied or consumed.
    TextRebuild out(text, text.size() / 4);
    out.copyTo(walk.front());
    // Set by every table token; with nested tables the end of an inner table clears it.
    bool inTable = false;
    const StyleLookup styles(ctx.styleTable);
    ParagraphScratch scratch(ctx);
    const std::vector<std::size_t> unclosed = unclosedParagraphs(tokens);
    auto nextUnclosed = unclosed.begin();
    auto nextEnd = paragraphEnds.begin();
    // Appends the HTML paragraph for paragraph to out.
    std::string html;
    auto convert = [&](std::string_view paragraph) {
        html.clear();
        convertParagraphInto(html, ctx, paragraph, inTable, styles, scratch);
        out.put(html);
    };

    // A stretch between tokens is copied only when it is at least two characters long.
    for (std::size_t w = 0; w < walk.size();) {
        const std::size_t pos = walk[w];
        const std::size_t next = w + 1 < walk.size() ? walk[w + 1] : kNone;
        if (text[pos + 1] == 'p') {
            while (nextEnd != paragraphEnds.end() && *nextEnd < pos)
                ++nextEnd;
            // A paragraph that never ends: the rest of the text stays as it is.
            if (nextEnd == paragraphEnds.end())
                break;
            const std::size_t end = *nextEnd + 4;
            while (nextUnclosed != unclosed.end() && *nextUnclosed < pos)
                ++nextUnclosed;
            if (next != kNone && next < end && nextUnclosed != unclosed.end() && *nextUnclosed == pos) {
                // A paragraph whose end tag is missing ends where the next paragraph or table
                // begins, so its text is kept.
                std::string paragraph(text.substr(pos, next - pos));
                paragraph += "</p>";
                convert(paragraph);
                out.skipTo(next);
                ++w;
                continue;
            }
            if (next == kNone || next >= end) {
                convert(text.substr(pos, end - pos));
                out.skipTo(end);
            } else {
                // A paragraph or table starts inside this one (a text box) and is converted on its
                // own. Of the enclosing paragraph, the text before the run that holds the box is
                // kept as a paragraph of its own; the rest of it up to the box's first paragraph or
                // table is discarded, and the walk goes on there, so that a table at the start of
                // the box keeps its start tags. A table end tag inside the paragraph starts nothing:
                // the paragraph is discarded up to its end tag.
                if (const std::string_view head = textBoxHead(text.substr(pos, next - pos)); !head.empty()) {
                    std::string paragraph(head);
                    paragraph += "</p>";
                    convert(paragraph);
                }
                out.skipTo(text[next + 1] == '/' ? end : next);
            }
            if (next != kNone && next > end + 1)
                out.copyTo(next);
        } else {
            inTable = text[pos + 1] == 't';
            if (next != kNone && next > out.copied() + 1)
                out.copyTo(next);
        }
        ++w;
    }
    ctx.workText = out.finish();
}

} // namespace quillet
