// A page and its media folder reach their places whole or not at all.

#include "batch/PendingOutput.h"

#include "batch/Batch.h"
#include "common/ScratchDir.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

const std::string kPicture = std::string(QUILLET_SOURCE_DIR) + "/samples/picture.docx";

// The names in folder, recursively, relative to it.
std::vector<std::string> tree(const fs::path& folder) {
    // Walks every entry below the folder, files and folders alike, so any staging file or folder
    // left by an output would show in the list. The sort keeps the comparison independent of the
    // order the directory returns.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test starts from an earlier conversion: doc.htm reading "old page" and doc.media holding
// two old pictures. A separate pictures folder holds the one new image1.png that copyPictures
// takes.
class PendingOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_out);
        fs::create_directories(m_pictures);
        SaveTextFile(m_pictures + "/image1.png", "new picture");
        // An earlier conversion's page and pictures.
        SaveTextFile(m_page, "old page");
        fs::create_directories(m_out + "/doc.media");
        SaveTextFile(m_out + "/doc.media/image1.png", "old picture");
        SaveTextFile(m_out + "/doc.media/image2.png", "old second picture");
    }

    // Declared before the paths because members initialize in declaration order, and each path
    // below is taken from the scratch folder.
    test::ScratchDir m_scratch{"quillet-output"};
    std::string m_out = m_scratch.file("out");
    std::string m_page = m_out + "/doc.htm";
    std::string m_pictures = m_scratch.file("pictures");
};

TEST_F(PendingOutputTest, CommitPutsPageAndMediaFolderInPlaceAsAWhole) {
    {
        PendingOutput output(m_page, m_out + "/doc.media/");
        output.writePage("new page");
        output.copyPictures(m_pictures + "/");
        // Nothing shows before the commit.
        EXPECT_EQ(LoadTextFile(m_page), "old page");
        EXPECT_EQ(LoadTextFile(m_out + "/doc.media/image1.png"), "old picture");
        output.commit();
    }
    EXPECT_EQ(LoadTextFile(m_page), "new page");
    // The old image2.png is gone, so commit replaces the media folder whole rather than merging
    // the new pictures into it.
    EXPECT_EQ(tree(m_out), (std::vector<std::string>{"doc.htm", "doc.media", "doc.media/image1.png"}));
    EXPECT_EQ(LoadTextFile(m_out + "/doc.media/image1.png"), "new picture");
}

TEST_F(PendingOutputTest, WithoutCommitTheEarlierOutputStaysAndNothingIsLeftBehind) {
    // Taken before the output exists, so a staging leftover from the destroyed, uncommitted output
    // would make the two trees differ.
    const std::vector<std::string> before = tree(m_out);
    {
        PendingOutput output(m_page, m_out + "/doc.media/");
        output.writePage("new page");
        output.copyPictures(m_pictures + "/");
    }
    EXPECT_EQ(tree(m_out), before);
    EXPECT_EQ(LoadTextFile(m_page), "old page");
    EXPECT_EQ(LoadTextFile(m_out + "/doc.media/image2.png"), "old second picture");
}

TEST_F(PendingOutputTest, ADocumentWithoutPicturesLeavesTheMediaFolderAlone) {
    // The pictures folder is now empty. The commit must then keep the earlier doc.media, old
    // image1.png included, while still replacing the page.
    fs::remove(m_pictures + "/image1.png");
    PendingOutput output(m_page, m_out + "/doc.media/");
    output.writePage("new page");
    output.copyPictures(m_pictures + "/");
    output.commit();
    EXPECT_EQ(LoadTextFile(m_out + "/doc.media/image1.png"), "old picture");
    EXPECT_EQ(LoadTextFile(m_page), "new page");
}

