/*
 * Tests the file helpers. SaveTextFile and LoadTextFile must round-trip bytes unchanged.
 * LoadTextFile and ReadTextFile must tell empty or missing input apart from input that cannot be
 * read. Save failures must surface as EInOutError carrying the errno and the path. FileSizeOf and
 * FormatSizeKB must report sizes. Each test builds its special cases (a FIFO, a file locked
 * through flock, a file with no permission bits, /dev/full, a sparse file) directly with POSIX
 * calls inside the fixture's scratch folder.
 */
#include "text/FileIO.h"

#include "common/ScratchDir.h"
#include "text/Errors.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class FileIOTest : public ::testing::Test {
protected:
    // Only joins the name onto the scratch folder; nothing is created on disk.
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    // Binary mode avoids any newline translation, and trunc replaces earlier content. A failing
    // ASSERT here returns only from this helper, not from the calling test.
    static void writeRaw(const std::string& file, const std::string& bytes) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << file;
    }

    // Reads the whole file in binary mode; a file that cannot be opened yields an empty string.
    static std::string readRaw(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Declared before m_dir so it is constructed first; m_dir's initializer reads its path.
    test::ScratchDir m_scratch{"quillet-fileio"};
    fs::path m_dir = m_scratch.path();
};

TEST_F(FileIOTest, SaveThenLoadKeepsEveryByte) {
    // The s suffix keeps the embedded NUL and everything after it. The 256-iteration loop then
    // appends each byte value once, so translation or a cut at NUL would show.
    std::string bytes = "\xEF\xBB\xBF<w:t>a\r\nb\rc\n\0d\x80\xFF</w:t>"s;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    const std::string file = path("part.xml");
    SaveTextFile(file, bytes);
    // Checking the raw file and LoadTextFile separately tells a bad write from a bad read.
    EXPECT_EQ(readRaw(file), bytes);
    EXPECT_EQ(LoadTextFile(file), bytes);
}

TEST_F(FileIOTest, LoadOfLargeFileReadsItWhole) {
    // 3 MiB plus 17 bytes is not a multiple of any power-of-two buffer size. The distinct first
    // and last bytes catch a dropped head or tail.
    std::string bytes(3 * 1024 * 1024 + 17, 'x');
    bytes[0] = 'a';
    bytes.back() = 'z';
    const std::string file = path("big.xml");
    writeRaw(file, bytes);
    EXPECT_EQ(LoadTextFile(file), bytes);
}

TEST_F(FileIOTest, LoadGivesEmptyTextForEmptyMissingOrFolder) {
    const std::string empty = path("empty.xml");
    writeRaw(empty, "");
    EXPECT_EQ(LoadTextFile(empty), "");
    // LoadTextFile gives the same "" for an empty file, a missing file, a missing parent folder, a
    // folder and an empty path; ReadTextFile is what separates them.
    EXPECT_EQ(LoadTextFile(path("missing.xml")), "");
    EXPECT_EQ(LoadTextFile(path("missing-folder/part.xml")), "");
    EXPECT_EQ(LoadTextFile(m_dir.string()), "");
    EXPECT_EQ(LoadTextFile(""), "");
}

TEST_F(FileIOTest, LoadOfFileLockedByAnotherHolderGivesR) {
    const std::string file = path("locked.docx");
    writeRaw(file, "content");
    // The lock is taken through a separate descriptor, so LoadTextFile meets it as another holder.
    const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // LOCK_NB makes the test fail at once instead of waiting if the lock cannot be had.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // A locked file gives kLoadFailedText, not "", so it is not mistaken for an empty one.
    EXPECT_EQ(LoadTextFile(file), kLoadFailedText);
    ::close(holder);
    // Loading holds the lock only while reading, so loading twice in a row works.
    EXPECT_EQ(LoadTextFile(file), "content");
    EXPECT_EQ(LoadTextFile(file), "content");
}

TEST_F(FileIOTest, LoadOfUnreadableFileGivesR) {
    // Root bypasses permission bits, so the read would succeed and the check would mean nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission checks do not apply to root";
    }
    const std::string file = path("secret.xml");
    writeRaw(file, "content");
    fs::permissions(file, fs::perms::none);
    EXPECT_EQ(LoadTextFile(file), kLoadFailedText);
}

TEST_F(FileIOTest, LoadOfPipeGivesRWithoutBlocking) {
    const std::string fifo = path("pipe");
    // A FIFO with no writer would stall a blocking open or read, so a hang here means LoadTextFile
    // blocked.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadTextFile(fifo), kLoadFailedText);
}

