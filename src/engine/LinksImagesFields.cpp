// Hyperlinks, bookmarks, pictures, drop caps and fields: the elements that are neither tables, lists
// nor paragraph and run formatting.

#include "engine/Passes.h"
#include "engine/TextEdits.h"
#include "engine/Units.h"
#include "text/TQvRegEx.h"

#include <cmath>
#include <unordered_map>

namespace quillet {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of the attribute `name` of an element's text: the text after `name="` up to the next
// double quote, where the name stands at the start of the text or after white space (so "Id" is
// not found inside "TargetId"). Empty when absent.
std::string_view attributeOf(std::string_view element, std::string_view name) {
    std::string opener(name);
    opener += "=\"";
    for (std::size_t at = element.find(opener); at != kNone; at = element.find(opener, at + 1)) {
        if (at != 0 && !isXmlSpace(element[at - 1]))
            continue;
        const std::size_t start = at + opener.size();
        const std::size_t end = element.find('"', start);
        if (end == kNone)
            return {};
        return element.substr(start, end - start);
    }
    return {};
}

// Calls visit(id, target) for each relationship element of rels, in order, until it returns true.
// An element runs from "<Relationship" and white space to the next ">"; its target is the text
// between the first `Target="` in it and the next double quote.
template <typename Visit>
void forEachRelationship(std::string_view rels, Visit visit) {
    constexpr std::string_view kOpen = "<Relationship";
    for (std::size_t at = rels.find(kOpen); at != kNone; at = rels.find(kOpen, at + kOpen.size())) {
        const std::size_t attrs = at + kOpen.size();
        if (attrs >= rels.size() || !isXmlSpace(rels[attrs]))
            continue;
        const std::size_t close = rels.find('>', attrs);
        const std::string_view element = rels.substr(attrs, close == kNone ? kNone : close - attrs);
        if (visit(attributeOf(element, "Id"), TextBetween(element, "Target=\"", "\"")))
            return;
    }
}

// Relationship targets by identifier, read from the relationships part once, on the first
// question. The first relationship with an identifier wins, as a search from the start would find.
class RelationshipTargets {
public:
    explicit RelationshipTargets(std::string_view rels) : m_rels(rels) {}

