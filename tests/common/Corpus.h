#pragma once
// The shared folder beside the checkout: the real documents of the corpus and the pages expected
// of them. Tests that use it skip when it is absent.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace quillet::test {

// The shared folder (QUILLET_SHARED overrides ../shared beside the source folder).
inline std::filesystem::path SharedDir() {
    if (const char* dir = std::getenv("QUILLET_SHARED"))
        return dir;
    return std::filesystem::path(QUILLET_SOURCE_DIR) / ".." / "shared";
}

// The corpus folder (QUILLET_CORPUS overrides the shared folder's corpus/).
inline std::filesystem::path CorpusDir() {
    if (const char* dir = std::getenv("QUILLET_CORPUS"))
        return dir;
    return SharedDir() / "corpus";
}

// The corpus's .docx documents in name order; empty when there is no corpus.
inline std::vector<std::filesystem::path> CorpusDocuments() {
    std::vector<std::filesystem::path> documents;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusDir(), ec))
        if (entry.path().extension() == ".docx")
            documents.push_back(entry.path());
    std::sort(documents.begin(), documents.end());
    return documents;
}

} // namespace quillet::test
