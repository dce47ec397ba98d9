#include "batch/WorkFolder.h"

#include "common/ScratchDir.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

class WorkFolderTest : public ::testing::Test {
protected:
    std::string file(const std::string& relative) const { return m_scratch.file(relative); }
    // Writes a file, making its folders first.
    static void write(const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(path).parent_path());
        SaveTextFile(path, content);
    }
    test::ScratchDir m_scratch{"quillet-workfolder"};
};

TEST_F(WorkFolderTest, ANamedFolderIsHeldByOneRunAtATime) {
    auto first = WorkFolder::OpenNamed(file("w"));
    EXPECT_EQ(first->packageDir(), file("w") + "/package/");
    EXPECT_TRUE(fs::is_directory(first->packageDir()));
    try {
        WorkFolder::OpenNamed(file("w") + "/");
        ADD_FAILURE() << "a second run was let in";
    } catch (const EWorkFolderBusy& e) {
        EXPECT_NE(std::string(e.what()).find(file("w")), std::string::npos) << e.what();
    }
    first.reset();
    // The lock goes with the run; the folder and what was extracted stay.
    SaveTextFile(file("w/package/part.xml"), "extracted");
    auto second = WorkFolder::OpenNamed(file("w"));
    EXPECT_FALSE(second->isPrivate());
    second.reset();
    EXPECT_EQ(LoadTextFile(file("w/package/part.xml")), "extracted");
}

TEST_F(WorkFolderTest, APackageFolderTheToolDidNotMakeIsNeverTaken) {
    write(file("mine/package/notes.txt"), "the user's own");
    try {
        WorkFolder::OpenNamed(file("mine"));
        ADD_FAILURE() << "the user's package/ was taken";
    } catch (const EWorkFolderError& e) {
        EXPECT_NE(std::string(e.what()).find(file("mine/package")), std::string::npos) << e.what();
    }
    EXPECT_EQ(LoadTextFile(file("mine/package/notes.txt")), "the user's own");

    // An empty one is adopted, and from then on belongs to the tool.
    fs::create_directories(file("empty/package"));
    WorkFolder::OpenNamed(file("empty")).reset();
    SaveTextFile(file("empty/package/left.xml"), "left by a run");
    EXPECT_NO_THROW(WorkFolder::OpenNamed(file("empty")));

    // Something that is not a real folder is refused.
    fs::create_directories(file("elsewhere"));
    fs::create_directories(file("linked"));
    fs::create_directory_symlink(file("elsewhere"), file("linked/package"));
    EXPECT_THROW(WorkFolder::OpenNamed(file("linked")), EWorkFolderError);
    write(file("plain/package"), "a file");
    EXPECT_THROW(WorkFolder::OpenNamed(file("plain")), EWorkFolderError);

    // A folder that cannot be created names itself and the reason.
    try {
        WorkFolder::OpenNamed(file("plain/package/below"));
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(file("plain/package/below")), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
    }
}

TEST_F(WorkFolderTest, APrivateFolderIsRemovedByItsRunOrByALaterOne) {
    auto mine = WorkFolder::CreatePrivate(m_scratch.path().string());
    const std::string root = mine->root();
    EXPECT_EQ(fs::path(root).filename().string().rfind("quillet-work-" + std::to_string(::getpid()) + "-", 0), 0u);
    EXPECT_TRUE(mine->isPrivate());
    write(mine->packageDir() + "word/document.xml", "extracted");

    // Left by a run that was killed: its lock file is there, but nobody holds it.
    const std::string dead = file("quillet-work-999999-abcdef");
    fs::create_directories(dead + "/package/word");
    write(dead + "/quillet.lock", "");
    SaveTextFile(dead + "/package/word/document.xml", "private");
    // A run that is creating its folder right now has no lock file yet (process 1 lives)...
    fs::create_directories(file("quillet-work-1-starting"));
    // ... nor has one killed at that moment, whose process is gone.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string killedEarly = file("quillet-work-" + std::to_string(child) + "-early");
    fs::create_directories(killedEarly + "/package");
    // Not the tool's: a link to elsewhere, and a folder with another name.
    fs::create_directories(file("other"));
    SaveTextFile(file("other/quillet.lock"), "");
    fs::create_directory_symlink(file("other"), file("quillet-work-2-link"));

    EXPECT_EQ(RemoveAbandonedWorkFolders(m_scratch.path().string()), 2);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(killedEarly));
    EXPECT_TRUE(fs::exists(root + "/package/word/document.xml")); // its run holds it
    EXPECT_TRUE(fs::exists(file("quillet-work-1-starting")));
    EXPECT_TRUE(fs::exists(file("other/quillet.lock")));

    mine.reset();
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(WorkFolderTest, ALockHeldElsewhereKeepsAPrivateFolder) {
    const std::string busy = file("quillet-work-3-busy");
    fs::create_directories(busy);
    SaveTextFile(busy + "/quillet.lock", "");
    const int fd = ::open((busy + "/quillet.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(RemoveAbandonedWorkFolders(m_scratch.path().string()), 0);
    EXPECT_TRUE(fs::exists(busy));
    ::close(fd);
    EXPECT_EQ(RemoveAbandonedWorkFolders(m_scratch.path().string()), 1);
}

} // namespace
} // namespace quillet
