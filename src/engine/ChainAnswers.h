#pragma once
// Properties that a paragraph or table takes from its own properties or else from the nearest style
// of its style chain that sets them: its outline level and its direction. The CSS of a style travels
// through its slots (StyleTranslator.h); these do not become CSS.

#include "engine/ConversionContext.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillet {

// For each entry of a style table, the answer of the nearest style in its chain (the entry itself,
// then its base, its base's base and so on) whose definition gives one, or none. own(definition)
// reads one definition. Each entry's answer is worked out once, however long the chains and however
// often it is asked, so a lookup per paragraph costs a constant amount after the first. A chain that
// comes back to a style already in it ends there, as StyleChain does. The table must outlive this
// object and stay unchanged while it is used.
template <typename T>
class ChainAnswers {
public:
    using Own = std::optional<T> (*)(std::string_view definition);

    ChainAnswers(const std::vector<styleEntry>& styles, Own own)
        : m_styles(styles), m_own(own), m_state(styles.size(), kUnknown), m_answer(styles.size()) {}

    // The answer for entry (an index into the table); none for -1 or an index outside it.
    std::optional<T> of(int entry) {
        if (entry < 0 || static_cast<std::size_t>(entry) >= m_styles.size())
            return std::nullopt;
        // Walk the bases until an entry whose answer is known or its own, then give that answer to
        // every entry on the way. An entry met again while its own walk is under way closes a
        // loop: none of the loop's entries answered, so none of them has an answer.
        m_path.clear();
        std::optional<T> answer;
        for (int at = entry; at >= 0 && static_cast<std::size_t>(at) < m_styles.size();) {
            const auto i = static_cast<std::size_t>(at);
            if (m_state[i] == kKnown) {
                answer = m_answer[i];
                break;
            }
            if (m_state[i] == kOnPath)
                break;
            m_state[i] = kOnPath;
            m_path.push_back(i);
            answer = m_own(m_styles[i].definition);
            if (answer)
                break;
            at = m_styles[i].base;
        }
        for (const std::size_t i : m_path) {
            m_state[i] = kKnown;
            m_answer[i] = answer;
        }
        return answer;
    }

private:
    static constexpr std::uint8_t kUnknown = 0;
    static constexpr std::uint8_t kOnPath = 1;
    static constexpr std::uint8_t kKnown = 2;

    const std::vector<styleEntry>& m_styles;
    Own m_own;
    std::vector<std::uint8_t> m_state;
    std::vector<std::optional<T>> m_answer;
    std::vector<std::size_t> m_path;
};

// The heading level (1 to 6) that the first outline level element of text gives: its value 0 to 5
// plus one. 0 when that element's value is anything else (6 to 9 are levels HTML has no heading for;
// a value that is not a whole number is body text too, never an error). None without the element.
std::optional<int> OutlineHeadingIn(std::string_view text);

// Whether the first "<name/>" or "<name ...>" element of text switches its property on: only the
// bare element does (an element with a value is off, as after NormalizeMarkupPass only "0",
// "false" and "off" remain as values). None when text has no such element; "<name" followed by
// more letters (a longer element name) does not count.
std::optional<bool> OnOffIn(std::string_view text, std::string_view name);

// OnOffIn for "bidi" and "bidiVisual", in the form ChainAnswers takes.
std::optional<bool> ParagraphRightToLeftIn(std::string_view text);
std::optional<bool> TableRightToLeftIn(std::string_view text);

// Index of the style that applies where a paragraph (type "paragraph") or a table ("table") names
// none: the first style element of that type marked default="1" ("true" and "on" as well), or -1.
int DefaultStyleOf(const ConversionContext& ctx, std::string_view type);

} // namespace quillet
