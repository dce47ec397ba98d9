// Numbering definitions read into tables, Word's list counters and the list start tags they give.

#include "engine/ListNumbering.h"

#include "engine/StyleTranslator.h"
#include "text/Scan.h"

#include <cstdint>

namespace quillet {

namespace {

// The start tag beginning at at (a "<"): up to and including the next ">", or to the end.
std::string_view tagAt(std::string_view text, std::size_t at) {
    // FindByte gives the offset of the ">", so the length end + 1 - at keeps the ">" in the tag; a
    // "<" with no ">" after it takes the rest of the text.
    const std::size_t end = FindByte(text, at, '>');
    return end == kNone ? text.substr(at) : text.substr(at, end + 1 - at);
}

// Calls f(startTag, body) for each element named name in text, in order. The body runs to the
// element's end tag; a self-closing element has none, and an element whose end tag is missing
// takes the rest of the text. The next element is looked for after the body, so elements of one
// name never overlap and the walk reads each byte once.
template <typename F>
void forEachElement(std::string_view text, std::string_view name, F f) {
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name) + ">";
    // The literal "<" + name also hits longer names that start with it, such as "<numPr" or
    // "<numFmt" when name is "num"; IsTagNamed filters those hits out.
    std::size_t at = FindLiteral(text, open);
    while (at != kNone) {
        // A rejected hit moves the search on by one byte, so a longer name is passed over without
        // skipping a real element just after it.
        if (!IsTagNamed(text, at, name)) {
            at = FindLiteral(text, open, at + 1);
            continue;
        }
        const std::string_view tag = tagAt(text, at);
        const std::size_t bodyStart = at + tag.size();
        std::size_t bodyEnd = bodyStart;
        std::size_t next = bodyStart;
        // A self-closing tag has an empty body, and the next search starts right after the tag.
        if (!tag.ends_with("/>")) {
            const std::size_t end = FindLiteral(text, close, bodyStart);
            bodyEnd = end == kNone ? text.size() : end;
            // A missing end tag sets next to the text's end, so the following FindLiteral finds
            // nothing and the walk stops.
            next = end == kNone ? text.size() : end + close.size();
        }
        f(tag, text.substr(bodyStart, bodyEnd - bodyStart));
        at = FindLiteral(text, open, next);
    }
}

// The start tag of the first element named name in text, or nothing.
std::optional<std::string_view> firstTag(std::string_view text, std::string_view name) {
    const std::string open = "<" + std::string(name);
    // Unlike forEachElement, this skips no bodies, so an element nested inside another of the same
    // name can be the one found.
    for (std::size_t at = FindLiteral(text, open); at != kNone; at = FindLiteral(text, open, at + 1))
        if (IsTagNamed(text, at, name))
            return tagAt(text, at);
    return std::nullopt;
}

// The val attribute of the first element named name in text; empty when there is none.
std::string_view firstVal(std::string_view text, std::string_view name) {
    const auto tag = firstTag(text, name);
    return tag ? AttributeOf(*tag, "val") : std::string_view();
}

// Turns an ilvl attribute into a level from 0 to 8, or nothing: "3" gives 3, while "9", "-1" and
// "x" give nothing.
std::optional<int> levelOf(std::string_view text) {
    const auto level = WholeNumberOf(text);
    if (!level || *level < 0 || *level >= kNumberingLevels)
        return std::nullopt;
    return static_cast<int>(*level);
}

NumberingLevel readLevel(std::string_view body) {
    NumberingLevel level;
    // start stays 1 when the element is missing or its value is not a whole number, and format
    // stays "decimal" when numFmt has no value.
    if (const auto start = WholeNumberOf(firstVal(body, "start")))
        level.start = *start;
    if (const std::string_view format = firstVal(body, "numFmt"); !format.empty())
        level.format = format;
    level.text = firstVal(body, "lvlText");
    return level;
}

// The code point a bullet's level text stands for: one UTF-8 character or one numeric character
// reference ("&#61607;", "&#xF0A7;"); -1 for anything else.
long symbolOf(std::string_view text) {
    // A size above 3 leaves room for "&#", at least one digit and ";".
    if (text.size() > 3 && text.starts_with("&#") && text.back() == ';') {
        const bool hex = text[2] == 'x' || text[2] == 'X';
        // Cuts off "&#x" and ";" (four bytes) for hex, or "&#" and ";" (three bytes) for decimal.
        const std::string_view digits = text.substr(hex ? 3 : 2, text.size() - (hex ? 4 : 3));
        // At most six digits keeps the value under 0x1000000, so the loop cannot overflow a long.
        if (digits.empty() || digits.size() > 6)
            return -1;
        long value = 0;
        for (char c : digits) {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                return -1;
            value = value * (hex ? 16 : 10) + d;
        }
        return value;
    }
    if (text.empty())
        return -1;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4; a continuation byte or any other lead gives 0.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    // The text must be exactly one character; "oo" or a cut-off sequence gives -1.
    if (length == 0 || text.size() != length)
        return -1;
    // The mask keeps the payload bits of the lead byte: 0x1F for 2 bytes, 0x0F for 3 and 0x07 for
    // 4. For "é" (C3 A9), this gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    long value = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        // Every byte after the lead must have the form 10xxxxxx.
        if ((c >> 6) != 0x2)
            return -1;
        value = (value << 6) | (c & 0x3F);
    }
    return value;
}

