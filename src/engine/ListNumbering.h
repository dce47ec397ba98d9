#pragma once
// The numbering definitions of numbering.xml read once into tables, and Word's list counters over
// them: which number each numbered paragraph shows, and how a list of it is written.

#include "engine/ConversionContext.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillet {

// Levels 0 to 8: the levels a numbering defines. Any other level has no counter.
inline constexpr int kNumberingLevels = 9;

// One level of a numbering: its first number, its number format and its level text (the bullet
// symbol of a bullet level), each as written, unescaped.
struct NumberingLevel {
    long long start = 1;
    std::string format = "decimal";
    std::string text;
};

// The numbering instances ("<num numId=...>") and abstract numberings ("<abstractNum ...>") of
// ctx.numberingText, looked up by exact identifier; where one identifier is defined twice the
// first definition counts. An abstract numbering that defines no level but links a numbering
// style ("<numStyleLink val=...>") takes the levels of the abstract numbering behind that style's
// numbering. Reads ctx.numberingText and, for such links, the style chain; keeps no reference to
// ctx.
class NumberingDefinitions {
public:
    explicit NumberingDefinitions(const ConversionContext& ctx);

    // The index of instance numId (0 to instanceCount() - 1), or -1 when there is no such instance.
    int instance(std::string_view numId) const;
    std::size_t instanceCount() const { return m_instances.size(); }
    // The counters of an instance: the index (0 to counterSets() - 1) of the abstract numbering
    // identifier it points to, shared by every instance that names the same one.
    std::size_t counterSet(int instance) const;
    std::size_t counterSets() const { return m_counterSets; }
    // The definition of level of an instance: its own level override, else its abstract
    // numbering's level; nullptr when neither defines it.
    const NumberingLevel* level(int instance, int level) const;
    // The number an instance restarts level at, on its first paragraph at that level.
    std::optional<long long> startOverride(int instance, int level) const;

private:
    struct Override {
        std::optional<long long> start;
        std::optional<NumberingLevel> level;
    };
    struct Abstract {
        std::array<std::optional<NumberingLevel>, kNumberingLevels> levels;
        std::string styleLink;
        bool definesLevels = false;
    };
    struct Instance {
        std::string abstractId;
        std::array<Override, kNumberingLevels> overrides;
        std::size_t counterSet = 0;
        const Abstract* shown = nullptr; // the abstract numbering whose levels it shows
    };

    // Looks identifiers up without making a string of them.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    template <typename T>
    using ById = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

    std::vector<Instance> m_instances;
    ById<int> m_instanceIndex;
    ById<Abstract> m_abstracts;
    std::size_t m_counterSets = 0;
};

// What one numbered paragraph shows: its number, and the definition of its level (nullptr when
// the numbering does not define it).
struct ListNumber {
    long long number = 1;
    const NumberingLevel* level = nullptr;
};

// Word's counters, fed the numbered paragraphs of a document in order. Counters belong to the
// abstract numbering an instance points to, so instances of one abstract numbering count on
// together; a level starts at its start value, an instance's start override restarts the level at
// the instance's first paragraph there, and each paragraph resets every deeper level.
class ListCounters {
public:
    // definitions must outlive the counters.
    explicit ListCounters(const NumberingDefinitions& definitions)
        : m_definitions(definitions), m_counters(definitions.counterSets()), m_seen(definitions.instanceCount()) {}

    // Counts one paragraph of instance numId at level; nothing (and no count) when numId is not an
    // instance or level lies outside 0 to 8.
    std::optional<ListNumber> count(std::string_view numId, int level);

private:
    using Counters = std::array<std::optional<long long>, kNumberingLevels>;

    const NumberingDefinitions& m_definitions;
    std::vector<Counters> m_counters;
    // Per instance, the levels it has counted a paragraph at (bit k for level k).
    std::vector<unsigned> m_seen;
};

// The start tag of a list whose first paragraph shows number: "<ul>" with type=circle for the
// bullet "o" and type=square for a square bullet (U+F0A7 of the symbol fonts, U+25AA, U+25A0),
// "<ol>" for every other format with a type for letters and roman numerals and start=N when the
// number is not 1; "ol" or "ul" as fallbackTag says when the level is not defined.
std::string ListStartTag(const ListNumber& number, std::string_view fallbackTag);

// Whether format is one whose items show no number (an unordered list).
bool IsUnnumberedFormat(std::string_view format);

// The numbering element a paragraph style gives its paragraphs: the identifier and the level
// value (empty when it has none) of the first numbering element holding an identifier, in the
// style or the nearest style it is based on that has one. Nothing when no style of the chain has
// one, or styleId names no style.
struct StyleNumbering {
    std::string numId;
    std::string level;
};
std::optional<StyleNumbering> NumberingOfStyle(const ConversionContext& ctx, std::string_view styleId);

// A whole decimal number with an optional "-", within the 32-bit range; nothing for any other text.
std::optional<long long> WholeNumberOf(std::string_view text);

} // namespace quillet