TEST_F(PendingOutputTest, SomethingOtherThanAPlainFileIsWrittenThroughNeverReplaced) {
    // A link to a page elsewhere and a linked media folder stay links; the files they reach change.
    const std::string elsewhere = m_scratch.file("elsewhere");
    fs::create_directories(elsewhere + "/media");
    SaveTextFile(elsewhere + "/page.htm", "old");
    fs::remove(m_page);
    fs::remove_all(m_out + "/doc.media");
    // The page and the media folder are both links into elsewhere. Replacing them by rename would
    // turn them into plain entries, which the is_symlink checks below would catch.
    fs::create_symlink(elsewhere + "/page.htm", m_page);
    fs::create_directory_symlink(elsewhere + "/media", m_out + "/doc.media");
    PendingOutput output(m_page, m_out + "/doc.media/");
    output.writePage("new page");
    output.copyPictures(m_pictures + "/");
    output.commit();
    EXPECT_TRUE(fs::is_symlink(m_page));
    EXPECT_TRUE(fs::is_symlink(m_out + "/doc.media"));
    EXPECT_EQ(LoadTextFile(elsewhere + "/page.htm"), "new page");
    EXPECT_EQ(LoadTextFile(elsewhere + "/media/image1.png"), "new picture");
    EXPECT_EQ(tree(m_out), (std::vector<std::string>{"doc.htm", "doc.media"}));

    // A named pipe is refused rather than waited on.
    const std::string pipe = m_out + "/pipe.htm";
    // A FIFO with owner read and write. Opening it for writing would block until a reader came, so
    // writePage is expected to throw EInOutError and leave the FIFO as it was.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    PendingOutput toPipe(pipe, m_out + "/pipe.media/");
    EXPECT_THROW(toPipe.writePage("x"), EInOutError);
    EXPECT_TRUE(fs::is_fifo(pipe));

    // A device stays a device.
    if (fs::exists("/dev/null")) {
        // Committing to /dev/null must write through the device; renaming over it would leave a
        // plain file, which the is_character_file check would catch.
        PendingOutput device("/dev/null", m_out + "/null.media/");
        device.writePage("x");
        device.commit();
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
}

// Converts the picture sample over an earlier good page while writing the page fails: the row is
// an error that says why, and the earlier page and pictures are untouched. sink runs the batch.
void expectFailedWriteKeepsEarlierOutput(const std::string& outDir, const std::string& workDir, StatusSink& sink,
                                         const char* reason) {
    BatchDriver driver(workDir);
    std::vector<BatchRow> rows(1);
    rows[0].fileName = "picture.docx";
    rows[0].sourcePath = kPicture;
    // convertFiles returns the number of failed rows, so 1 means the single row failed.
    EXPECT_EQ(driver.convertFiles(rows, outDir + "/", sink), 1);
    EXPECT_EQ(rows[0].status, kStatusError);
    EXPECT_NE(rows[0].error.find(reason), std::string::npos) << rows[0].error;
    EXPECT_NE(rows[0].error.find("picture.htm"), std::string::npos) << rows[0].error;
    // Only the earlier page and old.png remain, so the failed save left no staging files behind in
    // the output folder.
    EXPECT_EQ(tree(outDir), (std::vector<std::string>{"picture.htm", "picture.media", "picture.media/old.png"}));
    EXPECT_EQ(LoadTextFile(outDir + "/picture.htm"), "good earlier page");
}

// Limits the size of files the process may write once the page is being saved, so extraction
// still works.
class FileSizeLimitAtSaving final : public StatusSink {
public:
    FileSizeLimitAtSaving() {
        // With SIGXFSZ ignored, a write past the size limit fails with EFBIG, reported as "File
        // too large", instead of killing the test process. The previous handler and limit are kept
        // so the destructor can restore both.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN); // EFBIG instead of a killed process
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
    }
    ~FileSizeLimitAtSaving() override {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // The limit starts only once the status text begins with "Saving ", so reading the package and
    // extracting pictures run unlimited. Copying m_previous keeps the hard limit and lowers only
    // the soft limit, to 100 bytes.
    void showStatus(std::string_view text) override {
        if (text.starts_with("Saving ")) {
            rlimit limited = m_previous;
            limited.rlim_cur = 100;
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
    }
    void showGauge(int) override {}

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

void writeEarlierOutput(const std::string& outDir) {
    fs::create_directories(outDir + "/picture.media");
    SaveTextFile(outDir + "/picture.htm", "good earlier page");
    SaveTextFile(outDir + "/picture.media/old.png", "p");
}

TEST(PendingOutputFailureTest, AFileSizeLimitGivesAnErrorRowAndKeepsTheEarlierPage) {
    const test::ScratchDir scratch("quillet-fsize");
    const std::string out = scratch.file("out");
    writeEarlierOutput(out);
    FileSizeLimitAtSaving sink;
    expectFailedWriteKeepsEarlierOutput(out, scratch.file("work"), sink, "File too large");
}

TEST(PendingOutputFailureTest, AFullDiskGivesAnErrorRowThatSaysSo) {
    const test::ScratchDir scratch("quillet-full");
    const std::string disk = scratch.file("disk");
    fs::create_directories(disk);
    // Mounting an 8k tmpfs needs root, and the test is skipped if the mount fails for any reason.
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    // Declared after scratch, so it is destroyed first: the lazy MNT_DETACH unmount runs, even
    // after an early return from a failed assertion, before the scratch folder is removed.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string out = disk + "/out";
    // The earlier output is small enough to fit on the 8k disk, leaving too little room for the
    // new page.
    writeEarlierOutput(out);
    NullStatusSink sink;
    expectFailedWriteKeepsEarlierOutput(out, scratch.file("work"), sink, "No space left on device");
}

} // namespace
} // namespace quillet
