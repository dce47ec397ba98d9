#pragma once
// What the list steps share: the numbering element's tags, a backward finder for offsets asked in
// order, insertions written in one rebuild, and the step that writes a paragraph style's numbering
// into the paragraphs of that style (StyleNumbering.cpp).

#include "engine/ConversionContext.h"
#include "text/Rebuild.h"
#include "text/Scan.h"
#include "text/StrUtils.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::lists {

constexpr std::string_view kNumPr = "<numPr>";
constexpr std::string_view kNumPrEnd = "</numPr>";

// The last occurrence of a literal starting at or before an offset, for offsets asked in an order
// that never decreases: each question looks back only as far as the offset asked before, and
// keeps the answer it gave then when nothing nearer is found.
class LastOccurrence {
public:
    LastOccurrence(std::string_view text, std::string_view literal) : m_text(text), m_literal(literal) {}

    // kNone when the literal does not start at or before offset.
    std::size_t atOrBefore(std::size_t offset) {
        if (m_searched <= offset && m_searched < m_text.size()) {
            const std::size_t end = std::min(m_text.size(), offset + m_literal.size());
            const Pos hit = LastPos(m_text.substr(m_searched, end - m_searched), m_literal, 0);
            if (hit != 0)
                m_last = m_searched + static_cast<std::size_t>(hit - 1);
            m_searched = offset + 1;
        }
        return m_last;
    }

private:
    std::string_view m_text;
    std::string_view m_literal;
    std::size_t m_searched = 0; // every start before this has been looked at
    std::size_t m_last = kNone;
};

// A text to put before the byte at offset at (at == size: after the last byte). The text must
// outlive the insertion.
struct Insertion {
    std::size_t at;
    std::string_view text;
};

// text with each insertion's text put before the byte at its offset, written in one TextRebuild.
// Offsets must not decrease; insertions at one offset land in their order.
inline std::string WithInsertions(std::string_view text, const std::vector<Insertion>& insertions) {
    std::size_t grown = 0;
    for (const Insertion& insertion : insertions)
        grown += insertion.text.size();
    TextRebuild out(text, grown);
    for (const Insertion& insertion : insertions) {
        out.copyTo(insertion.at);
        out.put(insertion.text);
    }
    return out.finish();
}

// text with the numbering of each paragraph's style written into the paragraph's properties, as
// if the paragraph held it: a paragraph whose properties ("<pPr>" to "</pPr>") name a style
// ("<pStyle val=...>", the first one counts) that gives numbering with an identifier other than
// 0 gets the style's numbering element at the end of its properties, at the style's level (0 when
// the style gives none or one that is not a whole number from 0 to 8); one whose numbering element
// has no identifier element gets the style's identifier at the end of that element. Nothing when
// no paragraph changes.
std::optional<std::string> WithStyleNumbering(const ConversionContext& ctx, std::string_view text);

} // namespace quillet::lists