TEST_F(FileIOTest, ReadTextFileTellsAFailureFromAFileHoldingR) {
    const std::string real = path("r.xml");
    writeRaw(real, "R");
    const std::string fifo = path("pipe.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        LoadOutcome outcome;
        std::string content;
    } cases[] = {
        {real, LoadOutcome::Loaded, "R"},
        {fifo, LoadOutcome::Failed, ""},
        {path("missing.xml"), LoadOutcome::Missing, ""},
        {m_dir.string(), LoadOutcome::Missing, ""},
    };
    for (const Case& c : cases) {
        // Presetting "stale" shows ReadTextFile overwrites content on every outcome, clearing it
        // for Failed and Missing.
        std::string content = "stale";
        EXPECT_EQ(ReadTextFile(c.path, content), c.outcome) << c.path;
        EXPECT_EQ(content, c.content) << c.path;
    }
}

TEST_F(FileIOTest, SaveTruncatesOrCreates) {
    const std::string file = path("page.htm");
    writeRaw(file, "a much longer earlier content");
    SaveTextFile(file, "short");
    EXPECT_EQ(readRaw(file), "short");
    // Saving "" still leaves a zero-byte file rather than removing it.
    SaveTextFile(file, "");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);

    const std::string fresh = path("fresh.htm");
    SaveTextFile(fresh, "");
    EXPECT_TRUE(fs::is_regular_file(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
}

TEST_F(FileIOTest, SaveFailuresRaiseEInOutErrorNamingThePath) {
    struct Case {
        std::string file;
        int code;
    };
    const Case cases[] = {
        {path("no-such-folder/page.htm"), ENOENT},
        {m_dir.string(), EISDIR},
    };
    for (const Case& c : cases) {
        try {
            SaveTextFile(c.file, "x");
            ADD_FAILURE() << "no error for " << c.file;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.code(), c.code) << c.file;
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        }
    }
}

TEST_F(FileIOTest, SaveReportsAFailedWrite) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    try {
        // /dev/full opens normally but every write fails with ENOSPC, so the error must come from
        // writing, not from opening.
        SaveTextFile("/dev/full", "content");
        ADD_FAILURE() << "no error for a full device";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
    }
}

TEST_F(FileIOTest, FileSizeOfReportsRegularFilesOnly) {
    const std::string file = path("doc.docx");
    writeRaw(file, std::string(1500, 'x'));
    EXPECT_EQ(FileSizeOf(file), 1500);
    EXPECT_EQ(FileSizeOf(path("missing.docx")), 0);
    EXPECT_EQ(FileSizeOf(m_dir.string()), 0);

    // A relative path is taken against the current folder.
    const fs::path before = fs::current_path();
    // The current folder is process-wide, so it is restored before the result is checked.
    fs::current_path(m_dir);
    const std::int64_t relative = FileSizeOf("doc.docx");
    fs::current_path(before);
    EXPECT_EQ(relative, 1500);
}

TEST_F(FileIOTest, FileSizeOfKeepsSizesBeyond32Bits) {
    const std::string file = path("huge.bin");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // 5 << 30 is 5368709120, above 2^32 = 4294967296, so a 32-bit size would come out wrong.
    constexpr std::int64_t kSize = (std::int64_t{5} << 30) + 7; // sparse, takes no space
    // ftruncate extends the file without writing data; file systems that refuse this skip the
    // test.
    const bool grown = ::ftruncate(fd, kSize) == 0;
    ::close(fd);
    if (!grown) {
        GTEST_SKIP() << "file system cannot hold a 5 GiB sparse file";
    }
    EXPECT_EQ(FileSizeOf(file), kSize);
}

// FormatSizeKB gives bytes / 1024 + 1, with zero and negatives shown as 0 KB. For example 1023
// gives 0 + 1 = 1, 1024 gives 2, and 5 << 30 gives 5242880 + 1 = 5242881.
TEST(FormatSizeKBTest, ShowsOneMoreThanTheWholeKilobytes) {
    const struct {
        std::int64_t bytes;
        const char* want;
    } cases[] = {
        {0, "0 KB"},    {-5, "0 KB"},   {1, "1 KB"},    {1023, "1 KB"},
        {1024, "2 KB"}, {1025, "2 KB"}, {2048, "3 KB"}, {std::int64_t{5} << 30, "5242881 KB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSizeKB(c.bytes), c.want) << c.bytes;
    }
}

} // namespace
} // namespace quillet
