#include "batch/WorkFolder.h"

#include "text/Errors.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillet {

namespace {

constexpr const char* kPrivateLockName = "quillet.lock";
constexpr const char* kNamedLockName = ".quillet.lock";
// Beside package/ in a named folder: package/ was made (or found empty) by this tool.
constexpr const char* kPackageMarkName = ".quillet-package";
constexpr const char* kPackageName = "package";

[[noreturn]] void raiseIo(const std::string& what, const std::string& path, int code) {
    throw EInOutError(what + " \"" + path + "\": " + std::strerror(code), code);
}

std::string withoutTrailingSlashes(const std::string& dir) {
    const std::size_t end = dir.find_last_not_of('/');
    return end == std::string::npos ? dir.substr(0, 1) : dir.substr(0, end + 1);
}

// The path of name inside dir ("/" is not doubled).
std::string inside(const std::string& dir, const char* name) {
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool isEmptyFolder(const std::string& dir) {
    std::error_code ec;
    return fs::is_empty(dir, ec) && !ec;
}

} // namespace

WorkFolder::WorkFolder(std::string root, int lockFd, bool isPrivate)
    : m_root(std::move(root)), m_packageDir(inside(m_root, kPackageName) + "/"), m_lockFd(lockFd),
      m_private(isPrivate) {}

WorkFolder::~WorkFolder() {
    removePrivate();
    ::close(m_lockFd);
}

void WorkFolder::removePrivate() noexcept {
    if (!m_private)
        return;
    // remove_all never follows a link it meets, so nothing outside the folder is touched.
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

std::unique_ptr<WorkFolder> WorkFolder::CreatePrivate(const std::string& tempBase) {
    std::string root = inside(tempBase, kPrivatePrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(root.data()))
        raiseIo("Cannot create a working folder in", tempBase, errno);
    // The lock file is locked before it gets its name, so a sweep by another run never sees this
    // folder with a lock file it could take.
    const std::string pending = inside(root, ".quillet.lock.new");
    const int fd = ::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int code = fd < 0 ? errno : 0;
    if (fd >= 0 &&
        (::flock(fd, LOCK_EX) != 0 || ::rename(pending.c_str(), inside(root, kPrivateLockName).c_str()) != 0))
        code = errno;
    if (code == 0 && ::mkdir(inside(root, kPackageName).c_str(), 0700) != 0)
        code = errno;
    if (code != 0) {
        if (fd >= 0)
            ::close(fd);
        std::error_code ec;
        fs::remove_all(root, ec);
        raiseIo("Cannot prepare the working folder", root, code);
    }
    return std::unique_ptr<WorkFolder>(new WorkFolder(root, fd, true));
}

std::unique_ptr<WorkFolder> WorkFolder::OpenNamed(const std::string& given) {
    if (given.empty())
        throw EWorkFolderError("The working folder has an empty name");
    const std::string dir = withoutTrailingSlashes(given);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        raiseIo("Cannot create the working folder", dir, ec.value());
    if (!fs::is_directory(dir, ec))
        throw EWorkFolderError("The working folder \"" + dir + "\" is not a folder");

    const std::string lockPath = inside(dir, kNamedLockName);
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        raiseIo("Cannot create the lock file", lockPath, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK)
            throw EWorkFolderBusy("The working folder \"" + dir + "\" is in use by another run");
        raiseIo("Cannot lock the working folder", dir, code);
    }
    // From here the object owns the lock and releases it on every way out.
    std::unique_ptr<WorkFolder> folder(new WorkFolder(dir, fd, false));

    const std::string package = inside(dir, kPackageName);
    const std::string mark = inside(dir, kPackageMarkName);
    struct stat st {};
    const bool packageExists = ::lstat(package.c_str(), &st) == 0;
    if (!packageExists && errno != ENOENT)
        raiseIo("Cannot examine", package, errno);
    if (packageExists && !S_ISDIR(st.st_mode))
        throw EWorkFolderError("\"" + package + "\" in the working folder is not a folder (a link or a file)");
    struct stat markInfo {};
    const bool marked = ::lstat(mark.c_str(), &markInfo) == 0 && S_ISREG(markInfo.st_mode);
    if (packageExists && !marked && !isEmptyFolder(package))
        throw EWorkFolderError("\"" + package +
                               "/\" holds files this tool did not put there; it is emptied before "
                               "each document, so it is left alone: choose another working folder or empty it");
    if (!marked) {
        // The mark comes first: a run that stops between the two steps leaves a marked folder to
        // create, never an unmarked one of its own.
        const int markFd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (markFd < 0)
            raiseIo("Cannot mark the working folder", mark, errno);
        ::close(markFd);
    }
    if (!packageExists && ::mkdir(package.c_str(), 0777) != 0 && errno != EEXIST)
        raiseIo("Cannot create", package, errno);
    return folder;
}

namespace {

// True when the private folder's name ("quillet-work-<pid>-XXXXXX") names a process that no
// longer exists. A name that does not parse, or a process that lives (the same number may have
// been taken by another program since), keeps the folder.
bool creatorIsGone(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string prefix = WorkFolder::kPrivatePrefix;
    std::size_t at = prefix.size();
    long long pid = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && pid < 1'000'000'000)
        pid = pid * 10 + (name[at++] - '0');
    if (at == prefix.size() || at >= name.size() || name[at] != '-' || pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

int RemoveAbandonedWorkFolders(const std::string& tempBase) {
    DIR* dir = ::opendir(tempBase.c_str());
    if (!dir)
        return 0;
    const std::string prefix = WorkFolder::kPrivatePrefix;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0)
            candidates.push_back(inside(tempBase, name.c_str()));
    }
    ::closedir(dir);

    int removed = 0;
    for (const std::string& path : candidates) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const int fd = ::open(inside(path, kPrivateLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A run killed before its lock file got its name leaves a folder without one; the
            // process its name carries being gone shows that nobody uses it.
            if (errno == ENOENT && creatorIsGone(path)) {
                std::error_code ec;
                fs::remove_all(path, ec);
                if (!ec)
                    ++removed;
            }
            continue;
        }
        // Taken only when the run that made the folder is gone; held while the folder goes, so that
        // two sweeping runs never work on one folder.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ec;
            fs::remove_all(path, ec);
            if (!ec)
                ++removed;
        }
        ::close(fd);
    }
    return removed;
}

} // namespace quillet