// The type attribute of an ordered list of format, with its leading blank; empty for the
// formats a browser's default numbering shows.
std::string_view orderedType(std::string_view format) {
    if (format == "lowerLetter")
        return " type=a";
    if (format == "upperLetter")
        return " type=A";
    if (format == "lowerRoman")
        return " type=i";
    if (format == "upperRoman")
        return " type=I";
    return {};
}

std::string_view bulletType(const NumberingLevel& level) {
    if (level.format != "bullet")
        return {};
    const long symbol = symbolOf(level.text);
    // This compares the code point to the letter o, so both the one-byte text "o" and "&#111;"
    // give circle.
    if (symbol == 'o')
        return " type=circle";
    if (symbol == 0xF0A7 || symbol == 0x25AA || symbol == 0x25A0)
        return " type=square";
    return {};
}

} // namespace

std::optional<long long> WholeNumberOf(std::string_view text) {
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        at = 1;
    // Rejects "" and "-", and more than ten digits. This keeps the value within long long before
    // the range check: "2147483648" passes here but fails below.
    if (at == text.size() || text.size() - at > 10)
        return std::nullopt;
    long long value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        value = value * 10 + (text[at] - '0');
    }
    if (negative)
        value = -value;
    // "-2147483648" is accepted, because the sign is applied before this check.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return value;
}

bool IsUnnumberedFormat(std::string_view format) {
    return format == "bullet" || format == "none";
}