    const std::string& targetOf(std::string_view id) {
        if (!m_built) {
            forEachRelationship(m_rels, [this](std::string_view relId, std::string target) {
                m_targets.try_emplace(std::string(relId), std::move(target));
                return false;
            });
            m_built = true;
        }
        static const std::string kNoTarget;
        const auto found = m_targets.find(std::string(id));
        return found == m_targets.end() ? kNoTarget : found->second;
    }

private:
    std::string_view m_rels;
    bool m_built = false;
    std::unordered_map<std::string, std::string> m_targets;
};

// Replaces every match of pattern in text by what replace(match) gives, walking the matches left to
// right on SharedRegex; text inserted is never searched. The result is built in one buffer.
template <typename Replace>
std::string replaceMatches(const std::string& text, std::string_view pattern, Replace replace) {
    TQvRegEx& regex = SharedRegex();
    regex.SetSubject(text);
    regex.SetPattern(pattern);
    std::string out;
    std::size_t copied = 0;
    bool matched = false;
    while (regex.MatchNext()) {
        if (!matched)
            out.reserve(text.size() + text.size() / 8);
        matched = true;
        const auto start = static_cast<std::size_t>(regex.MatchStart() - 1);
        out.append(text, copied, start - copied);
        out += replace(regex);
        copied = static_cast<std::size_t>(regex.MatchEnd() - 1);
    }
    if (!matched)
        return text;
    out.append(text, copied);
    return out;
}

// The anchor element for one hyperlink match: to "#" + its anchor attribute, else to the target of
// its relationship, around content. The reference and the content go in as they are.
std::string LinkReplace(std::string_view match, std::string_view content, RelationshipTargets& targets) {
    const std::string anchor = AttrValue(match, "anchor");
    std::string href = anchor.empty() ? targets.targetOf(TextBetween(match, "r:id=\"", "\"")) : "#" + anchor;
    std::string element;
    element.reserve(href.size() + content.size() + 16);
    element += "<a href=\"";
    element += href;
    element += "\">";
    element += content;
    element += "</a>";
    return element;
}

// The source of a picture as the page sees it. Pictures of the package's media folder are copied
// into the page's media folder, so a target inside that folder is pointed there; any other target
// (a picture linked from the web, say) is left as it is.
std::string pageSource(std::string_view target, std::string_view mediaWord, std::string_view baseName) {
    if (mediaWord.empty())
        return std::string(target);
    const std::string folder = std::string(mediaWord) + "/";
    std::string_view rest;
    if (target.starts_with(folder))
        rest = target.substr(mediaWord.size());
    else if (target.starts_with("/word/" + folder))
        rest = target.substr(6 + mediaWord.size());
    else
        return std::string(target);
    std::string source(baseName);
    source += '.';
    source += mediaWord;
    source += rest;
    return source;
}

// The image element for one drawing element: source, horizontal alignment, and width and height
// from the extent.
std::string ImageReplace(std::string_view match, std::string_view mediaWord, const ConversionContext& ctx,
                         RelationshipTargets& targets) {
    const std::string& target = targets.targetOf(TextBetween(match, "<a:blip r:embed=\"", "\""));
    const std::string align = TextBetween(match, "<wp:align>", "</wp:align>");
    const std::string extent = SpanBetween(match, "<wp:extent", "/>");
    const std::string cx = AttrValue(extent, "cx");
    const std::string cy = AttrValue(extent, "cy");

    std::string element = "<img src=\"";
    element += pageSource(target, mediaWord, ctx.outputBaseName);
    element += '"';
    if (!align.empty())
        element += " align=" + align;
    if (!cx.empty())
        element += " width=" + EmuToPx(cx);
    if (!cy.empty())
        element += " height=" + EmuToPx(cy);
    element += "/>";
    return element;
}

constexpr std::string_view kDropCapFirst = "<framePr dropCap=\"";
constexpr std::string_view kDropCapNext = "<framePr dropCap=";
constexpr std::string_view kParaStart = "<p>";
constexpr std::string_view kParaEnd = "</p>";

// A bookmark start with its name, matched inside the bookmark's own tag.
constexpr std::string_view kBookmarkPattern = R"re(<bookmarkStart[^>]*? name="([^"]*)"[^>]*/>)re";

constexpr std::string_view kFieldBegin = "<fldChar fldCharType=\"begin\"/>";
constexpr std::string_view kFieldSeparator = "<fldChar fldCharType=\"separate\"/>";
constexpr std::string_view kFieldEnd = "<fldChar fldCharType=\"end\"/>";
// A field instruction element: an empty one ends at its own "/>" or its own end tag, never at the
// next instruction's end, which would take the text between the two with it.
constexpr std::string_view kInstructionPattern = "<instrText(?:[^>]*/>|[^>]*>.*?</instrText>)";

} // namespace

std::string RelTarget(const ConversionContext& ctx, std::string_view id) {
    std::string found;
    forEachRelationship(ctx.relsText, [&](std::string_view relId, std::string target) {
        if (relId != id)
            return false;
        found = std::move(target);
        return true;
    });
    return found;
}

std::string EmuToPx(std::string_view emu) {
    const int n = ParseWholeNumber(emu);
    return std::to_string(std::lround(static_cast<double>(n) / 9525.0));
}

void LinkPass(ConversionContext& ctx) {
    RelationshipTargets targets(ctx.relsText);
    // Empty hyperlink elements first, so that the walk over hyperlinks with content never starts at one.
    ctx.workText = replaceMatches(ctx.workText, "<hyperlink[^>]+/>",
                                  [&](TQvRegEx& regex) { return LinkReplace(regex.MatchText(), "", targets); });
    // The content is taken after the white space that follows the start tag; a hyperlink without
    // content gives an empty anchor and never reaches on to the next hyperlink's end.
    ctx.workText = replaceMatches(ctx.workText, R"(<hyperlink[^>]+>\s*(.*?)</hyperlink>)", [&](TQvRegEx& regex) {
        return LinkReplace(regex.MatchText(), regex.Submatch(1), targets);
    });
    // The match stays inside the bookmark's own tag, whatever characters its name holds and
    // wherever the name stands among its attributes.
    RegexReplaceAll(ctx.workText, kBookmarkPattern, R"(<a name="$1"/>)");
    RegexDeleteAll(ctx.workText, "<bookMark[^>]+/>");
}

void ImagePass(ConversionContext& ctx, std::string_view mediaWord) {
    RelationshipTargets targets(ctx.relsText);
    // ".*?" rather than ".+?": an empty drawing element must not reach on to the next one's end.
    ctx.workText = replaceMatches(ctx.workText, "<drawing>.*?</drawing>", [&](TQvRegEx& regex) {
        return ImageReplace(regex.MatchText(), mediaWord, ctx, targets);
    });
}

void DropCapPass(ConversionContext& ctx) {
    const std::string_view text = ctx.workText;
    std::size_t pos = FindLiteral(text, kDropCapFirst);
    if (pos == kNone)
        return;
    std::vector<TextEdit> edits;
    std::size_t lastStart = kNone;
    std::size_t nextStart = FindLiteral(text, kParaStart);
    while (pos != kNone) {
        const std::size_t end = FindLiteral(text, kParaEnd, pos);
        // A frame after the last paragraph end belongs to no paragraph.
        if (end == kNone)
            break;
        while (nextStart != kNone && nextStart <= pos) {
            lastStart = nextStart;
            nextStart = FindLiteral(text, kParaStart, nextStart + 1);
        }
        edits.push_back({lastStart == kNone ? 0 : lastStart, 0, "<div style=\"float:left\">"});
        edits.push_back({end + kParaEnd.size(), 0, "</div>"});
        pos = FindLiteral(text, kDropCapNext, end);
    }
    if (!edits.empty())
        ctx.workText = ApplyEdits(text, std::move(edits));
}

void FieldPass(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    if (text.find("<fldChar") == kNone)
        return;
    RegexDeleteAll(text, kInstructionPattern);

    // Without an exact begin marker, or an exact end marker after it, there is no region to cut:
    // the text stays as it is now rather than losing or repeating a stretch.
    const std::size_t begin = text.find(kFieldBegin);
    if (begin == kNone)
        return;
    std::size_t end = kNone;
    for (std::size_t hit = text.find(kFieldEnd, begin + kFieldBegin.size()); hit != kNone;
         hit = text.find(kFieldEnd, hit + kFieldEnd.size()))
        end = hit;
    if (end == kNone)
        return;

    const std::size_t midStart = begin + kFieldBegin.size();
    std::string mid = text.substr(midStart, end - midStart);
    RegexDeleteAll(mid, kInstructionPattern);
    mid = ReplaceAll(mid, kFieldBegin, "<span style=\"float:right\">");
    mid = ReplaceAll(mid, kFieldSeparator, "");
    RegexDeleteAll(mid, "<span[^>]+></span>");
    RegexDeleteAll(mid, "<b [^>]+></b>");

    std::string result;
    result.reserve(begin + mid.size() + (text.size() - end - kFieldEnd.size()));
    result.append(text, 0, begin);
    result += mid;
    result.append(text, end + kFieldEnd.size());
    text = std::move(result);
}

} // namespace quillet
