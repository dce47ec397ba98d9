#pragma once
// The scanning kit: the searches every pass uses to find literals, bytes and tags in a text. Every
// position here is a 0-based index into the text; a search that finds nothing gives kNone. Texts
// are bytes; case folding touches the ASCII letters A-Z only.

#include <cstddef>
#include <string_view>

namespace quillet {

// What a search gives when it finds nothing.
inline constexpr std::size_t kNone = std::string_view::npos;

// XML's white space: blank, tab, line feed, carriage return.
constexpr bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The ASCII letters A-Z as a-z; every other byte as it is.
constexpr char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Whether text holds literal at index at (false when at is past the end).
constexpr bool StartsWithAt(std::string_view text, std::size_t at, std::string_view literal) {
    return at <= text.size() && text.size() - at >= literal.size() && text.substr(at, literal.size()) == literal;
}

// StartsWithAt comparing with A-Z folded to a-z on both sides.
constexpr bool StartsWithAtFolded(std::string_view text, std::size_t at, std::string_view literal) {
    if (at > text.size() || text.size() - at < literal.size())
        return false;
    for (std::size_t k = 0; k < literal.size(); ++k)
        if (FoldAscii(text[at + k]) != FoldAscii(literal[k]))
            return false;
    return true;
}

// Whether the tag starting at lt (a "<") is named exactly name: the name is followed by ">", "/" or
// white space, so "<tc" does not take "<tcPr>".
constexpr bool IsTagNamed(std::string_view text, std::size_t lt, std::string_view name) {
    if (lt >= text.size() || text[lt] != '<' || !StartsWithAt(text, lt + 1, name))
        return false;
    const std::size_t after = lt + 1 + name.size();
    return after < text.size() && (text[after] == '>' || text[after] == '/' || IsXmlSpace(text[after]));
}

// Index of the first occurrence of literal at or after from, or kNone (from itself for an empty
// literal when from <= text.size()): the same as
// std::string_view::find, but it sifts sixteen places at a time by the literal's first and last
// bytes instead of stopping at every occurrence of its first byte (in markup, every "<").
std::size_t FindLiteral(std::string_view text, std::string_view literal, std::size_t from = 0);
// FindLiteral comparing with A-Z folded to a-z.
std::size_t FindLiteralFolded(std::string_view text, std::string_view literal, std::size_t from = 0);
// 0-based index of the first byte c at or after from, or npos (also for any from at or past the
// end, up to npos itself). Where the byte occurs every few
// dozen bytes, as "<" and ">" do in markup, this inline scan costs less than memchr's call.
std::size_t FindByte(std::string_view text, std::size_t from, char c);
// Searches for one literal in one text from starts that mostly move forward. A hit found before is
// given again while it still lies at or after the new start, and a search that found nothing is
// not repeated for a later start, so a walk whose searches overlap (many starts before one distant
// hit, or many with no hit at all) costs one sweep of the text. A start before the one searched
// from last searches afresh. search is the literal search to use (FindLiteral by default).
class ForwardFinder {
public:
    using Search = std::size_t (*)(std::string_view text, std::string_view literal, std::size_t from);

    ForwardFinder(std::string_view text, std::string_view literal, Search search = FindLiteral)
        : m_text(text), m_literal(literal), m_search(search) {}

    // 0-based index of the first occurrence at or after start, or npos.
    std::size_t from(std::size_t start) {
        if (!m_searched || start < m_from || (m_hit != std::string_view::npos && m_hit < start)) {
            m_hit = m_search(m_text, m_literal, start);
            m_from = start;
            m_searched = true;
        }
        return m_hit;
    }

private:
    std::string_view m_text;
    std::string_view m_literal;
    Search m_search;
    std::size_t m_from = 0;
    std::size_t m_hit = std::string_view::npos;
    bool m_searched = false;
};

// White space as the pattern engine's "\s" reads it: XML's white space plus vertical tab and form
// feed. Passes that stand in for a pattern holding "\s" test bytes with this.
constexpr bool IsPatternSpace(char c) {
    return IsXmlSpace(c) || c == '\v' || c == '\f';
}

// The value of attribute name in one tag's text, in double or single quotes, as a view into tag;
// the name must follow white space and be followed by "=". Empty when absent or unquoted.
std::string_view AttributeOf(std::string_view tag, std::string_view name);

} // namespace quillet
