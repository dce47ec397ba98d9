/*
 * These tests cover the folder helpers used while handling a package: listing a folder's entries,
 * clearing or copying the plain files of one folder, copying a single file byte for byte, and
 * emptying a working folder. Each test builds files under its own scratch folder with the
 * fixture's Write helper, calls one helper, then checks the disk with Read, Exists and
 * ListFolderEntries. Links pointing outside the folder under test check that link targets survive.
 * Error cases expect an EInOutError that names the failing path and carries a nonzero code, or an
 * EWorkFolderError raised before anything is removed.
 */
#include "package/PackageFolders.h"

#include "common/ScratchDir.h"
#include "text/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillet;

namespace {

// Each test gets a fresh folder; m_root ends in "/" like every folder text of the interface.
class PackageFoldersTest : public ::testing::Test {
protected:
    // Parent folders are created first, so a test can place a file at any depth in one call. The
    // stream is a temporary, so the file is closed before the statement ends.
    static void Write(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // Reads raw bytes, embedded zeros included; a missing file gives an empty string because
        // the stream fails.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static bool Exists(const std::string& path) {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as existing, and a
        // removed link counts as gone even while its target remains. The error_code overload keeps
        // a missing path from throwing.
        return fs::exists(fs::symlink_status(path, ec));
    }
    // Listing order is not fixed, so lists are sorted before they are compared.
    static StringList Sorted(StringList list) {
        std::sort(list.begin(), list.end());
        return list;
    }

