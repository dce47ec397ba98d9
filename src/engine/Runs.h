#pragma once
// The run conversion the paragraph walk (ParagraphWalk.cpp) calls for each paragraph's content;
// Runs.cpp holds it with the other run steps (Paragraphs.h).

#include "engine/ConversionContext.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Buffers the run conversion reuses from paragraph to paragraph, so that converting many small
// paragraphs allocates little.
struct RunScratch {
    // One tag to insert: at is a position of the text before any insertion; order sorts the tags
    // that share a position.
    struct Insertion {
        std::size_t at;
        std::size_t order;
        std::string_view text;
    };
    std::vector<Insertion> insertions;
    std::string wrapped;
    std::string fontCss;
    std::string colorCss;
    std::string declarations;
};

// Appends inner with its runs converted (see ConvertRuns in Paragraphs.h) to out.
void ConvertRunsInto(std::string& out, const ConversionContext& ctx, std::string_view inner, std::string_view css,
                     RunScratch& scratch);

} // namespace quillet
