// Numbered and bulleted paragraphs into HTML lists: each numbered paragraph with text becomes a list
// item, each run of adjacent items a list whose kind comes from the numbering definitions, and the
// items' levels open and close nested lists.

#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Units.h"
#include "text/Errors.h"
#include "text/Rebuild.h"
#include "text/Scan.h"
#include "text/StrUtils.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace quillet {

namespace {

constexpr std::string_view kNumPr = "<numPr>";
constexpr std::string_view kNumPrEnd = "</numPr>";
constexpr std::string_view kParaStart = "<p>";
constexpr std::string_view kParaEnd = "</p>";
constexpr std::string_view kItemStart = "<li>";
constexpr std::string_view kItemEnd = "</li>";

// The last occurrence of a literal starting at or before an offset, for offsets asked in an order
// that never decreases: each question looks back only as far as the offset asked before, and
// keeps the answer it gave then when nothing nearer is found.
class LastOccurrence {
public:
    LastOccurrence(std::string_view text, std::string_view literal) : m_text(text), m_literal(literal) {}

    // kNone when the literal does not start at or before offset.
    std::size_t atOrBefore(std::size_t offset) {
        if (m_searched <= offset && m_searched < m_text.size()) {
            const std::size_t end = std::min(m_text.size(), offset + m_literal.size());
            const Pos hit = LastPos(m_text.substr(m_searched, end - m_searched), m_literal, 0);
            if (hit != 0)
                m_last = m_searched + static_cast<std::size_t>(hit - 1);
            m_searched = offset + 1;
        }
        return m_last;
    }

private:
    std::string_view m_text;
    std::string_view m_literal;
    std::size_t m_searched = 0; // every start before this has been looked at
    std::size_t m_last = kNone;
};

// Whether a stretch of the text keeps a character once every tag is deleted from it, a tag being
// "<", at least one further character and the next ">" (what the pattern "<[^>]+>" matches), so a
// blank or a line break between tags counts as text. Stretches are asked for with starts that
// never decrease and, for one start, ends that grow; a stretch that shares its start with the one
// before resumes that one's scan, which keeps a paragraph holding several numbering elements from
// being scanned again for each.
class TagFreeText {
public:
    explicit TagFreeText(std::string_view text) : m_text(text) {}

    // The stretch [first, last).
    bool anyIn(std::size_t first, std::size_t last) {
        if (first != m_first) {
            m_first = first;
            m_next = first;
            m_found = false;
        }
        if (m_found)
            return true;
        while (m_next < last) {
            if (m_text[m_next] != '<') {
                m_found = true;
                return true;
            }
            const std::size_t close = FindByte(m_text, m_next + 1, '>');
            // A "<" left open up to the end of this stretch stays; a longer stretch may close it.
            if (close == kNone || close >= last)
                return true;
            if (close == m_next + 1) {
                m_found = true;
                return true;
            }
            m_next = close + 1;
        }
        return false;
    }

private:
    std::string_view m_text;
    std::size_t m_first = kNone;
    std::size_t m_next = 0;
    bool m_found = false;
};

// Numbering identifier "0" means "no numbering": it switches off the numbering a style would give.
bool switchesNumberingOff(std::string_view numPr) {
    const std::string id = ElementVal(numPr, "numId");
    return !id.empty() && id.find_first_not_of('0') == std::string::npos;
}

// The first occurrence of an opening literal whose value (the text after the literal, up to the
// next double quote) starts with a given text: the occurrence a literal search for the opening
// followed by that text finds. A trie over the values, each node holding the first occurrence
// that passes through it, answers in the length of the asked text.
class PrefixIndex {
public:
    PrefixIndex(std::string_view text, std::string_view opener) {
        m_first.push_back(kNone);
        for (std::size_t at = FindLiteral(text, opener); at != kNone;
             at = FindLiteral(text, opener, at + opener.size())) {
            const std::size_t valueStart = at + opener.size();
            std::size_t valueEnd = FindByte(text, valueStart, '"');
            if (valueEnd == kNone)
                valueEnd = text.size();
            std::uint32_t node = 0;
            if (m_first[node] == kNone)
                m_first[node] = at;
            for (std::size_t i = valueStart; i < valueEnd; ++i) {
                const std::uint64_t key = edgeKey(node, text[i]);
                const auto found = m_edges.find(key);
                if (found == m_edges.end()) {
                    const auto child = static_cast<std::uint32_t>(m_first.size());
                    m_first.push_back(at);
                    m_edges.emplace(key, child);
                    node = child;
                } else {
                    node = found->second;
                }
            }
        }
    }

