// Numbered and bulleted paragraphs into HTML lists: each numbered paragraph with text becomes a list
// item, each run of adjacent items a list whose kind comes from the numbering definitions, and the
// items' levels open and close nested lists. Paragraphs numbered through their style count as if
// they held the style's numbering element, and each list starts at the number Word shows for its
// first item.

#include "engine/ListNumbering.h"
#include "engine/ListText.h"
#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Units.h"
#include "text/Errors.h"
#include "text/Rebuild.h"
#include "text/Scan.h"
#include "text/StrUtils.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace quillet {

namespace {

using lists::Insertion;
using lists::kNumPr;
using lists::kNumPrEnd;
using lists::LastOccurrence;
using lists::WithInsertions;

constexpr std::string_view kParaStart = "<p>";
constexpr std::string_view kParaEnd = "</p>";
constexpr std::string_view kItemStart = "<li>";
constexpr std::string_view kItemEnd = "</li>";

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

// The bare list tags: every list the build opens is ordered or not.
constexpr std::string_view kOpenTags[2] = {"<ul>", "<ol>"};
constexpr std::string_view kCloseTags[2] = {"</ul>", "</ol>"};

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

// The numbered paragraphs of a text in order: from each "<numPr>" to the next "</p>", the next one
// looked for after that "</p>", so a paragraph counts once however many numbering elements it
// holds.
class NumberedParagraphs {
public:
    explicit NumberedParagraphs(std::string_view text)
        : m_text(text), m_numberingEnds(text, kNumPrEnd), m_next(FindLiteral(text, kNumPr)) {}

