#include "engine/Paragraphs.h"

#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Units.h"
#include "text/Rebuild.h"
#include "text/Scan.h"
#include "text/StrUtils.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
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

// A tag put around the content of the runs whose properties hold its marker.
struct RunWrap {
    std::string_view marker;
    std::string_view openTag;
    std::string_view closeTag;
};

// The wraps of ConvertRuns, in the order they are applied: a later one encloses the earlier ones.
constexpr std::array<RunWrap, 5> kRunWraps{{
    {"<b/>", "<b>", "</b>"},
    {"<i/>", "<i>", "</i>"},
    {"<u val", "<u>", "</u>"},
    {"val=\"subscript\"", "<sub>", "</sub>"},
    {"val=\"superscript\"", "<sup>", "</sup>"},
}};

// One tag to insert: at is a position of the text before any insertion; order sorts the tags
// that share a position.
struct Insertion {
    std::size_t at;
    std::size_t order;
    std::string_view text;
};

// Buffers reused from paragraph to paragraph, so that converting many small paragraphs allocates
// little, and the paragraph styles already worked out.
struct ParagraphScratch {
    std::vector<Insertion> insertions;
    std::string wrapped;
    std::string fontCss;
    std::string colorCss;
    std::string declarations;
    std::string cacheKey;
    std::unordered_map<std::string, std::string> paragraphCss;
};

// The tags of applying wraps one after another to text, each as wrapRuns below would on the text
// the earlier ones left, all positions taken in the text before any insertion. That is the same
// text because no tag inserted contains a marker, "</rPr>", "</pPr>" or "</r>", and none is
// inserted inside one of them.
//
// One wrap puts its opening tag right after the "</rPr>" that follows a marker (after a "</pPr>"
// that directly follows it, when the marker belongs to a paragraph mark) and its closing tag right
// before the "</r>" that follows the marker, and looks for the next marker from that "</r>". A
// marker with no "</r>" after it ends the wrap; one whose properties do not end before that "</r>"
// gets no tags. At one position, each later wrap's opening tag goes before the tags already there
// (it is inserted right after the literal) and its closing tag after them (right before the
// "</r>"), which order gives.
void collectWrapInsertions(std::string_view text, std::span<const RunWrap> wraps, ParagraphScratch& s) {
    constexpr std::string_view kPropertiesEnd = "</rPr>";
    constexpr std::string_view kParagraphPropertiesEnd = "</pPr>";
    s.insertions.clear();
    ForwardFinder runEnd(text, "</r>");
    ForwardFinder propertiesEnd(text, kPropertiesEnd);
    for (std::size_t k = 0; k < wraps.size(); ++k) {
        const std::string_view marker = wraps[k].marker;
        if (marker.empty())
            continue;
        for (std::size_t a = FindLiteral(text, marker); a != kNone; a = FindLiteral(text, marker, a)) {
            const std::size_t close = runEnd.from(a);
            if (close == kNone)
                break;
            const std::size_t properties = propertiesEnd.from(a);
            if (properties != kNone) {
                std::size_t open = properties + kPropertiesEnd.size();
                if (StartsWithAt(text, open, kParagraphPropertiesEnd))
                    open += kParagraphPropertiesEnd.size();
                if (open <= close) {
                    // Opening tags of later wraps first, then closing tags of earlier wraps first;
                    // within one wrap the opening tag comes first (a run without content).
                    s.insertions.push_back({open, wraps.size() - k, wraps[k].openTag});
                    s.insertions.push_back({close, wraps.size() + 1 + k, wraps[k].closeTag});
                }
            }
            a = close;
        }
    }
    std::sort(s.insertions.begin(), s.insertions.end(),
              [](const Insertion& x, const Insertion& y) { return x.at != y.at ? x.at < y.at : x.order < y.order; });
}

// text with the tags collected by collectWrapInsertions put in.
std::string withInsertions(std::string_view text, const std::vector<Insertion>& insertions) {
    std::size_t grown = 0;
    for (const Insertion& insertion : insertions)
        grown += insertion.text.size();
    TextRebuild out(text, grown);
    for (const Insertion& insertion : insertions) {
        out.copyTo(insertion.at);
        out.put(insertion.text);
    }
    return out.finish();
}

// Puts each wrap's tags around the content of the runs whose properties hold its marker, as the
// wraps one after another would (see collectWrapInsertions).
void wrapRuns(std::string& holder, std::span<const RunWrap> wraps) {
    ParagraphScratch s;
    collectWrapInsertions(holder, wraps, s);
    if (s.insertions.empty())
        return;
    holder = withInsertions(holder, s.insertions);
}