    // 0-based offset of the opening literal, or kNone.
    std::size_t firstWithPrefix(std::string_view prefix) const {
        std::uint32_t node = 0;
        for (char c : prefix) {
            const auto found = m_edges.find(edgeKey(node, c));
            if (found == m_edges.end())
                return kNone;
            node = found->second;
        }
        return m_first[node];
    }

private:
    static std::uint64_t edgeKey(std::uint32_t node, char c) {
        return (static_cast<std::uint64_t>(node) << 8) | static_cast<unsigned char>(c);
    }

    std::vector<std::size_t> m_first;
    std::unordered_map<std::uint64_t, std::uint32_t> m_edges;
};

// The list kind of each numbering identifier, read from the numbering definitions. Identifiers
// match as prefixes, as a literal search for the element's opening and the identifier does: "1"
// finds the instance "10" when that comes first, and an empty identifier finds the first instance.
class NumberingFormats {
public:
    explicit NumberingFormats(std::string_view numbering)
        : m_text(numbering), m_instances(numbering, kInstanceOpen), m_abstracts(numbering, kAbstractOpen) {}

    // "ol" when the first level of the abstract numbering behind the first numbering identifier
    // element of text has the format "decimal", "ul" for every other format or none.
    const std::string& listTag(std::string_view text) {
        const std::string numId = TextBetween(text, "<numId val=\"", "\"");
        const auto known = m_tagById.find(numId);
        if (known != m_tagById.end())
            return known->second;
        const std::string absId =
            AttrValue(elementText(m_instances.firstWithPrefix(numId), kInstanceOpen, "</num>"), "<abstractNumId val");
        const std::string format =
            AttrValue(elementText(m_abstracts.firstWithPrefix(absId), kAbstractOpen, "</abstractNum>"), "<numFmt val");
        return m_tagById.emplace(numId, format == "decimal" ? "ol" : "ul").first->second;
    }

private:
    static constexpr std::string_view kInstanceOpen = "<num numId=\"";
    static constexpr std::string_view kAbstractOpen = "<abstractNum abstractNumId=\"";

    // The text after the opening at `at` up to the next closing literal; empty when either is
    // missing or the closing follows the opening directly.
    std::string_view elementText(std::size_t at, std::string_view open, std::string_view close) const {
        if (at == kNone)
            return {};
        const std::size_t start = at + open.size();
        const std::size_t end = FindLiteral(m_text, close, start);
        if (end == kNone)
            return {};
        return m_text.substr(start, end - start);
    }

