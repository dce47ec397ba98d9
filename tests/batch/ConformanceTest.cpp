// Converts every document of the shared corpus with both options on and both off and compares each
// page, byte for byte, with the page an independent reading of the conversion rules gives, and each
// document's status and message with the expected ones. Skipped when the corpus is not beside the
// checkout.

#include "batch/Batch.h"
#include "common/Corpus.h"
#include "common/ScratchDir.h"
#include "text/FileIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <vector>

namespace quillet {
namespace {

namespace fs = std::filesystem;

struct Expected {
    std::string status;
    std::string message;
};

// STATUS.tsv: document, options, status, message; keyed by document and options.
std::map<std::pair<std::string, std::string>, Expected> readStatus(const fs::path& file) {
    std::map<std::pair<std::string, std::string>, Expected> table;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string doc, options;
        Expected e;
        std::getline(fields, doc, '\t');
        std::getline(fields, options, '\t');
        std::getline(fields, e.status, '\t');
        std::getline(fields, e.message);
        table[{doc, options}] = e;
    }
    return table;
}

// Where two pages first differ, with a little of each around it.
std::string firstDifference(const std::string& want, const std::string& got) {
    const auto [w, g] = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    const std::size_t at = static_cast<std::size_t>(w - want.begin());
    const std::size_t from = at < 60 ? 0 : at - 60;
    std::ostringstream out;
    out << "first difference at byte " << at << " (expected " << want.size() << " bytes, got " << got.size()
        << ")\n  expected: ..." << want.substr(from, 160) << "\n  got:      ..." << got.substr(from, 160);
    (void)g;
    return out.str();
}

// Documents that a rule beyond the expected pages' reading now converts, where the expected status is
// an error: the rule, and the expected message that the rule answers. Their pages are checked by
// the sweep tests until the expected pages carry the rule.
struct ConvertsNow {
    const char* document;
    const char* rule;
    const char* expectedMessage;
};
constexpr ConvertsNow kConvertsNow[] = {
    {"docx2python-strict.docx", "measures with fractions and units are read", "'18pt' is not a valid integer value"},
};

class ConformanceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ConformanceTest, EveryPageEqualsItsExpectedPage) {
    const std::string set = GetParam();
    const fs::path shared = test::SharedDir();
    const fs::path corpus = shared / "corpus";
    const fs::path expected = shared / "expected";
    if (!fs::is_directory(corpus) || !fs::is_directory(expected / set))
        GTEST_SKIP() << "no corpus or expected pages under " << shared;

    const auto status = readStatus(expected / "STATUS.tsv");
    std::vector<BatchRow> rows;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".docx")
            continue;
        BatchRow row;
        row.fileName = entry.path().filename().string();
        row.sourcePath = entry.path().string();
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const BatchRow& a, const BatchRow& b) { return a.fileName < b.fileName; });
    ASSERT_FALSE(rows.empty());

    const test::ScratchDir scratch("quillet-conformance");
    const std::string out = scratch.folder() + "out/";
    fs::create_directories(out);
    BatchDriver driver(scratch.folder() + "work");
    PrepareEngine(driver.context(), set == "default", set == "default");
    NullStatusSink sink;
    driver.convertFiles(rows, out, sink);

    for (const BatchRow& row : rows) {
        SCOPED_TRACE(row.fileName);
        const auto it = status.find({row.fileName, set});
        ASSERT_NE(it, status.end()) << "no expected status";
        const auto convertsNow = std::find_if(std::begin(kConvertsNow), std::end(kConvertsNow),
                                              [&](const ConvertsNow& c) { return row.fileName == c.document; });
        if (convertsNow != std::end(kConvertsNow)) {
            EXPECT_EQ(it->second.message, convertsNow->expectedMessage) << convertsNow->rule;
            EXPECT_EQ(row.status, kStatusOk) << convertsNow->rule << ": " << row.error;
            continue;
        }
        EXPECT_EQ(row.status, it->second.status) << row.error;
        if (row.status == kStatusError) {
            EXPECT_EQ(row.error, it->second.message);
            continue;
        }
        const std::string name = OutputNameFor(row.fileName);
        const std::string want = LoadTextFile((expected / set / name).string());
        const std::string got = LoadTextFile(out + name);
        EXPECT_TRUE(want == got) << firstDifference(want, got);
    }
}

INSTANTIATE_TEST_SUITE_P(OptionSets, ConformanceTest, ::testing::Values("default", "plain"));

} // namespace
} // namespace quillet
