#pragma once
// Edits collected over a text and applied in one sweep. Passes that insert or replace at many
// places record their edits while they scan and rebuild the text once at the end, so their cost
// stays proportional to the length of the text however many edits there are.

#include "text/Rebuild.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// The total length of the texts of insertions: any type with `at` (an offset) and `text` members.
template <typename Insertion>
std::size_t InsertedSize(const std::vector<Insertion>& insertions) {
    std::size_t grown = 0;
    for (const Insertion& insertion : insertions)
        grown += insertion.text.size();
    return grown;
}

// out := text with each insertion's text put before the byte at its offset (the text's length: at
// its end), with room for slack more bytes. Offsets must not decrease and must lie within the text;
// insertions at one offset land in their order. out must not view text.
template <typename Insertion>
void WriteWithInsertions(std::string& out, std::string_view text, const std::vector<Insertion>& insertions,
                         std::size_t slack = 0) {
    out.clear();
    out.reserve(text.size() + InsertedSize(insertions) + slack);
    std::size_t copied = 0;
    for (const Insertion& insertion : insertions) {
        out.append(text.substr(copied, insertion.at - copied));
        out.append(insertion.text);
        copied = insertion.at;
    }
    out.append(text.substr(copied));
}

} // namespace quillet