// Abstract numberings are read first, then instances, then style links, and counter sets last; the
// link step looks instances up through m_instanceIndex, which must be complete by then.
NumberingDefinitions::NumberingDefinitions(const ConversionContext& ctx) {
    const std::string_view text = ctx.numberingText;
    forEachElement(text, "abstractNum", [&](std::string_view tag, std::string_view body) {
        // A repeated abstractNumId returns before its body is read, so the first definition keeps
        // all its levels.
        const auto [entry, added] = m_abstracts.try_emplace(std::string(AttributeOf(tag, "abstractNumId")));
        if (!added)
            return;
        Abstract& abstract = entry->second;
        forEachElement(body, "lvl", [&](std::string_view levelTag, std::string_view levelBody) {
            const auto level = levelOf(AttributeOf(levelTag, "ilvl"));
            // A level with an ilvl outside 0 to 8 is dropped, and a second lvl at the same level
            // is ignored.
            if (level && !abstract.levels[static_cast<std::size_t>(*level)]) {
                abstract.levels[static_cast<std::size_t>(*level)] = readLevel(levelBody);
                // definesLevels is set only when at least one level was read; only an abstract
                // without levels follows its style link.
                abstract.definesLevels = true;
            }
        });
        abstract.styleLink = firstVal(body, "numStyleLink");
    });
    forEachElement(text, "num", [&](std::string_view tag, std::string_view body) {
        // The index is the size before emplace_back, which is the position the new instance takes.
        // A repeated numId adds nothing.
        if (!m_instanceIndex.try_emplace(std::string(AttributeOf(tag, "numId")), static_cast<int>(m_instances.size()))
                 .second)
            return;
        Instance& instance = m_instances.emplace_back();
        instance.abstractId = firstVal(body, "abstractNumId");
        forEachElement(body, "lvlOverride", [&](std::string_view overrideTag, std::string_view overrideBody) {
            const auto level = levelOf(AttributeOf(overrideTag, "ilvl"));
            if (!level)
                return;
            // Overrides at one level merge: the first startOverride and the first lvl found each
            // win, even when they come from different lvlOverride elements.
            Override& override = instance.overrides[static_cast<std::size_t>(*level)];
            if (const auto start = WholeNumberOf(firstVal(overrideBody, "startOverride")); start && !override.start)
                override.start = start;
            // The inner lvl's own ilvl is not read; its definition is stored at the override's
            // level.
            forEachElement(overrideBody, "lvl", [&](std::string_view, std::string_view levelBody) {
                if (!override.level)
                    override.level = readLevel(levelBody);
            });
        });
    });
    // A link names a numbering style; the numbering that style gives leads to the levels shown.
    // Links are followed once, so a link that leads back to a link shows nothing.
    std::unordered_map<std::string_view, const Abstract*> linked;
    // Each link is resolved one step: the target must define levels itself, so the order of this
    // walk over the unordered map does not change the result.
    for (const auto& [id, abstract] : m_abstracts) {
        if (abstract.definesLevels || abstract.styleLink.empty())
            continue;
        const auto numbering = NumberingOfStyle(ctx, abstract.styleLink);
        const int target = numbering ? instance(numbering->numId) : -1;
        // A style whose numbering leads back to the same abstract numbering is skipped.
        if (target < 0 || m_instances[static_cast<std::size_t>(target)].abstractId == id)
            continue;
        const auto found = m_abstracts.find(m_instances[static_cast<std::size_t>(target)].abstractId);
        // After this point m_abstracts gets no new entries, and unordered_map elements keep their
        // addresses, so the pointer keeps naming this entry.
        if (found != m_abstracts.end() && found->second.definesLevels)
            linked.emplace(id, &found->second);
    }
    std::unordered_map<std::string_view, std::size_t> sets;
    for (Instance& instance : m_instances) {
        // sets.size() is read before the insertion, so sets are numbered in the order their
        // abstract ids are first seen. For abstract ids "3", "5" and "3", the sets are 0, 1 and 0.
        // The keys view into m_instances, which no longer grows.
        instance.counterSet = sets.try_emplace(instance.abstractId, sets.size()).first->second;
        const auto link = linked.find(instance.abstractId);
        const auto found = m_abstracts.find(instance.abstractId);
        // A linked abstract numbering wins over the instance's own abstract numbering; an unknown
        // abstract id leaves shown null.
        instance.shown = link != linked.end() ? link->second : found != m_abstracts.end() ? &found->second : nullptr;
    }
    m_counterSets = sets.size();
}

int NumberingDefinitions::instance(std::string_view numId) const {
    const auto found = m_instanceIndex.find(numId);
    return found == m_instanceIndex.end() ? -1 : found->second;
}

// instance must be an index that instance() returned; no bounds check is made here.
std::size_t NumberingDefinitions::counterSet(int instance) const {
    return m_instances[static_cast<std::size_t>(instance)].counterSet;
}

const NumberingLevel* NumberingDefinitions::level(int instance, int level) const {
    if (level < 0 || level >= kNumberingLevels)
        return nullptr;
    const Instance& found = m_instances[static_cast<std::size_t>(instance)];
    const auto k = static_cast<std::size_t>(level);
    // An override's level replaces the abstract numbering's level even when the abstract numbering
    // defines it.
    if (const auto& override = found.overrides[k].level)
        return &*override;
    return found.shown != nullptr && found.shown->levels[k] ? &*found.shown->levels[k] : nullptr;
}

