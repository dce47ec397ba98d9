#include "batch/SourceListing.h"

#include "common/ScratchDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
using namespace quillet;

namespace {

TEST(SplitMaskTest, SplitsAtSemicolonThenCommaAndKeepsEntriesAsWritten) {
    struct Case {
        const char* mask;
        StringList expected;
    } cases[] = {
        {"*.docx", {".docx"}},
        {"*.docx;*.dotx", {".docx", ".dotx"}},
        {"*.docx; *.dotx", {".docx", " .dotx"}},
        {"*.docx,*.DOTX", {".docx", ".DOTX"}},
        {"*.a,*.b;*.c", {".a,.b", ".c"}}, // ";" wins over ","
        {"**", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(SplitMask(c.mask), c.expected);
    }
}

TEST(SplitMaskTest, NamesMatchByTheirLowerCasedExtension) {
    struct Case {
        const char* name;
        const char* mask;
        int expected;
    } cases[] = {
        {"REPORT.DOCX", "*.docx", 1},   {"report.docx.bak", "*.docx", 0}, {"a.docx", "*.DOCX", 0},
        {"a.docx", "*.docx;*.docx", 2}, {"a.dotx", "*.docx; *.dotx", 0},  {"noext", "*.docx", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskMatchCount(c.name, c.mask), c.expected) << c.name << " / " << c.mask;
}

TEST(CompareNamesTest, IgnoresAsciiCaseAndBreaksTiesByBytes) {
    StringList names = {"c.docx", "B.docx",  "a.docx",  "a.DOCX", "A.docx", "\xc3\xa9t\xc3\xa9.docx",
                        "Z.docx", "_x.docx", "10.docx", "9.docx"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareNamesIgnoringCase(a, b) < 0; });
    EXPECT_EQ(names, (StringList{"10.docx", "9.docx", "_x.docx", "A.docx", "a.DOCX", "a.docx", "B.docx", "c.docx",
                                 "Z.docx", "\xc3\xa9t\xc3\xa9.docx"}));
    EXPECT_GT(CompareNamesIgnoringCase("abc", "ABC"), 0);
    EXPECT_EQ(CompareNamesIgnoringCase("abc", "abc"), 0);
    EXPECT_LT(CompareNamesIgnoringCase("ab", "ABC"), 0);
}

class SourceListingTest : public ::testing::Test {
protected:
    void Write(const std::string& name, std::size_t size) {
        std::ofstream(m_folder + name, std::ios::binary) << std::string(size, 'x');
    }

    test::ScratchDir m_scratch{"quillet-listing"};
    std::string m_folder = m_scratch.folder();
    StringList m_files{"stale"};
    std::vector<std::int64_t> m_sizes{99};
};

TEST_F(SourceListingTest, ListsMatchingEntriesSortedWithTheirSizes) {
    Write("c.docx", 30);
    Write("B.docx", 2000);
    Write("a.docx", 1);
    Write("REPORT.DOCX", 7);
    Write("report.docx.bak", 5);
    Write("notes.txt", 5);
    Write("docx", 5);
    Write(".docx", 4);
    fs::create_directory(m_folder + "old.docx");

    ASSERT_TRUE(ListSourceFiles(m_folder, "*.docx", m_files, m_sizes));

    EXPECT_EQ(m_files, (StringList{".docx", "a.docx", "B.docx", "c.docx", "old.docx", "REPORT.DOCX"}));
    ASSERT_EQ(m_sizes.size(), m_files.size());
    EXPECT_EQ(m_sizes[0], 4);
    EXPECT_EQ(m_sizes[1], 1);
    EXPECT_EQ(m_sizes[2], 2000);
    EXPECT_EQ(m_sizes[3], 30);
    EXPECT_EQ(m_sizes[5], 7);
}

TEST_F(SourceListingTest, MaskEntriesMatchOnlyAsWrittenAndOncePerEntry) {
    Write("a.docx", 1);
    Write("b.dotx", 1);
    struct Case {
        const char* mask;
        StringList expected;
    } cases[] = {
        {"*.docx;*.dotx", {"a.docx", "b.dotx"}},
        {"*.docx,*.docx", {"a.docx", "a.docx"}},
        {"*.docx; *.dotx", {"a.docx"}}, // " .dotx" begins with a blank
        {"*.DOCX", {}},                 // extensions are lower-cased, mask entries are not
        {"*.*", {}},                    // "." is no extension of these names; "." and ".." are never listed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_TRUE(ListSourceFiles(m_folder, c.mask, m_files, m_sizes));
        EXPECT_EQ(m_files, c.expected);
        EXPECT_EQ(m_sizes.size(), c.expected.size());
    }
}

TEST_F(SourceListingTest, FolderThatCannotBeSearchedGivesFalseAndEmptyLists) {
    Write("a.docx", 1);
    EXPECT_FALSE(ListSourceFiles(m_folder + "missing/", "*.docx", m_files, m_sizes));
    EXPECT_TRUE(m_files.empty());
    EXPECT_TRUE(m_sizes.empty());
    EXPECT_FALSE(ListSourceFiles(m_folder + "a.docx/", "*.docx", m_files, m_sizes));

    fs::create_directory(m_folder + "empty");
    EXPECT_TRUE(ListSourceFiles(m_folder + "empty/", "*.docx", m_files, m_sizes));
    EXPECT_TRUE(m_files.empty());
}

} // namespace
