// Hyperlinks, bookmarks, pictures, drop caps and fields: the elements that are neither tables, lists
// nor paragraph and run formatting.

#include "engine/Passes.h"
#include "engine/Units.h"
#include "text/Rebuild.h"
#include "text/Scan.h"
#include "text/TQvRegEx.h"

#include <cmath>
#include <optional>
#include <unordered_map>

namespace quillet {

namespace {

// The text strictly between the first open and the next close after it; empty when either is
// missing (TextBetween without the copy).
std::string_view textBetween(std::string_view text, std::string_view open, char close) {
    const std::size_t at = FindLiteral(text, open);
    if (at == kNone)
        return {};
    const std::size_t start = at + open.size();
    const std::size_t end = FindByte(text, start, close);
    return end == kNone ? std::string_view() : text.substr(start, end - start);
}

// The identifier and the target of a relationship element's text. The identifier is the value of
// the first `Id="` that stands at the start or after white space (so "Id" is not taken inside
// "TargetId"); the target is the text between the first `Target="` and the next double quote.
// Either is empty when absent or unclosed. Each of these starts at an "=", so the element is read
// once, from one "=" to the next.
struct Relationship {
    std::string_view id;
    std::string_view target;

    explicit Relationship(std::string_view element) {
        constexpr std::string_view kId = "Id";
        constexpr std::string_view kTarget = "Target";
        bool idFound = false;
        bool targetFound = false;
        for (std::size_t eq = FindByte(element, 0, '='); eq != kNone && !(idFound && targetFound);
             eq = FindByte(element, eq + 1, '=')) {
            if (eq + 1 >= element.size() || element[eq + 1] != '"')
                continue;
            const std::string_view before = element.substr(0, eq);
            if (!idFound && before.ends_with(kId) && (eq == kId.size() || IsXmlSpace(element[eq - kId.size() - 1]))) {
                idFound = true;
                id = valueFrom(element, eq + 2);
            } else if (!targetFound && before.ends_with(kTarget)) {
                targetFound = true;
                target = valueFrom(element, eq + 2);
            }
        }
    }

private:
    // The text from start up to the next double quote; empty without one.
    static std::string_view valueFrom(std::string_view element, std::size_t start) {
        const std::size_t end = FindByte(element, start, '"');
        return end == kNone ? std::string_view() : element.substr(start, end - start);
    }
};

// Calls visit(relationship) for each relationship element of rels, in order, until it returns
// true. An element runs from "<Relationship" and white space to the next ">".
template <typename Visit>
void forEachRelationship(std::string_view rels, Visit visit) {
    constexpr std::string_view kOpen = "<Relationship";
    for (std::size_t at = FindLiteral(rels, kOpen); at != kNone; at = FindLiteral(rels, kOpen, at + kOpen.size())) {
        const std::size_t attrs = at + kOpen.size();
        if (attrs >= rels.size() || !IsXmlSpace(rels[attrs]))
            continue;
        const std::size_t close = FindByte(rels, attrs, '>');
        const std::string_view element = rels.substr(attrs, close == kNone ? kNone : close - attrs);
        if (visit(Relationship(element)))
            return;
    }
}

// Relationship targets by identifier, read from the relationships part once, on the first
// question. The first relationship with an identifier wins, as a search from the start would find.
// Identifiers and targets are views into the part, which outlives the pass.
class RelationshipTargets {
public:
    explicit RelationshipTargets(std::string_view rels) : m_rels(rels) {}

