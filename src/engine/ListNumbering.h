#pragma once
// The numbering definitions of numbering.xml read once into tables, and Word's list counters over
// them: which number each numbered paragraph shows, and how a list of it is written.

#include "engine/ConversionContext.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

    // The abstract numbering identifier of instance numId, or nothing when there is no such
    // instance.
    const std::string* abstractOf(std::string_view numId) const;
    // The definition of level of instance numId: the instance's own level override, else its
    // abstract numbering's level; nullptr when neither defines it.
    const NumberingLevel* level(std::string_view numId, int level) const;
    // The number instance numId restarts level at, on its first paragraph at that level.
    std::optional<long long> startOverride(std::string_view numId, int level) const;

private:
    struct Override {
        std::optional<long long> start;
        std::optional<NumberingLevel> level;
    };
    struct Instance {
        std::string abstractId;
        std::array<Override, kNumberingLevels> overrides;
    };
    struct Abstract {
        std::array<std::optional<NumberingLevel>, kNumberingLevels> levels;
        std::string styleLink;
        bool definesLevels = false;
    };

    const Abstract* abstractFor(const Instance& instance) const;

    std::unordered_map<std::string, Instance> m_instances;
    std::unordered_map<std::string, Abstract> m_abstracts;
    // For each abstract numbering that links a numbering style, the abstract numbering whose
    // levels it shows.
    std::unordered_map<std::string, std::string> m_linked;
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
    explicit ListCounters(const NumberingDefinitions& definitions) : m_definitions(definitions) {}

    // Counts one paragraph of instance numId at level; nothing (and no count) when numId is not an
    // instance or level lies outside 0 to 8.
    std::optional<ListNumber> count(std::string_view numId, int level);

private:
    using Counters = std::array<std::optional<long long>, kNumberingLevels>;

    const NumberingDefinitions& m_definitions;
    std::unordered_map<std::string, Counters> m_byAbstract;
    // Per instance, the levels it has counted a paragraph at (bit k for level k).
    std::unordered_map<std::string, unsigned> m_seen;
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
