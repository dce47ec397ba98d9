#include "cleaner/TWordHTM.h"

#include "text/Rebuild.h"
#include "text/Scan.h"
#include "text/StrUtils.h"
#include "text/TQvRegEx.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string.h> // memrchr
#include <string>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kStyleAttr = "style=";

// A style attribute written directly after a class attribute. Such styles are not catalogued and
// keep their place, so the element does not get a second class.
constexpr std::string_view kClassThenStyle = R"re((class=\w+ )style=)re";
constexpr std::string_view kFontDefinitions = R"re(/\* Font Definitions \*/.+?/\* Style Definitions \*/)re";
constexpr std::string_view kAtRule = R"re(@[^\{]+\{[^\}]+\})re";
constexpr std::string_view kFourMargins =
    R"re(margin\-top:(.+?);\s+margin\-right:(.+?);\s+margin\-bottom:(.+?);\s+margin\-left:(.+?);)re";

std::uint32_t hashOf(std::string_view text) {
    const std::size_t h = std::hash<std::string_view>{}(text);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// 0-based index of the first line feed or tab at or after from, or kNone.
std::size_t findLineFeedOrTab(std::string_view text, std::size_t from) {
    const char* const base = text.data();
    const std::size_t size = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, tab))));
        if (hits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(hits));
    }
#endif
    for (; i < size; ++i)
        if (base[i] == '\n' || base[i] == '\t')
            return i;
    return kNone;
}

// 0-based index of the last byte c in [from, to), or kNone (so that kNone + 1 is 0).
std::size_t lastByteBetween(std::string_view text, std::size_t from, std::size_t to, char c) {
    if (to <= from)
        return kNone;
    const void* hit = memrchr(text.data() + from, c, to - from);
    return hit == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// Tells which bytes of a text lie inside a tag: a "<" not followed by "!" opens a tag and the next
// ">" closes it. Comments and declarations ("<!...") therefore do not count as tags. Markup-like
// text in the page's running text never opens a tag, because "<" there is always written "&lt;".
class TagTracker {
public:
    explicit TagTracker(std::string_view text) : m_text(text) {}

    // Whether the byte at pos lies inside a tag. pos must not decrease from one call to the next.
    // Only the text since the last ">" before pos counts (a ">" ends any tag), so a question costs
    // the bytes since the previous one, read backwards to that ">" and forwards from it.
    bool insideAt(std::size_t pos) {
        if (pos <= m_known)
            return m_inside;
        if (const std::size_t close = lastByteBetween(m_text, m_known, pos, '>'); close != kNone) {
            m_known = close + 1;
            m_inside = false;
        }
        const std::string_view before = m_text.substr(0, pos);
        for (std::size_t open = m_inside ? kNone : FindByte(before, m_known, '<'); open != kNone;
             open = FindByte(before, open + 1, '<')) {
            if (open + 1 >= m_text.size() || m_text[open + 1] != '!') {
                m_inside = true;
                break;
            }
        }
        m_known = pos;
        return m_inside;
    }

private:
    std::string_view m_text;
    // The state is known up to here (the bytes before it are read)...
    std::size_t m_known = 0;
    // ...and this is it.
    bool m_inside = false;
};

// Ascending positions of the "style=" that directly follow a class attribute. They are found
// rather than renamed for the time being, so no text of the page ever has to be renamed back.
std::vector<std::size_t> classThenStylePositions(std::string_view html) {
    std::vector<std::size_t> positions;
    TQvRegEx& regex = SharedRegex();
    regex.SetPattern(kClassThenStyle);
    regex.SetSubject(std::string(html));
    while (regex.MatchNext())
        positions.push_back(static_cast<std::size_t>(regex.MatchEnd() - 1) - kStyleAttr.size());
    regex.SetSubject({});
    return positions;
}

// Answers, for ascending positions, whether a position is in an ascending list.
class PositionSet {
public:
    explicit PositionSet(const std::vector<std::size_t>& positions) : m_positions(positions) {}
    bool contains(std::size_t pos) {
        while (m_next < m_positions.size() && m_positions[m_next] < pos)
            ++m_next;
        return m_next < m_positions.size() && m_positions[m_next] == pos;
    }

private:
    const std::vector<std::size_t>& m_positions;
    std::size_t m_next = 0;
};

// The rebuild of html a step writes into, made at the step's first change so that a page the
// step leaves alone is not copied.
TextRebuild& rebuildOf(std::optional<TextRebuild>& out, std::string_view html) {
    if (!out)
        out.emplace(html, 0);
    return *out;
}

// Replaces html by its rebuild, when there is one.
void finishRewrite(std::string& html, std::optional<TextRebuild>& out) {
    if (out)
        html = out->finish();
}

// RegexReplaceAll on the shared instance, which is then let go of its copy of the text.
void regexReplaceAll(std::string& holder, std::string_view pattern, std::string_view replacement) {
    RegexReplaceAll(holder, pattern, replacement);
    SharedRegex().SetSubject({});
}

} // namespace

