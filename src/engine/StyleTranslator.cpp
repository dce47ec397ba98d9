#include "engine/StyleTranslator.h"

#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Units.h"
#include "text/Scan.h"

#include <algorithm>
#include <tuple>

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

// Every entry takes, for each slot it leaves empty, the nearest style's declarations along its
// chain of bases, as StyleChain walks it: nearest first, stopping where the chain comes back to a
// style already in it. Each entry is resolved once. An entry whose base is resolved takes the
// base's resolved slots; the entries of a loop are resolved together, each slot by one walk
// backwards round the loop, so a long chain or a long loop costs its length and no more.
void inheritAlongChains(std::vector<styleEntry>& table) {
    enum : unsigned char { kUnseen, kOnPath, kDone };
    std::vector<unsigned char> state(table.size(), kUnseen);
    std::vector<std::size_t> path;
    const auto inheritBackwards = [&](std::size_t from, std::size_t to, int next) {
        // path[from, to) in order, each based on the one after it, the last on next.
        for (std::size_t p = to; p-- > from;) {
            if (next >= 0)
                InheritSlots(table[path[p]].slots, table[static_cast<std::size_t>(next)], true);
            state[path[p]] = kDone;
            next = static_cast<int>(path[p]);
        }
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (state[i] != kUnseen)
            continue;
        path.clear();
        int at = static_cast<int>(i);
        while (at >= 0 && state[static_cast<std::size_t>(at)] == kUnseen) {
            state[static_cast<std::size_t>(at)] = kOnPath;
            path.push_back(static_cast<std::size_t>(at));
            at = table[static_cast<std::size_t>(at)].base;
        }
        std::size_t tailEnd = path.size();
        if (at >= 0 && state[static_cast<std::size_t>(at)] == kOnPath) {
            // path[loopStart..] is a loop: each member's chain is the whole loop from it onwards.
            const std::size_t loopStart = static_cast<std::size_t>(
                std::find(path.begin(), path.end(), static_cast<std::size_t>(at)) - path.begin());
            const std::size_t length = path.size() - loopStart;
            for (std::size_t k = 0; k < std::tuple_size_v<DeclarationSlots>; ++k) {
                const std::string* nearest = nullptr;
                for (std::size_t t = 2 * length; t-- > 0;) {
                    std::string& slot = table[path[loopStart + t % length]].slots[k];
                    if (!slot.empty())
                        nearest = &slot;
                    else if (t < length && nearest != nullptr)
                        slot = *nearest;
                }
            }
            for (std::size_t p = loopStart; p < path.size(); ++p)
                state[path[p]] = kDone;
            tailEnd = loopStart;
            at = static_cast<int>(path[loopStart]);
        }
        inheritBackwards(0, tailEnd, at);
    }
}

// The document defaults' font, size and paragraph spacing into the context. A value that is not a
// measure counts as absent: the defaults only set the page's style sheet, and a document is not
// failed over them.
void readDocumentDefaults(ConversionContext& ctx) {
    const std::string defaults = TextBetween(ctx.stylesText, "<docDefaults>", "</docDefaults>");
    const std::string runDefaults = TextBetween(defaults, "<rPrDefault>", "</rPrDefault>");
    const std::string paragraphDefaults = TextBetween(defaults, "<pPrDefault>", "</pPrDefault>");
    ctx.defaultFont = AttrValue(runDefaults, "<rFonts ascii");
    const std::string size = AttrValue(runDefaults, "<sz val");
    ctx.defaultFontSize = TryReadMeasure(size, MeasureUnit::HalfPoints) ? HalfPointsToPx(size) : std::string();

    const std::string spacing = TextBetween(paragraphDefaults, "<spacing", "/>");
    const auto twips = [&](std::string_view name) {
        const std::string value = AttrValue(spacing, name);
        return TryReadMeasure(value, MeasureUnit::Twips) ? TwipsToPx(ctx, value) : std::string();
    };
    const std::string before = twips("before");
    const std::string after = twips("after");
    const std::string line = twips("line");
    ctx.defaultSpacing.clear();
    if (before.empty() && after.empty() && line.empty())
        return;
    // The margins the page gives paragraphs without defaults stay where the defaults give none.
    ctx.defaultSpacing =
        "margin-top:" + (before.empty() ? "0" : before) + "px;margin-bottom:" + (after.empty() ? "0" : after) + "px;";
    if (!line.empty())
        ctx.defaultSpacing += "line-height:" + line + "px;";
}

} // namespace

void BuildStyleTable(ConversionContext& ctx) {
    const std::vector<std::string_view> elements = styleElements(ctx.stylesText);
    ctx.styleTable.assign(elements.size(), styleEntry{});
    ctx.styleIndex.clear();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        ParseStyle(ctx, elements[i], i);
        ctx.styleIndex.emplace(ctx.styleTable[i].styleId, static_cast<int>(i));
    }
    // Bases are linked once every entry is known: a base may stand after the style based on it.
    for (styleEntry& entry : ctx.styleTable) {
        if (FindLiteral(entry.definition, "<basedOn") == kNone)
            continue;
        const auto it = ctx.styleIndex.find(AttrValue(entry.definition, "basedOn val"));
        entry.base = it == ctx.styleIndex.end() ? -1 : it->second;
    }
    inheritAlongChains(ctx.styleTable);
    readDocumentDefaults(ctx);
}

std::vector<const styleEntry*> StyleChain(const ConversionContext& ctx, std::string_view styleId) {
    std::vector<const styleEntry*> chain;
    const auto first = ctx.styleIndex.find(std::string(styleId));
    if (first == ctx.styleIndex.end())
        return chain;
    const int start = first->second;
    const auto baseOf = [&ctx](int at) { return ctx.styleTable[static_cast<std::size_t>(at)].base; };

    // The chain holds each style once: up to the end of the bases, or, when it loops, the styles
    // before the loop and the loop once round. The loop's length and where it starts are found by
    // stepping along the bases alone (the steps are a small multiple of the chain's length), so a
    // deep chain costs its depth and no table of visited styles.
    std::size_t length = 0; // every style of the chain when it ends
    std::size_t loopLength = 0;
    std::size_t power = 1;
    int marker = start;
    for (int at = baseOf(start);; at = baseOf(at)) {
        ++length;
        ++loopLength;
        if (at < 0)
            break;
        if (at == marker) {
            // at is on the loop, loopLength steps after the last marker: walk two pointers that far
            // apart from the start; they first meet where the loop begins.
            int lead = start;
            for (std::size_t k = 0; k < loopLength; ++k)
                lead = baseOf(lead);
            std::size_t beforeLoop = 0;
            for (int trail = start; trail != lead; trail = baseOf(trail), lead = baseOf(lead))
                ++beforeLoop;
            length = beforeLoop + loopLength;
            break;
        }
        if (loopLength == power) {
            marker = at;
            power *= 2;
            loopLength = 0;
        }
    }
    chain.reserve(length);
    for (int at = start; chain.size() < length; at = baseOf(at))
        chain.push_back(&ctx.styleTable[static_cast<std::size_t>(at)]);
    return chain;
}

void ParseStyle(ConversionContext& ctx, std::string_view text, std::size_t i) {
    styleEntry& entry = ctx.styleTable[i];
    entry.styleId = AttrValue(text, "styleId");
    entry.definition = text;
    entry.slots = PropertiesToCss(ctx, text, true);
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