std::optional<long long> NumberingDefinitions::startOverride(int instance, int level) const {
    if (level < 0 || level >= kNumberingLevels)
        return std::nullopt;
    return m_instances[static_cast<std::size_t>(instance)].overrides[static_cast<std::size_t>(level)].start;
}

std::optional<ListNumber> ListCounters::count(std::string_view numId, int level) {
    if (level < 0 || level >= kNumberingLevels)
        return std::nullopt;
    const int instance = m_definitions.instance(numId);
    if (instance < 0)
        return std::nullopt;
    const NumberingLevel* definition = m_definitions.level(instance, level);
    // A level the definitions do not know counts from 1.
    long long start = definition != nullptr ? definition->start : 1;
    // Counters are shared by counter set, so instances of one abstract numbering continue each
    // other's count.
    Counters& counters = m_counters[m_definitions.counterSet(instance)];
    const auto k = static_cast<std::size_t>(level);
    unsigned& seen = m_seen[static_cast<std::size_t>(instance)];
    // Only an instance's first paragraph at a level applies its start override. For example,
    // instance A counts 1, 2, 3, and then instance B of the same abstract numbering with
    // startOverride 1 gives 1, then 2.
    if ((seen & (1u << k)) == 0) {
        seen |= 1u << k;
        if (const auto restart = m_definitions.startOverride(instance, level)) {
            // The reset makes the branch below store the restart value instead of incrementing the
            // counter.
            counters[k].reset();
            start = *restart;
        }
    }
    if (counters[k])
        ++*counters[k];
    else
        counters[k] = start;
    // A paragraph at level k clears levels k+1 to 8. For example, a level-0 item after level-1
    // items 1 and 2 makes the next level-1 item start again at its start value.
    for (std::size_t deeper = k + 1; deeper < counters.size(); ++deeper)
        counters[deeper].reset();
    // The level pointer points into m_definitions, so the ListNumber is valid only while those
    // definitions live.
    return ListNumber{*counters[k], definition};
}

std::string ListStartTag(const ListNumber& number, std::string_view fallbackTag) {
    const NumberingLevel* level = number.level;
    // A known level decides by its format alone; fallbackTag is read only when the level is
    // unknown.
    const bool ordered = level != nullptr ? !IsUnnumberedFormat(level->format) : fallbackTag == "ol";
    if (!ordered)
        return "<ul" + std::string(level != nullptr ? bulletType(*level) : std::string_view()) + ">";
    std::string tag = "<ol";
    if (level != nullptr)
        tag += orderedType(level->format);
    // Only the number 1 omits start: a level at lowerRoman numbered 3 gives "<ol type=i start=3>",
    // and 0 gives "start=0".
    if (number.number != 1)
        tag += " start=" + std::to_string(number.number);
    return tag + ">";
}

std::optional<StyleNumbering> NumberingOfStyle(const ConversionContext& ctx, std::string_view styleId) {
    // Styles are tried in chain order, and the first one with a usable numbering element ends the
    // search.
    for (const styleEntry* entry : StyleChain(ctx, styleId)) {
        const std::string_view definition = entry->definition;
        const std::size_t open = FindLiteral(definition, "<numPr>");
        if (open == kNone)
            continue;
        const std::size_t close = FindLiteral(definition, "</numPr>", open);
        // Without "</numPr>", the rest of the definition is searched.
        const std::string_view numPr = definition.substr(open, close == kNone ? kNone : close - open);
        const auto numId = firstTag(numPr, "numId");
        // A numPr without a numId element does not stop the search; the style it is based on is
        // tried next.
        if (!numId)
            continue;
        // level stays empty when the numbering element has no ilvl value.
        return StyleNumbering{std::string(AttributeOf(*numId, "val")), std::string(firstVal(numPr, "ilvl"))};
    }
    return std::nullopt;
}

} // namespace quillet