    std::string_view m_text;
    PrefixIndex m_instances;
    PrefixIndex m_abstracts;
    std::unordered_map<std::string, std::string> m_tagById;
};

// Whether item holds a level element, with or without a value.
bool hasLevelElement(std::string_view item) {
    constexpr std::string_view kOpen = "<ilvl";
    for (std::size_t at = FindLiteral(item, kOpen); at != kNone; at = FindLiteral(item, kOpen, at + 1)) {
        const std::size_t after = at + kOpen.size();
        if (after == item.size() || item[after] == '/' || item[after] == '>' || IsPatternSpace(item[after]))
            return true;
    }
    return false;
}

// The level of a list item: the value of its first level element, or 0 when it has none (the
// numbering element then names only the identifier, and level 0 is the default). Raises
// EConvertError naming the value when a level element's value is not a whole number.
int itemLevel(std::string_view item) {
    const std::string level = ElementVal(item, "ilvl");
    if (level.empty() && !hasLevelElement(item))
        return 0;
    try {
        return ParseWholeNumber(level);
    } catch (const EConvertError&) {
        throw EConvertError("List level '" + level + "' is not a valid integer value");
    }
}

// The next run of list items at or after from: a "<li>", everything up to the first "</li>" after
// it and the white space after that, repeated while the next item starts right there (the pattern
// "((<li>.+?</li>\s*)+)"). False when there is none.
bool nextRun(std::string_view text, std::size_t from, std::size_t& start, std::size_t& end) {
    start = FindLiteralFolded(text, kItemStart, from);
    if (start == kNone)
        return false;
    std::size_t close = FindLiteralFolded(text, kItemEnd, start + kItemStart.size() + 1);
    // Without an end after this item no later item has one either.
    if (close == kNone)
        return false;
    for (;;) {
        end = close + kItemEnd.size();
        while (end < text.size() && IsPatternSpace(text[end]))
            ++end;
        if (!StartsWithAtFolded(text, end, kItemStart))
            return true;
        close = FindLiteralFolded(text, kItemEnd, end + kItemStart.size() + 1);
        if (close == kNone)
            return true;
    }
}

// Finds the lists of text in order: each from "<ol>" or "<ul>" to the first end tag of the same
// name after it (the pattern "<([uo]l)>.+?</\1>").
class ListScanner {
public:
    explicit ListScanner(std::string_view text) : m_text(text) {}

    bool next(std::size_t& start, std::size_t& end) {
        for (;;) {
            if (m_nextOl == kUnknown || (m_nextOl != kNone && m_nextOl < m_from))
                m_nextOl = FindLiteralFolded(m_text, "<ol>", m_from);
            if (m_nextUl == kUnknown || (m_nextUl != kNone && m_nextUl < m_from))
                m_nextUl = FindLiteralFolded(m_text, "<ul>", m_from);
            const bool ordered = m_nextOl != kNone && (m_nextUl == kNone || m_nextOl < m_nextUl);
            const std::size_t candidate = ordered ? m_nextOl : m_nextUl;
            if (candidate == kNone)
                return false;
            bool& unclosed = ordered ? m_noMoreOlEnd : m_noMoreUlEnd;
            const std::size_t close =
                unclosed ? kNone : FindLiteralFolded(m_text, ordered ? "</ol>" : "</ul>", candidate + 5);
            if (close == kNone) {
                // No later list of this kind can close either; look for the other kind.
                unclosed = true;
                m_from = candidate + 1;
                continue;
            }
            start = candidate;
            end = close + 5;
            m_from = end;
            return true;
        }
    }

private:
    static constexpr std::size_t kUnknown = kNone - 1;

