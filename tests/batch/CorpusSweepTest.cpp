// Converts every real document of the shared corpus (documents written by other tools) and checks
// what must hold for each. Skipped when the corpus is not beside the checkout.

#include "batch/Batch.h"
#include "common/ScratchDir.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

fs::path corpusDir() {
    if (const char* dir = std::getenv("QUILLET_CORPUS"))
        return dir;
    return fs::path(QUILLET_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// Documents the conformance list beside the corpus marks as failing (a size such as "18pt" that is
// not a whole number fails the conversion): empty when the list is absent.
std::set<std::string> documentsExpectedToFail(const fs::path& corpus) {
    std::set<std::string> failing;
    std::ifstream status(corpus / ".." / "expected" / "STATUS.tsv");
    for (std::string line; std::getline(status, line);) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && line.find("\tError\t") != std::string::npos)
            failing.insert(line.substr(0, tab));
    }
    return failing;
}

TEST(CorpusSweepTest, EveryDocumentConvertsWithItsPictures) {
    const fs::path corpus = corpusDir();
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;

    std::vector<fs::path> documents;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".docx")
            documents.push_back(entry.path());
    std::sort(documents.begin(), documents.end());
    ASSERT_FALSE(documents.empty());

    const test::ScratchDir scratch("quillet-corpus");
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "out");
    BatchDriver driver((dir / "work").string());
    NullStatusSink sink;
    const std::set<std::string> expectedToFail = documentsExpectedToFail(corpus);

    for (const fs::path& doc : documents) {
        SCOPED_TRACE(doc.filename().string());
        const std::string output = (dir / "out" / OutputNameFor(doc.filename().string())).string();
        if (expectedToFail.contains(doc.filename().string())) {
            EXPECT_THROW(driver.convFile(doc.string(), output, sink), EConvertError);
            continue;
        }
        try {
            driver.convFile(doc.string(), output, sink);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "conversion failed: " << e.what();
            continue;
        }
        const std::string page = LoadTextFile(output);
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(page.rfind("<html>\r\n<head>", 0), 0u);
        EXPECT_TRUE(page.ends_with("</body></html>"));
        // The pre-clean pass promises names without "w:" and no text element tags.
        for (const char* left : {"<w:", "</w:", "<t>", "</t>", "<proofErr"})
            EXPECT_EQ(page.find(left), std::string::npos) << "left in page: " << left;

        // Every picture of the package is copied beside the page.
        const fs::path media = driver.workDir() + "word/media";
        if (fs::is_directory(media)) {
            for (const auto& picture : fs::directory_iterator(media)) {
                if (!picture.is_regular_file())
                    continue;
                const fs::path copy = fs::path(MediaFolderFor(output)) / picture.path().filename();
                EXPECT_TRUE(fs::exists(copy)) << copy;
                if (fs::exists(copy)) {
                    EXPECT_EQ(fs::file_size(copy), picture.file_size()) << copy;
                }
            }
        }
    }
}

} // namespace
} // namespace quillet