// A run with properties, as the pattern <r[^>]*><rPr>.*?</rPr>(.*?)</r> matches it: its start tag,
// "<rPr>" right after it, the properties and the content (group 1). Either part may be empty: a
// match must never leave its run, or the next run's text would be read as properties and lost.
// [start, end) is the whole run, [contentStart, contentEnd) group 1.
struct RunMatch {
    std::size_t start = 0;
    std::size_t contentStart = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};

// The first run with properties (letter case ignored, "." matching any byte) that starts
// at or after from. A start tag "<r..." reaches to the first ">" after it, which must be followed
// by "<rPr>"; the properties end at the first "</rPr>" after that and the content at the first
// "</r>" after the properties. When either end tag is missing, no later start can match either.
bool findRunWithProperties(std::string_view text, std::size_t from, RunMatch& match) {
    for (std::size_t at = from; (at = FindLiteralFolded(text, "<r", at)) != kNone; ++at) {
        const std::size_t tagEnd = FindByte(text, at + 2, '>');
        if (tagEnd == kNone)
            return false;
        if (!StartsWithAtFolded(text, tagEnd + 1, "<rpr>"))
            continue;
        const std::size_t propertiesEnd = FindLiteralFolded(text, "</rpr>", tagEnd + 6);
        if (propertiesEnd == kNone)
            return false;
        const std::size_t runEnd = FindLiteralFolded(text, "</r>", propertiesEnd + 6);
        if (runEnd == kNone)
            return false;
        match = {at, propertiesEnd + 6, runEnd, runEnd + 4};
        return true;
    }
    return false;
}

// The values RunToSpan reads from a run: the first occurrence of each opener in the whole run,
// with the text up to the next closer after it (empty when that is missing or directly follows).
struct RunValues {
    std::string_view font;
    std::string_view color;
    std::string_view size;
    std::string_view sizeCs;
    std::string_view highlight;
};

RunValues readRunValues(std::string_view run) {
    struct Field {
        std::string_view opener;
        std::string_view closer;
        std::string_view RunValues::*value;
    };
    static constexpr std::array<Field, 5> kFields{{
        {"<rFonts ascii=\"", "\"", &RunValues::font},
        {"<color val=\"", "\"/>", &RunValues::color},
        {"<sz val=\"", "\"/>", &RunValues::size},
        {"<szCs val=\"", "\"/>", &RunValues::sizeCs},
        {"<highlight val=\"", "\"/>", &RunValues::highlight},
    }};
    RunValues values;
    std::array<bool, kFields.size()> seen{};
    std::size_t left = kFields.size();
    for (std::size_t i = 0; left > 0 && (i = FindByte(run, i, '<')) != kNone; ++i) {
        for (std::size_t k = 0; k < kFields.size(); ++k) {
            if (seen[k] || !StartsWithAt(run, i, kFields[k].opener))
                continue;
            seen[k] = true;
            --left;
            const std::size_t s = i + kFields[k].opener.size();
            const std::size_t b = FindLiteral(run, kFields[k].closer, s);
            if (b != kNone && b > s)
                values.*kFields[k].value = run.substr(s, b - s);
            break;
        }
    }
    return values;
}

// The declarations of one run's span into s.declarations: font, size, colour and highlight, less
// the font and colour declarations css already holds. Raises EConvertError for a size that is not
// a whole number.
void runDeclarations(std::string_view run, std::string_view css, ParagraphScratch& s) {
    const RunValues values = readRunValues(run);
    const std::string_view font = values.font;
    const std::string size = values.size.empty()
                                 ? (values.sizeCs.empty() ? std::string() : HalfPointsToPx(values.sizeCs))
                                 : HalfPointsToPx(values.size);

    std::string& fontCss = s.fontCss;
    fontCss.clear();
    if (!font.empty() && !size.empty()) {
        fontCss.append("font:normal ").append(size).append(" '").append(font).append("';");
    } else {
        if (!font.empty())
            fontCss.append("font-family:'").append(font).append("';");
        if (!size.empty())
            fontCss.append("font-size:").append(size).append(";");
    }

    // What the paragraph's own style already says is not repeated on the run.
    std::string& declarations = s.declarations;
    declarations.clear();
    if (!fontCss.empty() && FindLiteral(css, fontCss) == kNone)
        declarations += fontCss;
    if (!values.color.empty()) {
        s.colorCss.assign("color:#").append(values.color).append(";");
        if (FindLiteral(css, s.colorCss) == kNone)
            declarations += s.colorCss;
    }
    if (!values.highlight.empty())
        declarations.append("background-color:").append(values.highlight).append(";");
}

