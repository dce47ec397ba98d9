#pragma once
// The chosen source folder and its listed documents: filled by the source picker, listed and
// converted by the main window.

#include "text/StrUtils.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

struct SourceSelection {
    // The folder, ending in "/"; empty until a folder has been chosen.
    std::string dir;
    // Names (without folder) of its documents, sorted without regard to case.
    StringList files;
    // Size in bytes of each file, same order.
    std::vector<std::int64_t> sizes;
};

} // namespace quillet
