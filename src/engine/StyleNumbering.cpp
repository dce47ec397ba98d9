// The step that gives paragraphs numbered through their style the style's numbering element, so
// every later list step reads one spelling of a numbered paragraph.

#include "engine/ListNumbering.h"
#include "engine/ListText.h"

#include <algorithm>
#include <unordered_map>

namespace quillet::lists {

namespace {

// The numbering a paragraph style gives, as the texts written into a paragraph of that style.
struct StyleNumberingTexts {
    std::string element;    // a whole numbering element, for a paragraph without one
    std::string identifier; // the identifier element alone, for a paragraph whose element lacks one
};

} // namespace

std::optional<std::string> WithStyleNumbering(const ConversionContext& ctx, std::string_view text) {
    constexpr std::string_view kStyleOpen = "<pStyle val=\"";
    if (std::none_of(ctx.styleTable.begin(), ctx.styleTable.end(),
                     [](const styleEntry& e) { return FindLiteral(e.definition, kNumPr) != kNone; }))
        return std::nullopt;
    std::unordered_map<std::string, std::optional<StyleNumberingTexts>> byStyle;
    const auto numberingOf = [&](std::string_view styleId) -> const std::optional<StyleNumberingTexts>& {
        const auto [entry, added] = byStyle.try_emplace(std::string(styleId));
        if (!added)
            return entry->second;
        const auto numbering = NumberingOfStyle(ctx, styleId);
        const auto isDigits = [](std::string_view v) {
            return !v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos;
        };
        if (!numbering || !isDigits(numbering->numId) || numbering->numId.find_first_not_of('0') == std::string::npos)
            return entry->second;
        const auto level = WholeNumberOf(numbering->level);
        const std::string levelText = level && *level >= 0 && *level < kNumberingLevels ? std::to_string(*level) : "0";
        const std::string identifier = "<numId val=\"" + numbering->numId + "\"/>";
        entry->second =
            StyleNumberingTexts{"<numPr><ilvl val=\"" + levelText + "\"/>" + identifier + "</numPr>", identifier};
        return entry->second;
    };

    LastOccurrence propertyStarts(text, "<pPr>");
    LastOccurrence propertyEnds(text, "</pPr>");
    ForwardFinder nextPropertyEnd(text, "</pPr>");
    ForwardFinder numberings(text, kNumPr);
    ForwardFinder numberingEnds(text, kNumPrEnd);
    std::vector<Insertion> insertions;
    std::size_t handled = kNone;
    for (std::size_t at = FindLiteral(text, kStyleOpen); at != kNone; at = FindLiteral(text, kStyleOpen, at + 1)) {
        const std::size_t idStart = at + kStyleOpen.size();
        const std::size_t idEnd = FindByte(text, idStart, '"');
        if (idEnd == kNone)
            break;
        const std::size_t start = propertyStarts.atOrBefore(at);
        const std::size_t lastEnd = propertyEnds.atOrBefore(at);
        // Only a style inside properties, and only the first of them.
        if (start == kNone || start == handled || (lastEnd != kNone && lastEnd > start))
            continue;
        const std::size_t end = nextPropertyEnd.from(at);
        if (end == kNone)
            break;
        handled = start;
        const auto& numbering = numberingOf(text.substr(idStart, idEnd - idStart));
        if (!numbering)
            continue;
        const std::size_t own = numberings.from(start);
        if (own == kNone || own > end) {
            insertions.push_back({end, numbering->element});
            continue;
        }
        const std::size_t ownEnd = numberingEnds.from(own);
        if (ownEnd == kNone || ownEnd > end)
            continue;
        const std::string_view element = text.substr(own, ownEnd - own);
        bool hasIdentifier = false;
        for (std::size_t id = FindLiteral(element, "<numId"); id != kNone && !hasIdentifier;
             id = FindLiteral(element, "<numId", id + 1))
            hasIdentifier = IsTagNamed(element, id, "numId");
        if (!hasIdentifier)
            insertions.push_back({ownEnd, numbering->identifier});
    }
    if (insertions.empty())
        return std::nullopt;
    return WithInsertions(text, insertions);
}

} // namespace quillet::lists