    std::string_view targetOf(std::string_view id) {
        if (!m_built) {
            m_targets.reserve(m_rels.size() / 128);
            forEachRelationship(m_rels, [this](const Relationship& relationship) {
                m_targets.try_emplace(relationship.id, relationship.target);
                return false;
            });
            m_built = true;
        }
        const auto found = m_targets.find(id);
        return found == m_targets.end() ? std::string_view() : found->second;
    }

private:
    std::string_view m_rels;
    bool m_built = false;
    std::unordered_map<std::string_view, std::string_view> m_targets;
};

// Appends the anchor element for one hyperlink match: to "#" + its anchor attribute, else to the
// target of its relationship, around content. The reference and the content go in as they are.
void appendLink(TextRebuild& out, std::string_view match, std::string_view content, RelationshipTargets& targets) {
    const std::string_view anchor = textBetween(match, "anchor=\"", '"');
    out.put("<a href=\"");
    if (anchor.empty()) {
        out.put(targets.targetOf(textBetween(match, "r:id=\"", '"')));
    } else {
        out.put("#");
        out.put(anchor);
    }
    out.put("\">");
    out.put(content);
    out.put("</a>");
}

constexpr std::string_view kHyperlinkStart = "<hyperlink";
constexpr std::string_view kHyperlinkEnd = "</hyperlink>";

// One hyperlink match at a start tag: the whole element and the anchor's content.
struct HyperlinkMatch {
    std::size_t end = 0; // past the element
    std::string_view content;
};

// Each hyperlink element, found left to right, becomes an anchor. With withContent unset the
// pattern is <hyperlink[^>]+/>: an empty element, an empty anchor. With it set the pattern is
// <hyperlink[^>]+>\s*(.*?)</hyperlink> ("." any byte): the anchor holds the content, which starts
// after the white space that follows the start tag and ends at the first end tag. Letters match
// in either case. The text is copied only when it holds a match.
void replaceHyperlinks(std::string& text, RelationshipTargets& targets, bool withContent) {
    const std::string_view in(text);
    ForwardFinder tagEnd(in, ">");
    std::optional<TextRebuild> out;
    for (std::size_t at = FindLiteralFolded(in, kHyperlinkStart); at != kNone;) {
        const std::size_t close = tagEnd.from(at + kHyperlinkStart.size());
        if (close == kNone)
            break;
        // "[^>]+" takes at least one byte; an empty element also needs its "/" before the ">".
        const std::size_t attributes = close - (at + kHyperlinkStart.size());
        const bool fits = withContent ? attributes >= 1 : attributes >= 2 && in[close - 1] == '/';
        if (!fits) {
            at = FindLiteralFolded(in, kHyperlinkStart, at + 1);
            continue;
        }
        HyperlinkMatch match{close + 1, {}};
        if (withContent) {
            std::size_t content = close + 1;
            while (content < in.size() && IsPatternSpace(in[content]))
                ++content;
            // A later start has its content no earlier, so without an end tag from here on none
            // matches.
            const std::size_t end = FindLiteralFolded(in, kHyperlinkEnd, content);
            if (end == kNone)
                break;
            match = {end + kHyperlinkEnd.size(), in.substr(content, end - content)};
        }
        if (!out)
            out.emplace(in, in.size() / 8);
        out->copyTo(at);
        appendLink(*out, in.substr(at, match.end - at), match.content, targets);
        out->skipTo(match.end);
        at = FindLiteralFolded(in, kHyperlinkStart, match.end);
    }
    if (out)
        text = out->finish();
}

// Rewrites, in place, the tags that opener (letters in either case) begins, each from its "<"
// through the first ">" after the opener. rewrite(edit, at, close) is given the offsets of the
// tag's "<" and ">"; it either edits the text and returns the offset of the last byte it
// replaced, where the walk resumes after, or returns kNone to leave the tag, and the walk resumes
// one byte after its "<". The walk stops at the first opener without a ">" after it.
template <typename Rewrite>
void rewriteTagsInPlace(std::string& text, std::string_view opener, Rewrite rewrite) {
    const std::string_view in(text);
    ForwardFinder tagEnd(in, ">");
    InPlaceEdit edit(text);
    for (std::size_t at = FindLiteralFolded(in, opener); at != kNone;) {
        const std::size_t close = tagEnd.from(at + opener.size());
        if (close == kNone)
            break;
        const std::size_t last = rewrite(edit, at, close);
        at = FindLiteralFolded(in, opener, last == kNone ? at + 1 : last + 1);
    }
    edit.finish();
}

// The pattern <bookmarkStart[^>]*? name="([^"]*)"[^>]*/> (letters in either case) replaced by
// <a name="$1"/>, in place: the anchor is always shorter than the element it replaces.
void replaceBookmarkStarts(std::string& text) {
    constexpr std::string_view kStart = "<bookmarkStart";
    constexpr std::string_view kName = " name=\"";
    constexpr std::string_view kAnchorStart = "<a name=\"";
    constexpr std::string_view kAnchorEnd = "\"/>";
    const std::string_view in(text);
    rewriteTagsInPlace(text, kStart, [&](InPlaceEdit& edit, std::size_t at, std::size_t close) {
        // The name attribute must start in the tag; its value may run past the tag's ">", and
        // the element then ends at the first ">" after the value.
        const std::string_view tag = in.substr(0, close);
        for (std::size_t name = FindLiteralFolded(tag, kName, at + kStart.size()); name != kNone;
             name = FindLiteralFolded(tag, kName, name + 1)) {
            const std::size_t value = name + kName.size();
            const std::size_t valueEnd = FindByte(in, value, '"');
            if (valueEnd == kNone)
                return kNone;
            const std::size_t end = valueEnd < close ? close : FindByte(in, valueEnd + 1, '>');
            if (end != kNone && end >= valueEnd + 2 && in[end - 1] == '/') {
                // The value moves towards the front: what is written before it, the anchor's
                // start, is shorter than the element's name and the attribute name before it.
                edit.keep(at);
                edit.put(kAnchorStart);
                edit.put(in.substr(value, valueEnd - value));
                edit.put(kAnchorEnd);
                edit.skipTo(end + 1);
                return end;
            }
        }
        return kNone;
    });
}

// The pattern <bookMark[^>]+/> (letters in either case) deleted, in place.
void deleteBookmarkTags(std::string& text) {
    constexpr std::string_view kStart = "<bookmark";
    const std::string_view in(text);
    rewriteTagsInPlace(text, kStart, [&](InPlaceEdit& edit, std::size_t at, std::size_t close) {
        if (close < at + kStart.size() + 2 || in[close - 1] != '/')
            return kNone;
        edit.replace(at, close + 1);
        return close;
    });
}

// The target of a drawing's picture: its picture element's embedded picture, else its linked one.
// Empty when the drawing holds no picture (a shape, a chart, a diagram, a drawn text box) or the
// relationship has no target.
std::string_view pictureTarget(std::string_view drawing, RelationshipTargets& targets) {
    constexpr std::string_view kBlip = "<a:blip";
    for (std::size_t at = FindLiteral(drawing, kBlip); at != kNone; at = FindLiteral(drawing, kBlip, at + 1)) {
        if (!IsTagNamed(drawing, at, kBlip.substr(1)))
            continue;
        const std::size_t end = FindByte(drawing, at, '>');
        if (end == kNone)
            return {};
        const std::string_view tag = drawing.substr(at, end + 1 - at);
        const std::string_view embedded = AttributeOf(tag, "r:embed");
        const std::string_view target = embedded.empty() ? std::string_view() : targets.targetOf(embedded);
        if (!target.empty())
            return target;
        const std::string_view linked = AttributeOf(tag, "r:link");
        return linked.empty() ? std::string_view() : targets.targetOf(linked);
    }
    return {};
}

// The image element for one drawing element: source, horizontal alignment, and width and height
// from the extent; nothing for a drawing without a picture.
std::string ImageReplace(std::string_view match, std::string_view mediaWord, const ConversionContext& ctx,
                         RelationshipTargets& targets) {
    const std::string_view target = pictureTarget(match, targets);
    if (target.empty())
        return {};
    const std::string align = TextBetween(match, "<wp:align>", "</wp:align>");
    const std::string extent = SpanBetween(match, "<wp:extent", "/>");
    const std::string cx = AttrValue(extent, "cx");
    const std::string cy = AttrValue(extent, "cy");

    std::string element = "<img src=\"";
    element += PictureSource(target, mediaWord, ctx.outputBaseName);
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

// The text boxes of a drawing element (its start tag through its end tag, "</drawing>"): from the
// first text box content start tag through the last text box content end tag after it, or through
// the end of the drawing's content when none follows. What lies between two text boxes is drawing
// markup, whose text ForeignContentPass has removed. Empty for a drawing without a text box.
std::string_view textBoxes(std::string_view drawing) {
    constexpr std::string_view kTextBox = "<txbxContent";
    constexpr std::string_view kTextBoxEnd = "</txbxContent>";
    constexpr std::string_view kDrawingEnd = "</drawing>";
    std::size_t first = FindLiteral(drawing, kTextBox);
    while (first != kNone && !IsTagNamed(drawing, first, kTextBox.substr(1)))
        first = FindLiteral(drawing, kTextBox, first + 1);
    if (first == kNone)
        return {};
    const std::size_t contentEnd = drawing.size() - kDrawingEnd.size();
    const std::size_t last = drawing.substr(0, contentEnd).rfind(kTextBoxEnd);
    const std::size_t end = last == std::string_view::npos || last < first ? contentEnd : last + kTextBoxEnd.size();
    return drawing.substr(first, end - first);
}

constexpr std::string_view kDropCapFirst = "<framePr dropCap=\"";
constexpr std::string_view kDropCapNext = "<framePr dropCap=";
constexpr std::string_view kParaStart = "<p>";
constexpr std::string_view kParaEnd = "</p>";

constexpr std::string_view kFieldBegin = "<fldChar fldCharType=\"begin\"/>";
constexpr std::string_view kFieldSeparator = "<fldChar fldCharType=\"separate\"/>";
constexpr std::string_view kFieldEnd = "<fldChar fldCharType=\"end\"/>";
// A field instruction element: an empty one ends at its own "/>" or its own end tag, never at the
// next instruction's end, which would take the text between the two with it.
constexpr std::string_view kInstructionPattern = "<instrText(?:[^>]*/>|[^>]*>.*?</instrText>)";

} // namespace

std::string PictureSource(std::string_view target, std::string_view mediaWord, std::string_view baseName) {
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

std::string RelTarget(const ConversionContext& ctx, std::string_view id) {
    std::string found;
    forEachRelationship(ctx.relsText, [&](const Relationship& relationship) {
        if (relationship.id != id)
            return false;
        found = relationship.target;
        return true;
    });
    return found;
}

std::string EmuToPx(std::string_view emu) {
    const int n = ReadMeasure(emu, MeasureUnit::Emu);
    return std::to_string(std::lround(static_cast<double>(n) / 9525.0));
}

void LinkPass(ConversionContext& ctx) {
    RelationshipTargets targets(ctx.relsText);
    // Empty hyperlink elements first, so that the walk over hyperlinks with content never starts at one.
    replaceHyperlinks(ctx.workText, targets, false);
    // A hyperlink without content gives an empty anchor and never reaches on to the next
    // hyperlink's end.
    replaceHyperlinks(ctx.workText, targets, true);
    // The match stays inside the bookmark's own tag, whatever characters its name holds and
    // wherever the name stands among its attributes.
    replaceBookmarkStarts(ctx.workText);
    deleteBookmarkTags(ctx.workText);
}

void ImagePass(ConversionContext& ctx, std::string_view mediaWord) {
    // The pattern <drawing>.*?</drawing> (letters in either case, "." any byte): an empty drawing
    // element does not reach on to the next one's end. The text is copied only when it holds one.
    constexpr std::string_view kStart = "<drawing>";
    constexpr std::string_view kEnd = "</drawing>";
    RelationshipTargets targets(ctx.relsText);
    const std::string_view in(ctx.workText);
    std::optional<TextRebuild> out;
    for (std::size_t at = FindLiteralFolded(in, kStart); at != kNone;) {
        const std::size_t end = FindLiteralFolded(in, kEnd, at + kStart.size());
        if (end == kNone)
            break;
        if (!out)
            out.emplace(in, 0);
        const std::size_t elementEnd = end + kEnd.size();
        const std::string_view drawing = in.substr(at, elementEnd - at);
        out->replace(at, elementEnd, ImageReplace(drawing, mediaWord, ctx, targets));
        // A text box's paragraphs are document text: they stay after the picture, or in the place
        // of a drawing that has none.
        out->put(textBoxes(drawing));
        at = FindLiteralFolded(in, kStart, elementEnd);
    }
    if (out)
        ctx.workText = out->finish();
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
    if (FindLiteral(text, "<fldChar") == kNone)
        return;
    RegexDeleteAll(text, kInstructionPattern);

    // Without an exact begin marker, or an exact end marker after it, there is no region to cut:
    // the text stays as it is now rather than losing or repeating a stretch.
    const std::size_t begin = FindLiteral(text, kFieldBegin);
    if (begin == kNone)
        return;
    std::size_t end = kNone;
    for (std::size_t hit = FindLiteral(text, kFieldEnd, begin + kFieldBegin.size()); hit != kNone;
         hit = FindLiteral(text, kFieldEnd, hit + kFieldEnd.size()))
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

    TextRebuild result(text, mid.size());
    result.replace(begin, end + kFieldEnd.size(), mid);
    text = result.finish();
}

} // namespace quillet