// StyleCatalog -------------------------------------------------------------------------------------

void StyleCatalog::clear() {
    m_entries.clear();
    m_slots.clear();
}

std::size_t StyleCatalog::slotOf(std::string_view attribute, std::uint32_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.number == 0 || (slot.hash == hash && m_entries[slot.number - 1] == attribute))
            return i;
    }
}

void StyleCatalog::grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.number == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (m_slots[i].number != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

std::size_t StyleCatalog::add(std::string_view attribute) {
    if ((m_entries.size() + 1) * 2 > m_slots.size())
        grow();
    const std::uint32_t hash = hashOf(attribute);
    Slot& slot = m_slots[slotOf(attribute, hash)];
    if (slot.number == 0) {
        m_entries.emplace_back(attribute);
        slot = Slot{hash, static_cast<std::uint32_t>(m_entries.size())};
    }
    return slot.number;
}

std::size_t StyleCatalog::find(std::string_view attribute) const {
    if (m_slots.empty())
        return 0;
    return m_slots[slotOf(attribute, hashOf(attribute))].number;
}

// TWordHTM -----------------------------------------------------------------------------------------

void TWordHTM::CleanMarkup(std::string& html) {
    FlattenTagWhitespace(html);
    CollapseSpaces(html);
    ReplaceAllInPlace(html, "style='page-break-after:avoid'", "");
    ReplaceAllInPlace(html, " class=MsoNormalTable", "", true);
    ReplaceEmptyParagraphs(html);
    StripStyleWidths(html);
    StripCellHeights(html);
    ReplaceAllInPlace(html, "MsoNormal", "ms");
}

void TWordHTM::FlattenTagWhitespace(std::string& html) {
    // Line feeds and tabs are rare in a page: the scan goes from one to the next and asks only
    // there whether it lies inside a tag. A space is neither "<", ">" nor "!", so the answers for
    // the bytes after it stay the same.
    TagTracker tags(html);
    for (std::size_t at = findLineFeedOrTab(html, 0); at != kNone; at = findLineFeedOrTab(html, at + 1)) {
        if (tags.insideAt(at))
            html[at] = ' ';
    }
}

void TWordHTM::ReplaceEmptyParagraphs(std::string& html) {
    // The pattern <p [^>]+><span [^>]+>&nbsp;</span></p> (letters in either case) read backwards
    // from its fixed end: the span's start tag ends right before that end and begins right after
    // the ">" before it; the paragraph's start tag ends at that ">" and is the first "<p " after the
    // ">" before that, or after the end of the previous match.
    constexpr std::string_view kEnd = "&nbsp;</span></p>";
    constexpr std::string_view kSpan = "<span ";
    constexpr std::string_view kParagraph = "<p ";
    // "<br>" is shorter than any match, and every look stays at or after the end of the match
    // before, which the edit has not yet written over.
    const std::string_view text(html);
    InPlaceEdit edit(html);
    std::size_t copied = 0;
    for (std::size_t end = FindLiteralFolded(text, kEnd); end != kNone; end = FindLiteralFolded(text, kEnd, end + 1)) {
        if (end == copied || text[end - 1] != '>')
            continue;
        const std::size_t spanClose = end - 1;
        const std::size_t spanOpen = lastByteBetween(text, copied, spanClose, '>') + 1;
        if (spanOpen == 0 || spanOpen + kSpan.size() >= spanClose || !StartsWithAtFolded(text, spanOpen, kSpan))
            continue;
        const std::size_t paragraphClose = spanOpen - 1;
        if (paragraphClose < copied + kParagraph.size() + 1)
            continue;
        const std::size_t tagFrom = lastByteBetween(text, copied, paragraphClose, '>') + 1;
        const std::size_t start =
            FindLiteralFolded(text.substr(0, paragraphClose - 1), kParagraph, std::max(tagFrom, copied));
        if (start == kNone)
            continue;
        copied = end + kEnd.size();
        edit.replace(start, copied, "<br>");
    }
    edit.finish();
}

void TWordHTM::CollapseSpaces(std::string& html) {
    // Each run becomes at most one blank. The byte before a run lies after the run before it (a
    // run ends at a byte that is no blank), so no look reads what the edit has written over.
    const std::string_view text(html);
    InPlaceEdit edit(html);
    for (std::size_t run = FindLiteral(text, "  "); run != kNone;) {
        std::size_t end = run + 2;
        while (end < text.size() && text[end] == ' ')
            ++end;
        const char before = run > 0 ? text[run - 1] : '\0';
        const bool afterSeparator = before == ':' || before == ';';
        edit.replace(run, end, afterSeparator && end - run >= 3 ? "" : " ");
        run = FindLiteral(text, "  ", end);
    }
    edit.finish();
}

void TWordHTM::StripStyleWidths(std::string& html) {
    constexpr std::string_view kWidthAttr = " width=";
    constexpr std::string_view kWidthDecl = "width:";
    // Rebuilt out of place: the tag tracker reads back over text already passed.
    std::optional<TextRebuild> out;
    TagTracker tags(html);
    std::size_t at = FindLiteral(html, kWidthAttr);
    while (at != kNone) {
        // A " width=" in the running text is not an attribute.
        if (!tags.insideAt(at)) {
            at = FindLiteral(html, kWidthAttr, at + kWidthAttr.size());
            continue;
        }
        const std::size_t afterAttr = at + kWidthAttr.size();
        const std::size_t tagEnd = FindByte(html, afterAttr, '>');
        if (tagEnd == kNone)
            break;
        // Every search stays inside the tag, so a tag costs its own length.
        const std::string_view upToTagEnd(html.data(), tagEnd);
        const std::size_t decl = FindLiteral(upToTagEnd, kWidthDecl, afterAttr);
        if (decl != kNone) {
            std::size_t cut = kNone;
            if (const std::size_t semicolon = FindByte(upToTagEnd, decl, ';'); semicolon != kNone)
                cut = semicolon + 1;
            else if (const std::size_t quote = FindByte(upToTagEnd, decl, '\''); quote != kNone)
                cut = quote;
            // A declaration ending neither way is left alone.
            if (cut != kNone)
                rebuildOf(out, html).replace(decl, cut);
        }
        at = FindLiteral(html, kWidthAttr, tagEnd + 1);
    }
    finishRewrite(html, out);
}

void TWordHTM::StripCellHeights(std::string& html) {
    constexpr std::string_view kCellTag = "<td ";
    constexpr std::string_view kHeightDecl = "height:";
    // Only deletions, and every look starts past the tag edited last.
    const std::string_view text(html);
    InPlaceEdit edit(html);
    std::size_t at = FindLiteral(text, kCellTag);
    while (at != kNone) {
        const std::size_t afterName = at + kCellTag.size();
        const std::size_t tagEnd = FindByte(text, afterName, '>');
        if (tagEnd == kNone)
            break;
        const std::string_view upToTagEnd = text.substr(0, tagEnd);
        const std::size_t decl = FindLiteral(upToTagEnd, kHeightDecl, afterName);
        if (decl != kNone) {
            // Without a "'" after it in the tag the declaration stays.
            if (const std::size_t quote = FindByte(upToTagEnd, decl, '\''); quote != kNone)
                edit.replace(decl, quote);
        }
        at = FindLiteral(text, kCellTag, tagEnd + 1);
    }
    edit.finish();
}

bool TWordHTM::BlockTags::overlap(std::size_t first, std::size_t last) const {
    return (first < startLast && startFirst < last) || (first < endLast && endFirst < last);
}

void TWordHTM::StylesToClasses(std::string& html) {
    m_styleCatalog.clear();
    constexpr std::string_view kBlockStart = "<style";
    constexpr std::string_view kBlockEnd = "</style>";
    const std::size_t blockStart = FindLiteral(html, kBlockStart);
    const std::size_t blockEnd = blockStart == kNone ? kNone : FindLiteral(html, kBlockEnd, blockStart);
    if (blockEnd == kNone)
        return;
    const BlockTags block{blockStart, blockStart + kBlockStart.size(), blockEnd, blockEnd + kBlockEnd.size()};

    // Collecting and replacing see the same text, so the kept attributes are found once for both.
    const std::vector<std::size_t> kept = classThenStylePositions(html);
    collectStyles(html, block, kept);
    std::string rules;
    for (std::size_t n = 1; n <= m_styleCatalog.size(); ++n) {
        const std::string& entry = m_styleCatalog.entry(n);
        rules += kCrLf;
        rules += ".s";
        rules += std::to_string(n);
        rules += '{';
        // The entry without style=" and the closing quote.
        rules.append(entry, kStyleAttr.size() + 1, entry.size() - kStyleAttr.size() - 2);
        rules += '}';
    }
    rules += kCrLf;
    rules += "td{vertical-align:top}";

    replaceStyleAttributes(html, block, kept);
    RewriteStyleBlock(html, rules);
}

void TWordHTM::collectStyles(std::string_view html, const BlockTags& block,
                             const std::vector<std::size_t>& keptPositions) {
    PositionSet kept(keptPositions);
    TagTracker tags(html);
    // The attribute name is matched in either case, as the attribute pattern style="[^"]+" would.
    std::size_t at = FindLiteralFolded(html, kStyleAttr);
    while (at != kNone) {
        std::size_t next = at + 1;
        const std::size_t open = at + kStyleAttr.size();
        if (open + 1 < html.size() && html[open] == '"' && html[open + 1] != '"' && tags.insideAt(at) &&
            !kept.contains(at)) {
            if (const std::size_t close = FindByte(html, open + 1, '"'); close != kNone) {
                if (!block.overlap(at, close + 1))
                    m_styleCatalog.add(html.substr(at, close + 1 - at));
                next = close + 1;
            }
        }
        at = FindLiteralFolded(html, kStyleAttr, next);
    }
}

void TWordHTM::ReplaceStyleAttributes(std::string& html) {
    replaceStyleAttributes(html, BlockTags{}, classThenStylePositions(html));
}

void TWordHTM::replaceStyleAttributes(std::string& html, const BlockTags& block,
                                      const std::vector<std::size_t>& keptPositions) {
    PositionSet kept(keptPositions);
    TagTracker tags(html);
    // Out of place: a class name may be longer than the attribute it replaces.
    std::optional<TextRebuild> out;
    std::size_t at = FindLiteral(html, kStyleAttr);
    while (at != kNone) {
        std::size_t next = at + kStyleAttr.size();
        const std::size_t open = next;
        if (open < html.size() && (html[open] == '"' || html[open] == '\'') && tags.insideAt(at) &&
            !kept.contains(at)) {
            // The value counts as at least one character: the closing quote is looked for after it.
            if (const std::size_t close = FindByte(html, open + 2, html[open]); close != kNone) {
                const std::size_t n = block.overlap(at, close + 1)
                                          ? 0
                                          : m_styleCatalog.find(std::string_view(html).substr(at, close + 1 - at));
                if (n != 0)
                    rebuildOf(out, html).replace(at, close + 1, "class=s" + std::to_string(n));
                next = close + 1;
            }
        }
        at = FindLiteral(html, kStyleAttr, next);
    }
    finishRewrite(html, out);
}

void TWordHTM::RewriteStyleBlock(std::string& html, std::string_view rules) {
    const std::size_t from = FindLiteral(html, "<style");
    if (from == kNone)
        return;
    // The end is looked for after the start, so a "</style>" earlier in the page cannot turn the
    // block inside out.
    const std::size_t to = FindLiteral(html, "</style>", from);
    if (to == kNone)
        return;

    std::string block = html.substr(from, to - from);
    regexReplaceAll(block, kFontDefinitions, "/* Style Definitions */");
    regexReplaceAll(block, kAtRule, "");
    regexReplaceAll(block, kFourMargins, "margin:$1 $2 $3 $4;");
    block = ReplaceAll(block, "-->", "", true);
    block = ReplaceAll(block, "<--", "", true);

    TextRebuild page(html, block.size() + rules.size() + 64);
    page.copyTo(from);
    page.put(block);
    page.put("/* =====================*/");
    page.put(kCrLf);
    page.put("/* Generated by Sheenout */");
    page.put(rules);
    page.put(kCrLf);
    page.put("-->");
    page.put(kCrLf);
    page.skipTo(to);
    html = page.finish();
}

} // namespace quillet
