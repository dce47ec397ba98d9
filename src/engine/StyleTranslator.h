#pragma once
// The style translator: turns the style definitions of styles.xml into StyleTable, one set of CSS
// declaration slots per style element, and answers look-ups by style identifier.

#include "engine/ConversionContext.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillet {

// Entry i of ctx.styleTable from the text of one style element: its styleId, its definition and
// its own slots in style mode (what it inherits from its bases BuildStyleTable adds once every
// entry is known). Raises EConvertError for a size, spacing or width that is not a measure.
void ParseStyle(ConversionContext& ctx, std::string_view text, std::size_t i);

// Index of the first of the first n entries of styles whose styleId equals styleId (case
// respected), or -1.
int FindStyle(const std::vector<styleEntry>& styles, std::string_view styleId, std::size_t n);

// Fills the empty slots of target from entry j: all nine slots when all is set, else only the font
// family and the font size. A slot target already has is never replaced.
void InheritSlots(DeclarationSlots& target, const styleEntry& entry, bool all);

// FindStyle over a whole table in constant time: the first entry of each styleId. The table must
// outlive the lookup and stay unchanged while it is used.
class StyleLookup {
public:
    explicit StyleLookup(const std::vector<styleEntry>& styles);
    // Index of the first entry whose styleId equals styleId, or -1.
    int find(std::string_view styleId) const;

private:
    std::unordered_map<std::string_view, int> m_first;
};

// The entries of the style styleId and of the styles it is based on, nearest first: the first
// entry of styleId, then its base, its base's base and so on. A chain that comes back to a style
// already in it stops there. Empty when no entry has that styleId.
std::vector<const styleEntry*> StyleChain(const ConversionContext& ctx, std::string_view styleId);

} // namespace quillet
