#pragma once
// Edits collected over a text and applied in one sweep. Passes that insert or replace at many
// places record their edits while they scan and rebuild the text once at the end, so their cost
// stays proportional to the length of the text however many edits there are.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct TextEdit {
    // 0-based offset of the first byte replaced, or of the byte the text is inserted before (the
    // text's length for an insertion at its end).
    std::size_t at = 0;
    // Number of bytes replaced; 0 for an insertion.
    std::size_t length = 0;
    std::string text;
};

// The text with every edit applied. Edits are applied in order of their offsets; edits at the same
// offset keep the order in which they were recorded, so an insertion recorded later lands after
// one recorded earlier at the same place. Replaced stretches must not overlap one another; an edit
// reaching past the end of the text is clipped to it.
inline std::string ApplyEdits(std::string_view text, std::vector<TextEdit> edits) {
    if (edits.empty())
        return std::string(text);
    const auto byOffset = [](const TextEdit& a, const TextEdit& b) { return a.at < b.at; };
    if (!std::is_sorted(edits.begin(), edits.end(), byOffset))
        std::stable_sort(edits.begin(), edits.end(), byOffset);
    std::size_t grown = 0;
    for (const TextEdit& edit : edits)
        grown += edit.text.size();
    std::string out;
    out.reserve(text.size() + grown);
    std::size_t copied = 0;
    for (const TextEdit& edit : edits) {
        const std::size_t at = std::min(std::max(edit.at, copied), text.size());
        out.append(text.substr(copied, at - copied));
        out.append(edit.text);
        copied = std::min(text.size(), at + edit.length);
    }
    out.append(text.substr(copied));
    return out;
}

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
