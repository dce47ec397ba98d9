// Converts every real document of the shared corpus (documents written by other tools) and checks
// what must hold for each. Skipped when the corpus is not beside the checkout.

#include "batch/Batch.h"
#include "common/Corpus.h"
#include "common/PageElements.h"
#include "common/ScratchDir.h"
#include "text/FileIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

// With both option sets.
class CorpusSweepTest : public ::testing::TestWithParam<bool> {};

TEST_P(CorpusSweepTest, EveryDocumentConvertsWithItsPictures) {
    const std::vector<fs::path> documents = test::CorpusDocuments();
    if (documents.empty())
        GTEST_SKIP() << "no corpus at " << test::CorpusDir();

    const test::ScratchDir scratch("quillet-corpus");
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "out");
    BatchDriver driver((dir / "work").string());
    PrepareEngine(driver.context(), GetParam(), GetParam());
    NullStatusSink sink;

    for (const fs::path& doc : documents) {
        SCOPED_TRACE(doc.filename().string());
        const std::string output = (dir / "out" / OutputNameFor(doc.filename().string())).string();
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
        // The pre-clean pass promises names without "w:" and no text element tags; the paragraph
        // passes leave no run or paragraph property markup.
        for (const char* left : {"<w:", "</w:", "<t>", "</t>", "<proofErr", "<r>", "</r>", "<rPr>", "<pPr>"})
            EXPECT_EQ(page.find(left), std::string::npos) << "left in page: " << left;
        // No element that the page format does not use: Word's markup that no pass turns into HTML
        // leaves its text and nothing else.
        std::string foreign;
        for (const std::string& element : test::ForeignElements(page))
            foreign += element + " ";
        EXPECT_TRUE(foreign.empty()) << "elements outside the page format: " << foreign;

        // Every image shows a picture: a file of the page's media folder or an address outside.
        constexpr std::string_view kImage = "<img src=\"";
        for (std::size_t at = page.find(kImage); at != std::string::npos; at = page.find(kImage, at + 1)) {
            const std::size_t begin = at + kImage.size();
            const std::string src = page.substr(begin, page.find('"', begin) - begin);
            const bool external = src.find("://") != std::string::npos;
            EXPECT_TRUE(external || (!src.empty() && fs::is_regular_file(fs::path(output).parent_path() / src)))
                << "image without its picture: '" << src << "'";
        }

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

INSTANTIATE_TEST_SUITE_P(OptionSets, CorpusSweepTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Default" : "Plain"; });

} // namespace
} // namespace quillet