    std::string_view m_text;
    std::size_t m_from = 0;
    std::size_t m_nextOl = kUnknown;
    std::size_t m_nextUl = kUnknown;
    bool m_noMoreOlEnd = false;
    bool m_noMoreUlEnd = false;
};

// The tags the list build writes: every list it opens is ordered or not.
constexpr std::string_view kOpenTags[2] = {"<ul>", "<ol>"};
constexpr std::string_view kCloseTags[2] = {"</ul>", "</ol>"};

// A tag to put before the byte at offset at (at == size: after the last byte). The tag is one of
// the static tags above.
struct Insertion {
    std::size_t at;
    std::string_view text;
};

// text with each insertion's text put before the byte at its offset, written in one TextRebuild.
// Offsets must not decrease; insertions at one offset land in their order.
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

// The pieces of a list cut at each "</li>" the way SplitString cuts a text: separators are found
// from left to right, the byte right after one never starts the next, and neither does the last
// byte. bounds receives the start of the first piece, then the offset of each separator followed
// by the start of the piece after it.
void cutAtItemEnds(std::string_view list, std::vector<std::size_t>& bounds) {
    bounds.assign(1, 0);
    if (list.size() < 2)
        return;
    const std::size_t lastStart = list.size() - 2;
    std::size_t from = 0;
    while (from <= lastStart) {
        const std::size_t hit = FindLiteral(list, kItemEnd, from);
        if (hit == kNone || hit > lastStart)
            return;
        bounds.push_back(hit);
        bounds.push_back(hit + kItemEnd.size());
        from = hit + kItemEnd.size() + 1;
    }
}

// The nesting of one list (its text from "<ol>" or "<ul>" through its end tag) by the levels of
// its items: a nested list opened before each item deeper than the one before it and one closed
// before each item shallower, whatever the size of the step, and the one opened last closed
// before what follows the last item. An item is the text up to and including its "</li>"; the
// level before the first is that of the first piece without its "</li>". ordered is the kind
// determined last: it carries over from list to list, so a list may close what it did not open.
// Appends the tags to out with offsets into list, in increasing order, and returns whether it
// opened a nested list. Raises EConvertError for a level that is not a whole number.
bool nestLevels(std::string_view list, bool& ordered, NumberingFormats& formats, std::vector<std::size_t>& bounds,
                std::vector<Insertion>& out) {
    cutAtItemEnds(list, bounds);
    const std::size_t items = bounds.size() / 2;
    const std::size_t firstEnd = items > 0 ? bounds[1] : list.size();
    int previous = itemLevel(list.substr(0, firstEnd));
    bool opened = false;
    bool closedLast = true;
    for (std::size_t i = 0; i < items; ++i) {
        const std::size_t start = bounds[2 * i];
        const std::string_view item = list.substr(start, bounds[2 * i + 1] + kItemEnd.size() - start);
        const int level = itemLevel(item);
        if (level > previous) {
            ordered = formats.listTag(item) == "ol";
            out.push_back(Insertion{start, kOpenTags[ordered]});
            opened = true;
            closedLast = false;
        }
        if (level < previous) {
            out.push_back(Insertion{start, kCloseTags[ordered]});
            closedLast = true;
        }
        previous = level;
    }
    if (!closedLast)
        out.push_back(Insertion{bounds.back(), kCloseTags[ordered]});
    return opened;
}

// Whether text holds "<ol>", "<ul>", "</ol>" or "</ul>" in any letter case. All four end in "l>",
// which markup holds at few places.
bool holdsListTag(std::string_view text) {
    const auto isListLetter = [](char c) { return c == 'o' || c == 'O' || c == 'u' || c == 'U'; };
    for (std::size_t at = FindLiteralFolded(text, "l>"); at != kNone; at = FindLiteralFolded(text, "l>", at + 2)) {
        if (at >= 2 && text[at - 2] == '<' && isListLetter(text[at - 1]))
            return true;
        if (at >= 3 && text[at - 3] == '<' && text[at - 2] == '/' && isListLetter(text[at - 1]))
            return true;
    }
    return false;
}

} // namespace

std::string ListTag(const ConversionContext& ctx, std::string_view text) {
    NumberingFormats formats(ctx.numberingText);
    return formats.listTag(text);
}

void ListItemPass(ConversionContext& ctx) {
    ctx.listsPresent = false;
    const std::string_view text = ctx.workText;
    std::size_t pos = FindLiteral(text, kNumPr);
    if (pos == kNone)
        return;
    ctx.listsPresent = true;

    LastOccurrence paragraphStarts(text, kParaStart);
    ForwardFinder numberingEnds(text, kNumPrEnd);
    TagFreeText tagFree(text);
    std::vector<Insertion> items;
    while (pos != kNone) {
        const std::size_t end = FindLiteral(text, kParaEnd, pos);
        // A numbering element after the last paragraph end belongs to no paragraph.
        if (end == kNone)
            break;
        const std::size_t numPrEnd = numberingEnds.from(pos);
        const std::string_view numPr = text.substr(pos, (numPrEnd == kNone ? end : std::min(numPrEnd, end)) - pos);
        const std::size_t from = paragraphStarts.atOrBefore(pos);
        // Without a paragraph start before it, the paragraph counts from the first byte through
        // the "<" of its end tag.
        const bool hasText = from == kNone ? tagFree.anyIn(0, end + 1) : tagFree.anyIn(from, end);
        if (hasText && !switchesNumberingOff(numPr)) {
            items.push_back({from == kNone ? 0 : from, kItemStart});
            items.push_back({end + kParaEnd.size(), kItemEnd});
        }
        pos = FindLiteral(text, kNumPr, end);
    }
    // A paragraph start found again for a later numbering element can lie before the end of the
    // item before it.
    const auto byOffset = [](const Insertion& a, const Insertion& b) { return a.at < b.at; };
    if (!std::is_sorted(items.begin(), items.end(), byOffset))
        std::stable_sort(items.begin(), items.end(), byOffset);
    if (!items.empty())
        ctx.workText = withInsertions(text, items);
}

