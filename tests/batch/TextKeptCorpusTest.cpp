// No text is lost: every character of the text elements of each real document's main part appears
// in its page. Skipped when the corpus is not beside the checkout.

#include "batch/Batch.h"
#include "common/Corpus.h"
#include "common/PageText.h"
#include "common/ScratchDir.h"
#include "text/FileIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

// The name of the element whose tag starts at lt ("<" or "</" followed by the name), up to white
// space, "/" or ">".
std::string_view tagName(std::string_view xml, std::size_t lt) {
    std::size_t from = lt + 1;
    if (from < xml.size() && xml[from] == '/')
        ++from;
    std::size_t to = from;
    while (to < xml.size() && xml[to] != '>' && xml[to] != '/' && xml[to] != ' ' && xml[to] != '\t' &&
           xml[to] != '\n' && xml[to] != '\r')
        ++to;
    return xml.substr(from, to - from);
}

// The decoded text of the text elements ("<w:t>" and "<w:t ...>", up to "</w:t>") of a main part,
// as a reader of the document with its tracked changes accepted sees it: Word writes a drawing's
// text twice, in the drawing and in its older fallback copy (inside "<mc:Fallback>"), and it stands
// once in the document; text moved away ("<w:moveFrom>") stands at its destination, and deleted
// text ("<w:del>") is gone.
std::string documentText(std::string_view xml) {
    std::string text;
    int skipped = 0; // depth of the elements whose text does not count
    for (std::size_t lt = xml.find('<'); lt != std::string_view::npos;) {
        const std::size_t gt = xml.find('>', lt);
        if (gt == std::string_view::npos)
            break;
        const std::string_view name = tagName(xml, lt);
        const bool closing = xml[lt + 1] == '/';
        const bool empty = xml[gt - 1] == '/';
        if (name == "mc:Fallback" || name == "w:moveFrom" || name == "w:del") {
            if (closing)
                --skipped;
            else if (!empty)
                ++skipped;
        } else if (name == "w:t" && !closing && !empty) {
            const std::size_t end = xml.find("</w:t>", gt);
            if (end == std::string_view::npos)
                break;
            if (skipped == 0)
                text += test::DecodeEntities(xml.substr(gt + 1, end - gt - 1));
            lt = xml.find('<', end + 1);
            continue;
        }
        lt = xml.find('<', gt);
    }
    return text;
}

// Documents whose page lacks text on purpose: exactly the characters of `lost` are missing.
class TextKeptCorpusTest : public ::testing::TestWithParam<bool> {};

TEST_P(TextKeptCorpusTest, EveryCharacterOfTheDocumentIsInItsPage) {
    const std::vector<fs::path> documents = test::CorpusDocuments();
    if (documents.empty())
        GTEST_SKIP() << "no corpus at " << test::CorpusDir();

    const test::ScratchDir scratch("quillet-text-kept");
    fs::create_directories(scratch.path() / "out");
    BatchDriver driver(scratch.file("work"));
    PrepareEngine(driver.context(), GetParam(), GetParam());
    NullStatusSink sink;
    for (const fs::path& doc : documents) {
        const std::string name = doc.filename().string();
        SCOPED_TRACE(name);
        const std::string page = scratch.file("out/" + OutputNameFor(name));
        try {
            driver.convFile(doc.string(), page, sink);
        } catch (const std::exception&) {
            // Documents that cannot be converted are the sweep's business.
            continue;
        }
        const std::string want = documentText(driver.context().documentXml);
        const std::string got = test::TextOfPage(LoadTextFile(page));
        const std::string missing = test::MissingCharacters(want, got);
        EXPECT_TRUE(missing.empty()) << missing;
    }
}

INSTANTIATE_TEST_SUITE_P(OptionSets, TextKeptCorpusTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Default" : "Plain"; });

} // namespace
} // namespace quillet
