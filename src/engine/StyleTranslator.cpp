#include "engine/StyleTranslator.h"

#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Units.h"
#include "text/Scan.h"

#include <algorithm>

namespace quillet {

namespace {

// The style elements of a styles part, in order: from "<style " (letter case ignored) through the
// first ">" after it when a "/" stands right before that ">", else through the first "</style>"
// after it. A start tag that is never closed is no element. These are the texts the search
// "<style [^>]*?(?:/>|(?<!/)>.*?</style>)" finds one after another (without the "/>" branch a
// match would run on through the next style's definition and lose that style), but the end tag is
// looked for once: a part full of unclosed style elements is not searched to its end again for
// each of them.
std::vector<std::string_view> styleElements(std::string_view styles) {
    constexpr std::string_view kOpen = "<style ";
    constexpr std::string_view kClose = "</style>";
    std::vector<std::string_view> elements;
    ForwardFinder closes(styles, kClose, FindLiteralFolded);
    for (std::size_t start = FindLiteralFolded(styles, kOpen); start != kNone;) {
        const std::size_t gt = FindByte(styles, start + kOpen.size(), '>');
        if (gt == kNone)
            break;
        std::size_t end = kNone;
        if (styles[gt - 1] == '/') {
            end = gt + 1;
        } else if (const std::size_t close = closes.from(gt + 1); close != kNone) {
            end = close + kClose.size();
        }
        if (end == kNone) {
            start = FindLiteralFolded(styles, kOpen, start + 1);
            continue;
        }
        elements.push_back(styles.substr(start, end - start));
        start = FindLiteralFolded(styles, kOpen, end);
    }
    return elements;
}

// Entry i from its style element. findEarlier(id) gives the first of the entries before i whose
// styleId is id, or -1; only the font family and size come from that base style.
template <typename FindEarlier>
void parseStyleWith(ConversionContext& ctx, std::string_view text, std::size_t i, FindEarlier findEarlier) {
    styleEntry& entry = ctx.styleTable[i];
    entry.styleId = AttrValue(text, "styleId");
    entry.definition = text;
    entry.slots = PropertiesToCss(ctx, text, true);
    if (FindLiteral(text, "<basedOn") == kNone)
        return;
    const int base = findEarlier(AttrValue(text, "basedOn val"));
    if (base >= 0)
        InheritSlots(entry.slots, ctx.styleTable[static_cast<std::size_t>(base)], false);
}

} // namespace

void BuildStyleTable(ConversionContext& ctx) {
    const std::vector<std::string_view> elements = styleElements(ctx.stylesText);
    ctx.styleTable.assign(elements.size(), styleEntry{});

    // The first entry of each styleId among those parsed so far: the same answer as FindStyle over
    // the earlier entries, without a linear search per style.
    std::unordered_map<std::string_view, int> firstBefore;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        parseStyleWith(ctx, elements[i], i, [&](const std::string& id) {
            const auto it = firstBefore.find(id);
            return it == firstBefore.end() ? -1 : it->second;
        });
        firstBefore.emplace(ctx.styleTable[i].styleId, static_cast<int>(i));
    }
    // Bases are linked once every entry is known: a base may stand after the style based on it.
    ctx.styleIndex.clear();
    for (const auto& [id, index] : firstBefore)
        ctx.styleIndex.emplace(id, index);
    for (styleEntry& entry : ctx.styleTable) {
        if (FindLiteral(entry.definition, "<basedOn") == kNone)
            continue;
        const auto it = firstBefore.find(AttrValue(entry.definition, "basedOn val"));
        entry.base = it == firstBefore.end() ? -1 : it->second;
    }
}

std::vector<const styleEntry*> StyleChain(const ConversionContext& ctx, std::string_view styleId) {
    std::vector<const styleEntry*> chain;
    const auto first = ctx.styleIndex.find(std::string(styleId));
    for (int at = first == ctx.styleIndex.end() ? -1 : first->second; at >= 0;) {
        const styleEntry* entry = &ctx.styleTable[static_cast<std::size_t>(at)];
        if (std::find(chain.begin(), chain.end(), entry) != chain.end())
            break;
        chain.push_back(entry);
        at = entry->base;
    }
    return chain;
}

void ParseStyle(ConversionContext& ctx, std::string_view text, std::size_t i) {
    parseStyleWith(ctx, text, i, [&](const std::string& id) { return FindStyle(ctx.styleTable, id, i); });
}

int FindStyle(const std::vector<styleEntry>& styles, std::string_view styleId, std::size_t n) {
    for (std::size_t i = 0; i < n && i < styles.size(); ++i)
        if (styles[i].styleId == styleId)
            return static_cast<int>(i);
    return -1;
}

void InheritSlots(DeclarationSlots& target, const styleEntry& entry, bool all) {
    const std::size_t count = all ? target.size() : 2;
    for (std::size_t k = 0; k < count; ++k)
        if (target[k].empty() && !entry.slots[k].empty())
            target[k] = entry.slots[k];
}

StyleLookup::StyleLookup(const std::vector<styleEntry>& styles) {
    m_first.reserve(styles.size());
    for (std::size_t i = 0; i < styles.size(); ++i)
        m_first.emplace(styles[i].styleId, static_cast<int>(i));
}

int StyleLookup::find(std::string_view styleId) const {
    const auto it = m_first.find(styleId);
    return it == m_first.end() ? -1 : it->second;
}

} // namespace quillet