// Appends inner with its runs converted (see ConvertRuns) to out.
void convertRunsInto(std::string& out, std::string_view inner, std::string_view css, ParagraphScratch& s) {
    collectWrapInsertions(inner, kRunWraps, s);
    std::string_view wrapped = inner;
    if (!s.insertions.empty()) {
        s.wrapped = withInsertions(inner, s.insertions);
        wrapped = s.wrapped;
    }

    // Each match is replaced by its replacement with the content for "$1", and the search goes on
    // after the match: the same text a walk that replaces every match in place would leave.
    std::size_t copied = 0;
    RunMatch match;
    while (findRunWithProperties(wrapped, copied, match)) {
        out.append(wrapped, copied, match.start - copied);
        runDeclarations(wrapped.substr(match.start, match.end - match.start), css, s);
        const std::string_view content = wrapped.substr(match.contentStart, match.contentEnd - match.contentStart);
        // The declarations hold values from the document (font names, colours): they are
        // copied as they are, never read as references to parts of the match.
        if (s.declarations.empty())
            out += content;
        else
            out.append("<span style=\"").append(s.declarations).append("\">").append(content).append("</span>");
        copied = match.end;
    }
    out.append(wrapped, copied);
}

// The style of a paragraph from its properties (cut before "<rPr") and its paragraph style; the
// result depends on nothing else, so each combination is worked out once.
const std::string& paragraphCss(const ConversionContext& ctx, std::string_view properties, std::string_view styleId,
                                bool inTable, const StyleLookup& styles, ParagraphScratch& s) {
    std::string& key = s.cacheKey;
    key.assign(std::to_string(properties.size())).append(1, inTable ? 't' : 'f').append(properties).append(styleId);
    if (const auto it = s.paragraphCss.find(key); it != s.paragraphCss.end())
        return it->second;

    std::string borders(between(properties, "<pBdr>", "</pBdr>"));
    if (!borders.empty())
        borders = BorderCss(ctx, borders);
    DeclarationSlots slots = PropertiesToCss(ctx, properties, false);
    if (!styleId.empty()) {
        // Inside a table only the style's font family and size reach the paragraph.
        const int entry = styles.find(styleId);
        if (entry >= 0)
            InheritSlots(slots, ctx.styleTable[static_cast<std::size_t>(entry)], !inTable);
    }
    return s.paragraphCss.emplace(key, slotsToCss(slots) + borders).first->second;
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

    std::string_view css;
    if (!properties.empty())
        css = paragraphCss(ctx, properties, between(paragraph, "<pStyle val=\"", "\""), inTable, styles, s);
    if (css.empty())
        out += "<p>";
    else
        out.append("<p style=\"").append(css).append("\">");
    convertRunsInto(out, inner, css, s);
    out += "</p>";
}

} // namespace

void WrapFlagRuns(std::string& holder, std::string_view name) {
    const std::string marker = "<" + std::string(name) + "/>";
    const std::string openTag = "<" + std::string(name) + ">";
    const std::string closeTag = "</" + std::string(name) + ">";
    const RunWrap wrap{marker, openTag, closeTag};
    wrapRuns(holder, std::span(&wrap, 1));
}

void WrapValueRuns(std::string& holder, std::string_view marker, std::string_view tag) {
    const std::string openTag = "<" + std::string(tag) + ">";
    const std::string closeTag = "</" + std::string(tag) + ">";
    const RunWrap wrap{marker, openTag, closeTag};
    wrapRuns(holder, std::span(&wrap, 1));
}

std::string RunToSpan(std::string_view run, std::string_view css) {
    ParagraphScratch s;
    runDeclarations(run, css, s);
    if (s.declarations.empty())
        return "$1";
    // The values come from the document: "$" and "\" in them stand for themselves.
    std::string escaped;
    for (const char c : s.declarations) {
        if (c == '$' || c == '\\')
            escaped += c;
        escaped += c;
    }
    return "<span style=\"" + escaped + "\">$1</span>";
}

void ConvertRuns(std::string& inner, std::string_view css) {
    ParagraphScratch s;
    std::string out;
    out.reserve(inner.size() + inner.size() / 2);
    convertRunsInto(out, inner, css, s);
    inner = std::move(out);
}