    // The next paragraph: at is the offset of its numbering element, end that of its "</p>", and
    // numPr the element up to its end tag or the paragraph end, whichever comes first. False when
    // there is none; a numbering element after the last paragraph end belongs to no paragraph.
    bool next(std::size_t& at, std::size_t& end, std::string_view& numPr) {
        if (m_next == kNone)
            return false;
        end = FindLiteral(m_text, kParaEnd, m_next);
        if (end == kNone) {
            m_next = kNone;
            return false;
        }
        at = m_next;
        const std::size_t numPrEnd = m_numberingEnds.from(at);
        numPr = m_text.substr(at, (numPrEnd == kNone ? end : std::min(numPrEnd, end)) - at);
        m_next = FindLiteral(m_text, kNumPr, end);
        return true;
    }

private:
    std::string_view m_text;
    ForwardFinder m_numberingEnds;
    std::size_t m_next;
};

// ElementVal without a copy: the text between the first opener ("<" + name + " val=" and a double
// quote) and the next "\"/>" after it; empty when either is missing.
std::string_view elementValue(std::string_view text, std::string_view opener) {
    const std::size_t open = FindLiteral(text, opener);
    if (open == kNone)
        return {};
    const std::size_t start = open + opener.size();
    const std::size_t close = FindLiteral(text, "\"/>", start);
    return close == kNone ? std::string_view() : text.substr(start, close - start);
}

// The level a numbered paragraph is counted at: its numbering element's first level value, 0
// without a level element; nothing for a value that is not a whole number.
std::optional<int> countedLevel(std::string_view numPr) {
    const std::string_view level = elementValue(numPr, "<ilvl val=\"");
    if (level.empty() && !hasLevelElement(numPr))
        return 0;
    const auto value = WholeNumberOf(level);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

// What Word shows for each numbered paragraph of a text that the numbering definitions know,
// counted over all of them in one sweep in document order (paragraphs without text count too),
// looked up by the offset of the paragraph's numbering element.
class ParagraphNumbers {
public:
    ParagraphNumbers(const ConversionContext& ctx, std::string_view text) : m_definitions(ctx) {
        ListCounters counters(m_definitions);
        NumberedParagraphs paragraphs(text);
        std::size_t at = 0;
        std::size_t end = 0;
        std::string_view numPr;
        while (paragraphs.next(at, end, numPr)) {
            if (switchesNumberingOff(numPr))
                continue;
            const auto level = countedLevel(numPr);
            if (!level)
                continue;
            if (const auto number = counters.count(elementValue(numPr, "<numId val=\""), *level))
                m_numbers.emplace_back(at, *number);
        }
    }
    ParagraphNumbers(const ParagraphNumbers&) = delete;
    ParagraphNumbers& operator=(const ParagraphNumbers&) = delete;

    // The number of the paragraph whose numbering element starts at offset, or nullptr.
    const ListNumber* at(std::size_t offset) const {
        const auto found = std::lower_bound(m_numbers.begin(), m_numbers.end(), offset,
                                            [](const auto& entry, std::size_t o) { return entry.first < o; });
        return found != m_numbers.end() && found->first == offset ? &found->second : nullptr;
    }

private:
    NumberingDefinitions m_definitions; // the numbers' levels point into it
    std::vector<std::pair<std::size_t, ListNumber>> m_numbers;
};

// A list start tag and whether it opens an ordered list.
struct ListOpen {
    std::string_view tag;
    bool ordered;
};

// The start tags of lists, from the first item of each: Word's number for that item and its
// level's format when the numbering definitions know it, otherwise the kind ListTag reads.
class ListOpeners {
public:
    ListOpeners(const ConversionContext& ctx, std::string_view counted)
        : m_formats(ctx.numberingText), m_numbers(ctx, counted) {}

    // The start tag of a list whose first item is item: from the first numbering element in item,
    // whose offset in the counted text locate(offset in item) gives.
    template <typename Locate>
    ListOpen forItem(std::string_view item, Locate locate) {
        const std::size_t numPr = FindLiteral(item, kNumPr);
        const ListNumber* number = numPr == kNone ? nullptr : m_numbers.at(locate(numPr));
        if (number == nullptr) {
            const bool ordered = m_formats.listTag(item) == "ol";
            return {kOpenTags[ordered], ordered};
        }
        std::string tag = ListStartTag(*number, number->level != nullptr ? "" : m_formats.listTag(item));
        const bool ordered = tag.starts_with("<ol");
        if (tag == kOpenTags[ordered])
            return {kOpenTags[ordered], ordered};
        m_tags.push_back(std::move(tag));
        return {m_tags.back(), ordered};
    }

private:
    NumberingFormats m_formats;
    ParagraphNumbers m_numbers;
    std::deque<std::string> m_tags; // stable storage for the tags given out
};

// The nesting of one list (its text from "<ol>" or "<ul>" through its end tag) by the levels of
// its items: before an item deeper than the list it stands in, a nested list is opened (one,
// whatever the size of the step) with the tag tagFor(item, offset of item) gives; before an item
// shallower than that list, every nested list deeper than the item is closed, and a nested list
// is opened when the item is still deeper than the list it is back in. Every nested list still
// open is closed after the last item. An item is the text up to and including its "</li>"; the
// list itself stands at the level of its first piece without its "</li>", and an item shallower
// than that, outside every nested list, lowers the list's level to its own. Appends the tags to
// out with offsets into list, in increasing order. Raises EConvertError for a level that is not a
// whole number.
template <typename TagFor>
void nestLevels(std::string_view list, TagFor tagFor, std::vector<std::size_t>& bounds, std::vector<Insertion>& out) {
    cutAtItemEnds(list, bounds);
    const std::size_t items = bounds.size() / 2;
    const std::size_t firstEnd = items > 0 ? bounds[1] : list.size();
    int outer = itemLevel(list.substr(0, firstEnd));
    struct Nested {
        int level;
        bool ordered;
    };
    std::vector<Nested> open;
    for (std::size_t i = 0; i < items; ++i) {
        const std::size_t start = bounds[2 * i];
        const std::string_view item = list.substr(start, bounds[2 * i + 1] + kItemEnd.size() - start);
        const int level = itemLevel(item);
        while (!open.empty() && level < open.back().level) {
            out.push_back(Insertion{start, kCloseTags[open.back().ordered]});
            open.pop_back();
        }
        const int current = open.empty() ? outer : open.back().level;
        if (level > current) {
            const ListOpen tag = tagFor(item, start);
            out.push_back(Insertion{start, tag.tag});
            open.push_back({level, tag.ordered});
        } else if (open.empty() && level < outer) {
            outer = level;
        }
    }
    for (; !open.empty(); open.pop_back())
        out.push_back(Insertion{bounds.back(), kCloseTags[open.back().ordered]});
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
    if (auto numbered = lists::WithStyleNumbering(ctx, ctx.workText))
        ctx.workText = std::move(*numbered);
    const std::string_view text = ctx.workText;
    if (FindLiteral(text, kNumPr) == kNone)
        return;
    ctx.listsPresent = true;

    LastOccurrence paragraphStarts(text, kParaStart);
    TagFreeText tagFree(text);
    NumberedParagraphs paragraphs(text);
    std::vector<Insertion> items;
    std::size_t pos = 0;
    std::size_t end = 0;
    std::string_view numPr;
    while (paragraphs.next(pos, end, numPr)) {
        const std::size_t from = paragraphStarts.atOrBefore(pos);
        // Without a paragraph start before it, the paragraph counts from the first byte through
        // the "<" of its end tag.
        const bool hasText = from == kNone ? tagFree.anyIn(0, end + 1) : tagFree.anyIn(from, end);
        if (hasText && !switchesNumberingOff(numPr)) {
            items.push_back({from == kNone ? 0 : from, kItemStart});
            items.push_back({end + kParaEnd.size(), kItemEnd});
        }
    }
    // A paragraph start found again for a later numbering element can lie before the end of the
    // item before it.
    const auto byOffset = [](const Insertion& a, const Insertion& b) { return a.at < b.at; };
    if (!std::is_sorted(items.begin(), items.end(), byOffset))
        std::stable_sort(items.begin(), items.end(), byOffset);
    if (!items.empty())
        ctx.workText = WithInsertions(text, items);
}

void ListBuildPass(ConversionContext& ctx) {
    if (!ctx.listsPresent)
        return;
    const std::string_view text = ctx.workText;
    // Numbers are counted on the text as it comes; items found in a text with tags put in are
    // located back in it.
    ListOpeners openers(ctx, text);

    // Each run of items becomes a list whose start tag comes from its first item. Runs are wrapped
    // where they stand, so two runs of the same text are wrapped once each.
    struct Run {
        std::size_t start;
        std::size_t end;
        ListOpen open;
    };
    std::vector<Run> runs;
    {
        std::size_t from = 0;
        std::size_t start = 0;
        std::size_t end = 0;
        while (nextRun(text, from, start, end)) {
            const ListOpen open =
                openers.forItem(text.substr(start, end - start), [start](std::size_t at) { return start + at; });
            runs.push_back({start, end, open});
            from = end;
        }
    }
    if (runs.empty())
        return;

    std::vector<std::size_t> bounds;
    std::vector<Insertion> tags;
    std::vector<Insertion> nested;
    if (!holdsListTag(text)) {
        // The only list tags of the wrapped text are then the wrapping ones, so each list found
        // again is one run with its tags: the runs are nested where they stand and the wrapping and
        // nesting tags inserted together.
        std::string list;
        for (const Run& run : runs) {
            const std::string_view open = kOpenTags[run.open.ordered];
            const std::string_view close = kCloseTags[run.open.ordered];
            list.assign(open);
            list.append(text.substr(run.start, run.end - run.start));
            list.append(close);
            nested.clear();
            // Offsets in list lie past its start tag, which stands for no byte of the text.
            const std::size_t base = run.start - open.size();
            nestLevels(
                list,
                [&](std::string_view item, std::size_t at) {
                    return openers.forItem(item, [&](std::size_t offset) { return base + at + offset; });
                },
                bounds, nested);
            // A nesting tag at offset 0 of the list goes before its start tag; every other one
            // lies past that tag, at most at the start of the end tag.
            std::size_t k = 0;
            if (k < nested.size() && nested[k].at == 0)
                tags.push_back({run.start, nested[k++].text});
            tags.push_back({run.start, run.open.tag});
            for (; k < nested.size(); ++k)
                tags.push_back({base + nested[k].at, nested[k].text});
            tags.push_back({run.end, close});
        }
        ctx.workText = WithInsertions(text, tags);
        return;
    }

    // Tags of the text itself take part in finding the lists: wrap with bare tags first, find the
    // lists, then write the wrapping tags' attributes into them. before[k] counts the bytes the
    // wrapping put in before the k-th wrapping tag, which stands at wrappedAt[k].
    std::vector<std::size_t> wrappedAt;
    std::vector<std::size_t> before;
    std::size_t grown = 0;
    for (const Run& run : runs) {
        for (const std::size_t at : {run.start, run.end}) {
            const std::string_view tag = at == run.start ? kOpenTags[run.open.ordered] : kCloseTags[run.open.ordered];
            tags.push_back({at, tag});
            wrappedAt.push_back(at + grown);
            before.push_back(grown);
            grown += tag.size();
        }
    }
    const std::string wrapped = WithInsertions(text, tags);
    // The offset in text of a byte of wrapped outside every wrapping tag.
    const auto inText = [&](std::size_t at) {
        const auto k =
            static_cast<std::size_t>(std::upper_bound(wrappedAt.begin(), wrappedAt.end(), at) - wrappedAt.begin());
        return k == 0 ? at : at - before[k - 1] - tags[k - 1].text.size();
    };
    std::vector<Insertion> inserts;
    ListScanner lists(wrapped);
    std::size_t start = 0;
    std::size_t end = 0;
    while (lists.next(start, end)) {
        nested.clear();
        nestLevels(
            std::string_view(wrapped).substr(start, end - start),
            [&](std::string_view item, std::size_t at) {
                return openers.forItem(item, [&](std::size_t offset) { return inText(start + at + offset); });
            },
            bounds, nested);
        for (const Insertion& insertion : nested)
            inserts.push_back({start + insertion.at, insertion.text});
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string_view tag = runs[r].open.tag;
        // The attributes go before the ">" of the bare tag.
        if (tag.size() > 4)
            inserts.push_back({wrappedAt[2 * r] + 3, tag.substr(3, tag.size() - 4)});
    }
    const auto byOffset = [](const Insertion& a, const Insertion& b) { return a.at < b.at; };
    std::stable_sort(inserts.begin(), inserts.end(), byOffset);
    ctx.workText = WithInsertions(wrapped, inserts);
}

} // namespace quillet
