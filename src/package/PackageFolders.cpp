#include "package/PackageFolders.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace quillet {

namespace {

bool IsDotEntry(const std::string& name) {
    return name == "." || name == "..";
}

[[noreturn]] void RaiseIo(const std::string& what, const std::string& path, int code) {
    throw EInOutError(what + " \"" + path + "\": " + std::strerror(code), code);
}

// Closes a descriptor on every way out of CopyFileBytes.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return m_fd; }
    // Closes now and returns close()'s result, so that a failing close can be reported.
    int release() {
        int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// The folder text without trailing separators, so that lstat looks at the folder entry itself
// rather than through it ("link/" would resolve the link).
std::string WithoutTrailingSlashes(const std::string& folder) {
    std::string::size_type end = folder.find_last_not_of('/');
    return end == std::string::npos ? std::string() : folder.substr(0, end + 1);
}

} // namespace

StringList ListFolderEntries(const std::string& folder) {
    StringList names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

void ClearFolderFiles(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return;
    for (const std::string& name : ListFolderEntries(folder)) {
        if (IsDotEntry(name))
            continue;
        const fs::path path = folder + name;
        // symlink_status: a link is judged (and removed) as itself, never through its target.
        fs::file_status status = fs::symlink_status(path, ec);
        if (ec || status.type() == fs::file_type::directory)
            continue;
        fs::remove(path, ec);
    }
    // Fails while a subfolder or an undeletable file remains; the leftovers simply stay.
    fs::remove(WithoutTrailingSlashes(folder), ec);
}

bool CopyFolderFiles(const std::string& sourceFolder, const std::string& targetFolder) {
    StringList files;
    for (const std::string& name : ListFolderEntries(sourceFolder)) {
        if (IsDotEntry(name))
            continue;
        // Only plain files: a subfolder cannot be copied as bytes, and a link could reach outside
        // the working folder.
        std::error_code ec;
        if (fs::symlink_status(sourceFolder + name, ec).type() == fs::file_type::regular)
            files.push_back(name);
    }
    if (files.empty())
        return false;

    const std::string target = WithoutTrailingSlashes(targetFolder);
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (::mkdir(target.c_str(), 0777) != 0)
            RaiseIo("Cannot create folder", targetFolder, errno);
    }
    for (const std::string& name : files)
        CopyFileBytes(sourceFolder + name, targetFolder + name);
    return true;
}

void CopyFileBytes(const std::string& source, const std::string& target) {
    FileHandle in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        RaiseIo("Cannot open file", source, errno);
    struct stat sourceInfo {};
    if (::fstat(in.get(), &sourceInfo) != 0)
        RaiseIo("Cannot read file", source, errno);
    // Checked before the target is created: a folder opens fine on Linux but cannot be read.
    if (S_ISDIR(sourceInfo.st_mode))
        RaiseIo("Cannot copy folder", source, EISDIR);
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) == 0 && targetInfo.st_dev == sourceInfo.st_dev &&
        targetInfo.st_ino == sourceInfo.st_ino)
        RaiseIo("Cannot copy a file onto itself: target", target, EINVAL);

    FileHandle out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0)
        RaiseIo("Cannot create file", target, errno);

    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            RaiseIo("Cannot read file", source, errno);
        }
        if (got == 0)
            break;
        const char* next = buffer;
        while (got > 0) {
            ssize_t written = ::write(out.get(), next, static_cast<std::size_t>(got));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                RaiseIo("Cannot write file", target, errno);
            }
            next += written;
            got -= written;
        }
    }
    // A failing close can be the first report of a lost write (full disk, network filesystem).
    if (out.release() != 0)
        RaiseIo("Cannot write file", target, errno);
}

void ClearWorkDir(const std::string& folder) {
    if (folder.empty())
        throw EWorkFolderError("Refusing to clear a working folder with an empty path");
    const std::string self = WithoutTrailingSlashes(folder);
    if (self.empty())
        throw EWorkFolderError("Refusing to clear the filesystem root \"" + folder + "\"");

    std::error_code ec;
    const fs::file_status status = fs::symlink_status(self, ec);
    if (status.type() == fs::file_type::not_found)
        return;
    if (ec)
        RaiseIo("Cannot examine", folder, ec.value());
    if (status.type() == fs::file_type::symlink)
        throw EWorkFolderError("Refusing to clear \"" + folder + "\": it is a symbolic link");
    if (status.type() != fs::file_type::directory)
        throw EWorkFolderError("Refusing to clear \"" + folder + "\": it is not a folder");
    // Spellings such as "/tmp/.." or "/./" still name the root; canonical() sees through them.
    const fs::path resolved = fs::canonical(self, ec);
    if (ec)
        RaiseIo("Cannot resolve", folder, ec.value());
    if (resolved == resolved.root_path())
        throw EWorkFolderError("Refusing to clear the filesystem root \"" + folder + "\"");

    // Collected first so that the listing is not changed while it is read.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(self, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        RaiseIo("Cannot list", folder, ec.value());
    for (const fs::path& entry : entries) {
        // remove_all neither follows a link given to it nor links met while descending.
        fs::remove_all(entry, ec);
        if (ec)
            RaiseIo("Cannot remove", entry.string(), ec.value());
    }
}

} // namespace quillet