std::string ConvertParagraph(const ConversionContext& ctx, std::string_view paragraph, bool inTable,
                             const StyleLookup& styles) {
    ParagraphScratch s;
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
    std::vector<TokenAt> tokens;
    for (std::size_t at = 0; (at = FindByte(text, at, '<')) != kNone; ++at) {
        if (StartsWithAt(text, at, "<p>"))
            tokens.push_back({at, Token::ParagraphStart});
        else if (StartsWithAt(text, at, "</p>"))
            tokens.push_back({at, Token::ParagraphEnd});
        else if (StartsWithAt(text, at, "<table") || StartsWithAt(text, at, "</table"))
            tokens.push_back({at, Token::Table});
    }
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
    ParagraphScratch scratch;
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
            } else if (const std::string_view head = textBoxHead(text.substr(pos, next - pos)); !head.empty()) {
                // A paragraph or table starts inside this one (a text box) and is converted on its
                // own. Of the enclosing paragraph, the text before the run that holds the box is
                // kept as a paragraph of its own; the rest of it would be discarded.
                std::string paragraph(head);
                paragraph += "</p>";
                convert(paragraph);
            }
            out.skipTo(end);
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

namespace {

// Deletes, in place and left to right, every "<" + r + up to the first ">" (letter case ignored)
// when withProperties is false, and every "<rPr>" + up to the first "</rPr>" after it when it is
// set; the search goes on after each deletion, in the text as it was.
void deleteRunTags(std::string& text, bool withProperties) {
    InPlaceEdit edit(text);
    for (std::size_t at = 0; (at = FindLiteralFolded(text, "<r", at)) != kNone; ++at) {
        if (withProperties) {
            if (!StartsWithAtFolded(text, at, "<rpr>"))
                continue;
            const std::size_t end = FindLiteralFolded(text, "</rpr>", at + 5);
            if (end == kNone)
                break;
            edit.replace(at, end + 6);
            at = end + 5;
        } else {
            const std::size_t tagEnd = FindByte(text, at + 2, '>');
            if (tagEnd == kNone)
                break;
            edit.replace(at, tagEnd + 1);
            at = tagEnd;
        }
    }
    edit.finish();
}

// Deletes every "</r>" (letter case ignored) in place.
void deleteRunEndTags(std::string& text) {
    InPlaceEdit edit(text);
    for (std::size_t at = 0; (at = FindLiteralFolded(text, "</r>", at)) != kNone; ++at) {
        edit.replace(at, at + 4);
        at += 3;
    }
    edit.finish();
}

// MergeAdjacentTags for the tags that begin with openLiteral ("<" and the name) and the closing
// tag closeLiteral.
std::string mergeAdjacentTags(std::string_view text, std::string_view openLiteral, std::string_view closeLiteral) {
    TextRebuild out(text, 0);
    // Where the next opening tag is looked for.
    std::size_t search = 0;
    ForwardFinder closeTags(text, closeLiteral);
    for (std::size_t open = FindLiteral(text, openLiteral); open != kNone;
         open = FindLiteral(text, openLiteral, search)) {
        const std::size_t openEnd = FindByte(text, open + 1, '>');
        if (openEnd == kNone)
            break;
        const std::string_view openTag = text.substr(open, openEnd + 1 - open);
        std::size_t close = closeTags.from(openEnd + 1);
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
            if (!StartsWithAt(text, t, openTag)) {
                search = t;
                break;
            }
            out.replace(close, t + openTag.size());
            close = closeTags.from(out.copied());
            if (close == kNone) {
                search = t;
                break;
            }
        }
    }
    return out.finish();
}

} // namespace

void RunMarkupCleanup(ConversionContext& ctx) {
    deleteRunTags(ctx.workText, true);
    deleteRunTags(ctx.workText, false);
    deleteRunEndTags(ctx.workText);
    ctx.workText = mergeAdjacentTags(ctx.workText, "<span", "</span>");
}

std::string MergeAdjacentTags(std::string_view text, std::string_view name) {
    return mergeAdjacentTags(text, "<" + std::string(name), "</" + std::string(name) + ">");
}

void TabPass(ConversionContext& ctx) {
    constexpr std::string_view kTab = "<tab/>";
    if (FindLiteral(ctx.workText, kTab) != kNone)
        ctx.workText = ReplaceAll(ctx.workText, kTab, " <b class=tab></b>");
}

} // namespace quillet
