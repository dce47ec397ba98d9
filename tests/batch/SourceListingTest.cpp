/*
 * Checks how a batch finds its sources. A mask is split into extension entries, names are matched
 * against those entries by their lower-cased extension, and names are ordered ignoring ASCII case.
 * The tests also cover listing a folder's matching entries with their sizes and classifying a
 * single path by kind, with a reason for anything that is not a plain document. The fixture
 * pre-fills both output lists with a stale entry, so each listing call is seen to replace their
 * contents rather than append to them.
 */
#include "batch/SourceListing.h"

#include "common/ScratchDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillet;

namespace {

// The expected entries drop every "*" and keep the rest as written, blanks and case included. A
// comma splits only when no semicolon is present, as "*.a,*.b;*.c" giving ".a,.b" shows.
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

// An entry must equal the lower-cased extension exactly. ".DOCX" never matches and " .dotx" with
// its blank never matches, "report.docx.bak" has ".bak", and a repeated entry counts twice.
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
    // "_x.docx" ahead of "A.docx" shows that letters compare as lower case ('_' 0x5F is below 'a'
    // 0x61). "10" before "9" shows the comparison is bytewise, not numeric. The UTF-8 bytes 0xC3
    // sort above all ASCII and come last.
    StringList names = {"c.docx", "B.docx",  "a.docx",  "a.DOCX", "A.docx", "\xc3\xa9t\xc3\xa9.docx",
                        "Z.docx", "_x.docx", "10.docx", "9.docx"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareNamesIgnoringCase(a, b) < 0; });
    EXPECT_EQ(names, (StringList{"10.docx", "9.docx", "_x.docx", "A.docx", "a.DOCX", "a.docx", "B.docx", "c.docx",
                                 "Z.docx", "\xc3\xa9t\xc3\xa9.docx"}));
    // Equal but for case, the bytes break the tie, and 'a' is above 'A'. "ab" is below "ABC"
    // because a shorter prefix sorts first before any tie-break.
    EXPECT_GT(CompareNamesIgnoringCase("abc", "ABC"), 0);
    EXPECT_EQ(CompareNamesIgnoringCase("abc", "abc"), 0);
    EXPECT_LT(CompareNamesIgnoringCase("ab", "ABC"), 0);
}

class SourceListingTest : public ::testing::Test {
protected:
    void Write(const std::string& name, std::size_t size) {
        // Writes size bytes so the listed size can be checked exactly.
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
    // A folder named like a source is listed. Its size, at index 4, is left unchecked.
    fs::create_directory(m_folder + "old.docx");

    ASSERT_TRUE(ListSourceFiles(m_folder, "*.docx", m_files, m_sizes));

    // ".docx" matches as a name whose whole text is its extension and sorts first, since '.' is
    // below the letters. "docx" has no dot and is not listed.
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
    // The same fixture lists are reused for each case, so each call must clear what the previous
    // case left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_TRUE(ListSourceFiles(m_folder, c.mask, m_files, m_sizes));
        EXPECT_EQ(m_files, c.expected);
        EXPECT_EQ(m_sizes.size(), c.expected.size());
    }
}

TEST_F(SourceListingTest, FolderThatCannotBeSearchedGivesFalseAndEmptyLists) {
    Write("a.docx", 1);
    // A missing folder and a file given as a folder both return false and empty the lists; an
    // empty folder returns true.
    EXPECT_FALSE(ListSourceFiles(m_folder + "missing/", "*.docx", m_files, m_sizes));
    EXPECT_TRUE(m_files.empty());
    EXPECT_TRUE(m_sizes.empty());
    EXPECT_FALSE(ListSourceFiles(m_folder + "a.docx/", "*.docx", m_files, m_sizes));

    fs::create_directory(m_folder + "empty");
    EXPECT_TRUE(ListSourceFiles(m_folder + "empty/", "*.docx", m_files, m_sizes));
    EXPECT_TRUE(m_files.empty());
}

TEST_F(SourceListingTest, SourcesAreJudgedWithoutBeingOpened) {
    Write("doc.docx", 3);
    fs::create_directory(m_folder + "sub.docx");
    ASSERT_EQ(::mkfifo((m_folder + "pipe.docx").c_str(), 0600), 0);
    fs::create_symlink(m_folder + "gone", m_folder + "dangling.docx");
    fs::create_symlink(m_folder + "doc.docx", m_folder + "link.docx");
    // A bound Unix socket leaves a socket file at sock.docx. The path must fit sun_path with room
    // for its terminating zero, hence the strict less-than.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = m_folder + "sock.docx";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        SourceKind kind;
        const char* reason;
    } cases[] = {
        {"doc.docx", SourceKind::Document, ""},
        {"link.docx", SourceKind::Document, ""},
        {"sub.docx", SourceKind::Folder, ""},
        {"pipe.docx", SourceKind::NotAFile, "a named pipe (FIFO)"},
        {"sock.docx", SourceKind::NotAFile, "a socket"},
        {"dangling.docx", SourceKind::NotAFile, "a symbolic link to nothing"},
        {"missing.docx", SourceKind::Missing, ""},
        {"doc.docx/below.docx", SourceKind::Unreachable, "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SourceInfo info = ExamineSource(m_folder + c.name);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.reason, c.reason);
    }
    // The link reports the inode of the file it reaches, so links are followed when the inode is
    // taken.
    EXPECT_EQ(ExamineSource(m_folder + "link.docx").inode, ExamineSource(m_folder + "doc.docx").inode);
    ::close(sock);
}

} // namespace
