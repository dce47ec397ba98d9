#include "engine/Runs.h"

#include "engine/Paragraphs.h"
#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Units.h"
#include "text/Rebuild.h"
#include "text/Scan.h"
#include "text/StrUtils.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace quillet {

namespace {

// A tag put around the content of the runs whose properties hold its marker.
struct RunWrap {
    std::string_view marker;
    std::string_view openTag;
    std::string_view closeTag;
    // When set, the marker is what two markers share after their first bytes ("strike/>" of
    // "<strike/>" and "<dstrike/>"), and it counts only right after one of these: one search finds
    // either, and a run that holds both is wrapped once.
    std::array<std::string_view, 2> leadIns = {};
};

// The wraps of ConvertRuns, in the order they are applied: a later one encloses the earlier ones.
constexpr std::array<RunWrap, 6> kRunWraps{{
    {"<b/>", "<b>", "</b>"},
    {"<i/>", "<i>", "</i>"},
    {"<u val", "<u>", "</u>"},
    {"val=\"subscript\"", "<sub>", "</sub>"},
    {"val=\"superscript\"", "<sup>", "</sup>"},
    {"strike/>", "<s>", "</s>", {"<", "<d"}},
}};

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
void collectWrapInsertions(std::string_view text, std::span<const RunWrap> wraps, RunScratch& s) {
    constexpr std::string_view kPropertiesEnd = "</rPr>";
    constexpr std::string_view kParagraphPropertiesEnd = "</pPr>";
    s.insertions.clear();
    ForwardFinder runEnd(text, "</r>");
    ForwardFinder propertiesEnd(text, kPropertiesEnd);
    for (std::size_t k = 0; k < wraps.size(); ++k) {
        if (wraps[k].marker.empty())
            continue;
        // The first marker at or after a, where its lead-in counts as part of it.
        ForwardFinder marker(text, wraps[k].marker);
        const std::array<std::string_view, 2>& leadIns = wraps[k].leadIns;
        const auto ledIn = [&](std::size_t at) {
            return leadIns[0].empty() || std::any_of(leadIns.begin(), leadIns.end(), [&](std::string_view lead) {
                       return !lead.empty() && at >= lead.size() && text.substr(at - lead.size(), lead.size()) == lead;
                   });
        };
        const auto nextMarker = [&](std::size_t a) {
            std::size_t at = marker.from(a);
            while (at != kNone && !ledIn(at))
                at = marker.from(at + 1);
            return at;
        };
        for (std::size_t a = nextMarker(0); a != kNone; a = nextMarker(a)) {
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
              [](const RunScratch::Insertion& x, const RunScratch::Insertion& y) {
                  return x.at != y.at ? x.at < y.at : x.order < y.order;
              });
}

// text with the tags collected by collectWrapInsertions put in.
std::string withInsertions(std::string_view text, const std::vector<RunScratch::Insertion>& insertions) {
    std::size_t grown = 0;
    for (const RunScratch::Insertion& insertion : insertions)
        grown += insertion.text.size();
    TextRebuild out(text, grown);
    for (const RunScratch::Insertion& insertion : insertions) {
        out.copyTo(insertion.at);
        out.put(insertion.text);
    }
    return out.finish();
}

// Puts each wrap's tags around the content of the runs whose properties hold its marker, as the
// wraps one after another would (see collectWrapInsertions).
void wrapRuns(std::string& holder, std::span<const RunWrap> wraps) {
    RunScratch s;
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
    // Runs follow one another closely: the search stops at each "<" rather than setting up a
    // literal search for every run.
    for (std::size_t at = from; (at = FindByte(text, at, '<')) != kNone; ++at) {
        if (at + 1 == text.size() || FoldAscii(text[at + 1]) != 'r')
            continue;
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
// The flags and the shading are read from the run's properties only; a flag's value is its marker.
struct RunValues {
    std::string_view font;
    std::string_view color;
    std::string_view size;
    std::string_view sizeCs;
    std::string_view highlight;
    std::string_view caps;
    std::string_view smallCaps;
    std::string_view shading;
};

// propertiesEnd: where the run's properties end (the index of its "</rPr>"); a value read from them
// ends there too.
RunValues readRunValues(std::string_view run, std::size_t propertiesEnd) {
    struct Field {
        std::string_view opener;
        std::string_view closer; // empty for a flag
        std::string_view RunValues::*value;
        bool propertiesOnly;
    };
    // Grouped by the byte after "<", which picks the few fields worth a whole comparison.
    static constexpr std::array<Field, 8> kFields{{
        {"<rFonts ascii=\"", "\"", &RunValues::font, false},
        {"<color val=\"", "\"/>", &RunValues::color, false},
        {"<caps/>", "", &RunValues::caps, true},
        {"<sz val=\"", "\"/>", &RunValues::size, false},
        {"<szCs val=\"", "\"/>", &RunValues::sizeCs, false},
        {"<smallCaps/>", "", &RunValues::smallCaps, true},
        {"<shd ", "/>", &RunValues::shading, true},
        {"<highlight val=\"", "\"/>", &RunValues::highlight, false},
    }};
    // The byte after "<" of each field's opener, in table order.
    static constexpr std::string_view kSecondBytes = "rccssssh";
    static_assert([] {
        for (std::size_t k = 0; k < kFields.size(); ++k)
            if (kFields[k].opener[1] != kSecondBytes[k])
                return false;
        return kSecondBytes.size() == kFields.size();
    }());
    RunValues values;
    std::array<bool, kFields.size()> seen{};
    std::size_t left = kFields.size();
    for (std::size_t i = 0; left > 0 && (i = FindByte(run, i, '<')) != kNone; ++i) {
        if (i + 1 == run.size())
            break;
        const std::size_t first = kSecondBytes.find(run[i + 1]);
        if (first == std::string_view::npos)
            continue;
        const std::size_t last = kSecondBytes.rfind(run[i + 1]) + 1;
        for (std::size_t k = first; k < last; ++k) {
            if (seen[k] || (kFields[k].propertiesOnly && i >= propertiesEnd) ||
                !StartsWithAt(run, i, kFields[k].opener))
                continue;
            seen[k] = true;
            --left;
            if (kFields[k].closer.empty()) {
                values.*kFields[k].value = kFields[k].opener;
                break;
            }
            const std::size_t s = i + kFields[k].opener.size();
            const std::size_t b =
                FindLiteral(kFields[k].propertiesOnly ? run.substr(0, propertiesEnd) : run, kFields[k].closer, s);
            if (b != kNone && b > s)
                values.*kFields[k].value = run.substr(s, b - s);
            break;
        }
    }
    return values;
}

// The declarations of one run's span into s.declarations: font, size, colour, shading, highlight
// and the two kinds of capitals, less the font and colour declarations css already holds.
// propertiesEnd as for readRunValues. Raises EConvertError for a size that is not a whole number.
void runDeclarations(const ConversionContext& ctx, std::string_view run, std::size_t propertiesEnd,
                     std::string_view css, RunScratch& s) {
    const RunValues values = readRunValues(run, propertiesEnd);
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
    // The shading comes first: a highlight, which Word paints over it, overrides it.
    if (!values.shading.empty()) {
        if (const std::string colour = ShadingColor(ctx, values.shading); !colour.empty()) {
            declarations += "background-color:";
            if (colour.front() != '#')
                declarations += '#';
            declarations.append(colour).append(";");
        }
    }
    if (!values.highlight.empty())
        declarations.append("background-color:").append(values.highlight).append(";");
    if (!values.caps.empty())
        declarations += "text-transform:uppercase;";
    if (!values.smallCaps.empty())
        declarations += "font-variant:small-caps;";
}

} // namespace

// Appends inner with its runs converted (see ConvertRuns) to out.
void ConvertRunsInto(std::string& out, const ConversionContext& ctx, std::string_view inner, std::string_view css,
                     RunScratch& s) {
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
        // The properties end where "</rPr>" starts, six bytes before the content.
        runDeclarations(ctx, wrapped.substr(match.start, match.end - match.start), match.contentStart - 6 - match.start,
                        css, s);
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

std::string RunToSpan(const ConversionContext& ctx, std::string_view run, std::string_view css) {
    RunScratch s;
    // The run as the pattern matched it: its properties end at the first "</rPr>".
    const std::size_t propertiesEnd = FindLiteralFolded(run, "</rpr>");
    runDeclarations(ctx, run, propertiesEnd == kNone ? run.size() : propertiesEnd, css, s);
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

void ConvertRuns(const ConversionContext& ctx, std::string& inner, std::string_view css) {
    RunScratch s;
    std::string out;
    out.reserve(inner.size() + inner.size() / 2);
    ConvertRunsInto(out, ctx, inner, css, s);
    inner = std::move(out);
}

namespace {

// Deletes, in place and left to right, every "<rPr>" + up to the first "</rPr>" after it (letter
// case ignored); the search goes on after each deletion, in the text as it was.
void deleteRunProperties(std::string& text) {
    InPlaceEdit edit(text);
    for (std::size_t at = 0; (at = FindLiteralFolded(text, "<rpr>", at)) != kNone; ++at) {
        const std::size_t end = FindLiteralFolded(text, "</rpr>", at + 5);
        if (end == kNone)
            break;
        edit.replace(at, end + 6);
        at = end + 5;
    }
    edit.finish();
}

// Deletes, in place and left to right, every "<" + r + up to the first ">" (letter case ignored);
// the search goes on after each deletion.
void deleteRunStartTags(std::string& text) {
    InPlaceEdit edit(text);
    for (std::size_t at = 0; (at = FindLiteralFolded(text, "<r", at)) != kNone; ++at) {
        const std::size_t tagEnd = FindByte(text, at + 2, '>');
        if (tagEnd == kNone)
            break;
        edit.replace(at, tagEnd + 1);
        at = tagEnd;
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
    deleteRunProperties(ctx.workText);
    deleteRunStartTags(ctx.workText);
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
