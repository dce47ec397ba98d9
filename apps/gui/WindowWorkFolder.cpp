#include "WindowWorkFolder.h"

#include "batch/Batch.h"
#include "package/PackageFolders.h"
#include "text/Errors.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillet {

bool WindowWorkFolder::IsInstalledCopy(const std::string& appDir) {
    std::error_code ec;
    return !fs::exists(fs::path(appDir) / "help.htm", ec) &&
           fs::is_directory(fs::path(appDir) / ".." / "share" / "quillet", ec);
}

WindowWorkFolder::WindowWorkFolder(const std::string& appDir, const std::string& cacheDir) {
    m_path = ChooseWorkDir(IsInstalledCopy(appDir) ? std::string() : appDir, cacheDir);
    // The lock is taken on the folder itself: anything inside it is deleted before each document.
    m_lockFd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0)
        return;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;

    std::string pattern = (fs::temp_directory_path() / "quillet-window-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw EInOutError("Cannot create a working folder in " + fs::temp_directory_path().string(), errno);
    m_path = pattern + "/";
    m_private = true;
}

WindowWorkFolder::~WindowWorkFolder() {
    std::error_code ec;
    if (m_private) {
        fs::remove_all(m_path, ec);
        return;
    }
    try {
        ClearWorkDir(m_path);
    } catch (const std::exception&) {
        // What cannot be removed stays; the next document's extraction clears it again.
    }
    // Removed while still locked, so no other window can take the folder just before it goes.
    fs::remove(m_path, ec);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

} // namespace quillet