void ListBuildPass(ConversionContext& ctx) {
    if (!ctx.listsPresent)
        return;
    NumberingFormats formats(ctx.numberingText);
    const std::string_view text = ctx.workText;

    // Each run of items becomes a list of the kind of its first item's numbering. Runs are wrapped
    // where they stand, so two runs of the same text are wrapped once each.
    struct Run {
        std::size_t start;
        std::size_t end;
        bool ordered;
    };
    std::vector<Run> runs;
    {
        std::size_t from = 0;
        std::size_t start = 0;
        std::size_t end = 0;
        while (nextRun(text, from, start, end)) {
            runs.push_back({start, end, formats.listTag(text.substr(start, end - start)) == "ol"});
            from = end;
        }
    }
    if (runs.empty())
        return;

    // Levels: the lists are found again in the wrapped text, and once one list has opened a nested
    // list, every list from there on is nested, with the kind carried over from the one before
    // (at first, the kind of the last run).
    bool ordered = runs.back().ordered;
    bool changed = false;
    std::vector<std::size_t> bounds;
    std::vector<Insertion> tags;
    if (!holdsListTag(text)) {
        // The only list tags of the wrapped text are then the wrapping ones, so each list found
        // again is one run with its tags: the runs are nested where they stand and the wrapping and
        // nesting tags inserted together.
        std::string list;
        std::vector<Insertion> nested;
        for (const Run& run : runs) {
            const std::string_view open = kOpenTags[run.ordered];
            const std::string_view close = kCloseTags[run.ordered];
            list.assign(open);
            list.append(text.substr(run.start, run.end - run.start));
            list.append(close);
            nested.clear();
            changed = nestLevels(list, ordered, formats, bounds, nested) || changed;
            if (!changed)
                nested.clear();
            // A nesting tag at offset 0 of the list goes before its opening tag; every other one
            // lies past that tag, at most at the start of the closing tag.
            std::size_t k = 0;
            if (k < nested.size() && nested[k].at == 0)
                tags.push_back({run.start, nested[k++].text});
            tags.push_back({run.start, open});
            for (; k < nested.size(); ++k)
                tags.push_back({run.start + nested[k].at - open.size(), nested[k].text});
            tags.push_back({run.end, close});
        }
        ctx.workText = withInsertions(text, tags);
        return;
    }

    // Tags of the text itself take part in finding the lists: wrap first, then find them.
    for (const Run& run : runs) {
        tags.push_back({run.start, kOpenTags[run.ordered]});
        tags.push_back({run.end, kCloseTags[run.ordered]});
    }
    const std::string wrapped = withInsertions(text, tags);
    tags.clear();
    ListScanner lists(wrapped);
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<Insertion> nested;
    while (lists.next(start, end)) {
        nested.clear();
        changed = nestLevels(std::string_view(wrapped).substr(start, end - start), ordered, formats, bounds, nested) ||
                  changed;
        if (changed)
            for (const Insertion& insertion : nested)
                tags.push_back({start + insertion.at, insertion.text});
    }
    ctx.workText = withInsertions(wrapped, tags);
}

} // namespace quillet