    test::ScratchDir m_scratch{"quillet-folders"};
    // This depends on m_scratch being declared above, so that it is built first.
    std::string m_root = m_scratch.folder();
};

TEST_F(PackageFoldersTest, ListFolderEntriesGivesEveryKindOfEntryWithDots) {
    Write(m_root + "media/image1.png", "png");
    Write(m_root + "media/.hidden", "h");
    fs::create_directory(m_root + "media/sub");
    // The link's target does not exist, so this shows that listing still reports such entries.
    fs::create_symlink("/nonexistent", m_root + "media/dangling");

    // Sorted by byte value, "." and ".." come before ".hidden", which comes before the letters.
    EXPECT_EQ(Sorted(ListFolderEntries(m_root + "media/")),
              (StringList{".", "..", ".hidden", "dangling", "image1.png", "sub"}));
    // A missing path and a path to a file both give an empty list rather than an error.
    EXPECT_TRUE(ListFolderEntries(m_root + "missing/").empty());
    EXPECT_TRUE(ListFolderEntries(m_root + "media/image1.png").empty());
}

TEST_F(PackageFoldersTest, ClearFolderFilesDeletesFilesAndRemovesTheFolder) {
    const std::string media = m_root + "word/media/";
    Write(media + "image1.png", "a");
    Write(media + "image2.jpeg", "b");

    ClearFolderFiles(media);

    // A package without pictures then leaves no picture folder behind.
    EXPECT_FALSE(Exists(media));
    // Only the emptied folder itself is removed; its parent "word" stays.
    EXPECT_TRUE(Exists(m_root + "word"));
}

TEST_F(PackageFoldersTest, ClearFolderFilesLeavesSubfoldersAndTheFolderHoldingThem) {
    const std::string media = m_root + "media/";
    Write(media + "image1.png", "a");
    Write(media + "sub/keep.png", "k");

    ClearFolderFiles(media);

    EXPECT_FALSE(Exists(media + "image1.png"));
    // The subfolder is kept, so the folder is not empty and is kept too.
    EXPECT_EQ(Read(media + "sub/keep.png"), "k");
}

TEST_F(PackageFoldersTest, ClearFolderFilesRemovesLinksWithoutTouchingTheirTargets) {
    const std::string media = m_root + "media/";
    Write(m_root + "outside/file.txt", "outside");
    Write(m_root + "outside/dir/inner.txt", "inner");
    fs::create_directories(media);
    fs::create_symlink(m_root + "outside/file.txt", media + "fileLink");
    fs::create_symlink(m_root + "outside/dir", media + "dirLink");

    ClearFolderFiles(media);

    // Both links are deleted as entries, even the one naming a folder, so the folder empties and
    // is removed while the targets remain.
    EXPECT_FALSE(Exists(media));
    EXPECT_EQ(Read(m_root + "outside/file.txt"), "outside");
    EXPECT_EQ(Read(m_root + "outside/dir/inner.txt"), "inner");
}

TEST_F(PackageFoldersTest, ClearFolderFilesIgnoresWhatItCannotDelete) {
    // An empty path and a missing folder must both pass without an exception.
    EXPECT_NO_THROW(ClearFolderFiles(""));
    EXPECT_NO_THROW(ClearFolderFiles(m_root + "missing/"));
    // Root ignores permission bits, so the locked file would be deleted and the check below would
    // fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const std::string media = m_root + "media/";
    Write(media + "locked.png", "l");
    // Without write permission on the folder, deleting its entries fails; the helper must swallow
    // that failure.
    fs::permissions(media, fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_NO_THROW(ClearFolderFiles(media));

    EXPECT_EQ(Read(media + "locked.png"), "l");
}

TEST_F(PackageFoldersTest, CopyFolderFilesWithNothingToCopyCreatesNoTarget) {
    const std::string target = m_root + "page.media/";
    fs::create_directories(m_root + "empty");
    Write(m_root + "onlySub/sub/x.png", "x");
    fs::create_directories(m_root + "onlyLink");
    Write(m_root + "real.png", "r");
    fs::create_symlink(m_root + "real.png", m_root + "onlyLink/link.png");

    // None of these sources holds a plain file at its top level, so no copy happens and no empty
    // target folder may be left behind. The link case shows that links are not copied.
    for (const char* source : {"missing/", "empty/", "onlySub/", "onlyLink/"}) {
        SCOPED_TRACE(source);
        EXPECT_FALSE(CopyFolderFiles(m_root + source, target));
        EXPECT_FALSE(Exists(target));
    }
}

TEST_F(PackageFoldersTest, CopyFolderFilesCopiesPlainFilesAndReplacesEarlierCopies) {
    const std::string media = m_root + "work/media/";
    const std::string target = m_root + "out/page.media/";
    // The explicit length 11 keeps the embedded zero bytes, which the C-string constructor would
    // cut off.
    const std::string binary("\x89PNG\r\n\x1a\n\0\0\xff", 11);
    Write(media + "image1.png", binary);
    Write(media + "image2.emf", "emf");
    Write(media + "sub/skipped.png", "s");
    fs::create_directories(m_root + "out");
    // The older copy is longer than the new bytes, so a copy that did not truncate would leave a
    // stale tail.
    Write(target + "image2.emf", "an older and longer picture");

    EXPECT_TRUE(CopyFolderFiles(media, target));

    EXPECT_EQ(Read(target + "image1.png"), binary);
    EXPECT_EQ(Read(target + "image2.emf"), "emf");
    EXPECT_FALSE(Exists(target + "sub"));
    // Only the two top-level plain files reach the target.
    EXPECT_EQ(Sorted(ListFolderEntries(target)), (StringList{".", "..", "image1.png", "image2.emf"}));
}

TEST_F(PackageFoldersTest, CopyFolderFilesRaisesWhenTheTargetCannotBeCreated) {
    Write(m_root + "media/image1.png", "a");
    // Two parent levels are missing, so creating the target fails with ENOENT; the target is not
    // created recursively.
    const std::string target = m_root + "no/parent/page.media/";
    try {
        CopyFolderFiles(m_root + "media/", target);
        FAIL() << "no error raised";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
        EXPECT_EQ(e.code(), ENOENT);
    }
}

TEST_F(PackageFoldersTest, CopyFileBytesCopiesEveryByteAndTruncatesTheTarget) {
    std::string big;
    // Because 7 is odd, the pattern runs through all 256 byte values; for example, i = 37 gives
    // 259 & 0xff = 3.
    for (int i = 0; i < 200000; ++i)
        big.push_back(static_cast<char>((i * 7) & 0xff));
    Write(m_root + "big.bin", big);
    // The target starts at twice the source's size, so the check also proves truncation.
    Write(m_root + "copy.bin", big + big);
    Write(m_root + "empty.bin", "");

    CopyFileBytes(m_root + "big.bin", m_root + "copy.bin");
    EXPECT_EQ(Read(m_root + "copy.bin"), big);
    CopyFileBytes(m_root + "empty.bin", m_root + "copy.bin");
    // An empty source leaves an empty target.
    EXPECT_EQ(fs::file_size(m_root + "copy.bin"), 0u);
}

TEST_F(PackageFoldersTest, CopyFileBytesRaisesNamingTheFailingPath) {
    Write(m_root + "a.png", "a");
    fs::create_directories(m_root + "folder");
    struct Case {
        const char* name;
        std::string source, target, named;
        // This is false where the target already exists, either as a folder or as the source
        // itself.
        bool targetMustNotExist;
    } cases[] = {
        {"missing source", m_root + "none.png", m_root + "t1.png", m_root + "none.png", true},
        {"source is a folder", m_root + "folder", m_root + "t2.png", m_root + "folder", true},
        {"target folder missing", m_root + "a.png", m_root + "none/t3.png", m_root + "none/t3.png", true},
        {"target is a folder", m_root + "a.png", m_root + "folder", m_root + "folder", false},
        {"same file", m_root + "a.png", m_root + "./a.png", m_root + "./a.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            CopyFileBytes(c.source, c.target);
            ADD_FAILURE() << "no error raised";
        } catch (const EInOutError& e) {
            // The path must appear quoted exactly as given, so "./a.png" is not normalised.
            EXPECT_NE(std::string(e.what()).find("\"" + c.named + "\""), std::string::npos) << e.what();
            EXPECT_NE(e.code(), 0);
        }
        if (c.targetMustNotExist) {
            EXPECT_FALSE(Exists(c.target));
        }
    }
    // Even the same-file case must leave the source intact rather than truncated.
    EXPECT_EQ(Read(m_root + "a.png"), "a");
}

TEST_F(PackageFoldersTest, ClearWorkDirEmptiesTheFolderRecursivelyAndKeepsIt) {
    const std::string work = m_root + "tmp/";
    Write(work + "[Content_Types].xml", "x");
    Write(work + "word/document.xml", "d");
    Write(work + "word/media/image1.png", "p");
    Write(work + ".hidden", "h");
    // Nested empty folders must be removed too.
    fs::create_directories(work + "empty/deeper");

    ClearWorkDir(work);

    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_EQ(Sorted(ListFolderEntries(work)), (StringList{".", ".."}));
    // Without the trailing separator, and on a folder that does not exist.
    Write(work + "again.xml", "a");
    // A path without the trailing separator is accepted as the same folder.
    ClearWorkDir(m_root + "tmp");
    EXPECT_EQ(Sorted(ListFolderEntries(work)), (StringList{".", ".."}));
    EXPECT_NO_THROW(ClearWorkDir(m_root + "missing/"));
}

TEST_F(PackageFoldersTest, ClearWorkDirNeverReachesThroughLinks) {
    const std::string work = m_root + "tmp/";
    Write(m_root + "outside/keep.txt", "keep");
    Write(m_root + "outside/dir/inner.txt", "inner");
    Write(work + "word/document.xml", "d");
    fs::create_symlink(m_root + "outside/keep.txt", work + "fileLink");
    fs::create_symlink(m_root + "outside", work + "dirLink");
    // The link inside a subfolder checks that the walk does not follow links below the top level
    // either.
    fs::create_symlink(m_root + "outside/dir", work + "word/nestedLink");

    ClearWorkDir(work);

    // Every link is removed as an entry, never entered, so the outside files survive.
    EXPECT_EQ(Sorted(ListFolderEntries(work)), (StringList{".", ".."}));
    EXPECT_EQ(Read(m_root + "outside/keep.txt"), "keep");
    EXPECT_EQ(Read(m_root + "outside/dir/inner.txt"), "inner");

    // A working folder that is itself a link is refused rather than emptied through it.
    fs::create_symlink(m_root + "outside", m_root + "linkedWork");
    // Both spellings of the linked path are refused, and the check below confirms nothing was
    // removed through the link.
    EXPECT_THROW(ClearWorkDir(m_root + "linkedWork/"), EWorkFolderError);
    EXPECT_THROW(ClearWorkDir(m_root + "linkedWork"), EWorkFolderError);
    EXPECT_EQ(Read(m_root + "outside/keep.txt"), "keep");
}

TEST_F(PackageFoldersTest, ClearWorkDirRefusesPathsThatAreNotAWorkingFolder) {
    Write(m_root + "file.xml", "f");
    // Every spelling of the root is refused before anything is listed or removed.
    std::string dottedRoot = m_root;
    // Sixty-four "../" steps climb past the root, since ".." of the root is the root itself, so
    // this spelling resolves to "/".
    for (int i = 0; i < 64; ++i)
        dottedRoot += "../";
    // Each of these throws: an empty path, the root written three ways, and a path naming a file.
    for (const std::string& folder :
         {std::string(), std::string("/"), std::string("///"), dottedRoot, m_root + "file.xml"}) {
        SCOPED_TRACE(folder);
        EXPECT_THROW(ClearWorkDir(folder), EWorkFolderError);
    }
    // The refusal happens before any removal, so the file keeps its content.
    EXPECT_EQ(Read(m_root + "file.xml"), "f");
}

} // namespace
