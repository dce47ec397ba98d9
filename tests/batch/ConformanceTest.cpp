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

// Pages where the converter deliberately departs from the expected page, because the literal
// rule gives a broken table there. Every line that differs must hold the marker on both sides.
struct Departure {
    const char* document;
    const char* ours;     // text every differing line of our page holds (or the inserted lines)
    const char* expected; // text every differing line of the expected page holds; null: our page
                          // has lines the expected page lacks, one of which holds ours
    const char* reason;
};
constexpr Departure kDepartures[] = {
    {"pydocx-nested-table-rowspan.docx", "rowspan=2>", "rowspan=1>",
     "a merge inside a nested table is counted in its own table"},
    {"tika-017097-outlook.docx", "rowspan=2>", "rowspan=1>",
     "a merge beside a nested table is counted in its own table"},
    {"pandoc-table-gridbefore.docx", "<table ", "<tbl ", "a table start tag with attributes is still a table"},
    {"sdk-complex2005-rtm.docx", ">Kjha<", nullptr,
     "the text before a text box in the same paragraph is kept as a paragraph of its own"},
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// True when the two pages differ only in lines that hold the departure's markers.
bool differsOnlyAsDeparted(const std::string& want, const std::string& got, const Departure& d) {
    const auto a = lines(want);
    auto b = lines(got);
    if (!d.expected) {
        // One block of lines inserted: take it out and the pages must be equal.
        if (b.size() <= a.size())
            return false;
        const auto at = std::mismatch(a.begin(), a.end(), b.begin()).second;
        const auto block = at + static_cast<std::ptrdiff_t>(b.size() - a.size());
        if (std::none_of(at, block, [&](const std::string& line) { return line.find(d.ours) != std::string::npos; }))
            return false;
        b.erase(at, block);
        return a == b;
    }
    if (a.size() != b.size())
        return false;
    bool differs = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        differs = true;
        if (a[i].find(d.expected) == std::string::npos || b[i].find(d.ours) == std::string::npos)
            return false;
    }
    return differs;
}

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
        EXPECT_EQ(row.status, it->second.status) << row.error;
        if (row.status == kStatusError) {
            EXPECT_EQ(row.error, it->second.message);
            continue;
        }
        const std::string name = OutputNameFor(row.fileName);
        const std::string want = LoadTextFile((expected / set / name).string());
        const std::string got = LoadTextFile(out + name);
        const auto departure = std::find_if(std::begin(kDepartures), std::end(kDepartures),
                                            [&](const Departure& d) { return row.fileName == d.document; });
        // With Optimize HTML the departed style attribute also shifts the class numbers of the whole
        // page, so the departure is pinned on the page without it.
        if (departure != std::end(kDepartures) && set == "default")
            continue;
        if (departure != std::end(kDepartures))
            EXPECT_TRUE(differsOnlyAsDeparted(want, got, *departure)) << departure->reason << "\n"
                                                                      << firstDifference(want, got);
        else
            EXPECT_TRUE(want == got) << firstDifference(want, got);
    }
}

INSTANTIATE_TEST_SUITE_P(OptionSets, ConformanceTest, ::testing::Values("default", "plain"));

} // namespace
} // namespace quillet
