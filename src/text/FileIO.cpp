#include "text/FileIO.h"

#include "text/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

// Closes a descriptor on every way out of a read; the write path closes explicitly because its
// close result matters.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;

private:
    int m_fd;
};

[[noreturn]] void raiseIo(const char* action, const std::string& path, int code) {
    throw EInOutError(std::string("Cannot ") + action + " file \"" + path + "\": " + std::strerror(code), code);
}

// Reads everything from fd up to end of file into a text; false on a read error. sizeHint is the
// size the file reported when opened; the loop does not trust it, so a file that changes while
// being read still gives what was read.
bool readAll(int fd, std::size_t sizeHint, std::string& out) {
    // One byte past the expected size lets the end of file show without growing the buffer.
    out.resize(sizeHint + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            out.resize(out.size() + out.size() / 2 + 4096);
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

} // namespace

LoadOutcome ReadTextFile(const std::string& path, std::string& content) {
    content.clear();
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0 || S_ISDIR(entry.st_mode)) {
        return LoadOutcome::Missing;
    }
    try {
        // Only regular files are read: a pipe or a device would block or never end.
        if (!S_ISREG(entry.st_mode)) {
            return LoadOutcome::Failed;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            return LoadOutcome::Failed;
        }
        FdGuard guard(fd);
        // A document that another program holds locked (a word processor saving it, say) must not
        // be read half-written. Other lock failures (file systems without flock support) do not
        // stop the read: the lock is advisory and only guards against cooperating programs.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            return LoadOutcome::Failed;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            return LoadOutcome::Failed;
        }
        if (!S_ISREG(opened.st_mode)) {
            // Replaced by a folder or something else between the checks: treat like the first check.
            return S_ISDIR(opened.st_mode) ? LoadOutcome::Missing : LoadOutcome::Failed;
        }
        if (!readAll(fd, static_cast<std::size_t>(opened.st_size), content)) {
            content.clear();
            return LoadOutcome::Failed;
        }
        return LoadOutcome::Loaded;
    } catch (const std::bad_alloc&) {
        content.clear();
        return LoadOutcome::Failed;
    } catch (const std::length_error&) {
        content.clear();
        return LoadOutcome::Failed;
    }
}

std::string LoadTextFile(const std::string& path) {
    std::string content;
    if (ReadTextFile(path, content) == LoadOutcome::Failed)
        return std::string(kLoadFailedText);
    return content;
}

void SaveTextFile(const std::string& path, std::string_view content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        raiseIo("create", path, errno);
    }
    const char* data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that makes no progress without an error code would loop forever.
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            raiseIo("write", path, code);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Delayed write errors (full disk on a network file system, say) surface only here. The
    // descriptor is released even when close reports an error, so it is never retried.
    if (::close(fd) != 0) {
        raiseIo("close", path, errno);
    }
}

std::int64_t FileSizeOf(const std::string& path) {
    // stat resolves a relative path against the current folder, and follows a link to its target.
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) {
        return 0;
    }
    return static_cast<std::int64_t>(entry.st_size);
}

std::string FormatSizeKB(std::int64_t n) {
    if (n <= 0) {
        return "0 KB";
    }
    return std::to_string(n / 1024 + 1) + " KB";
}

} // namespace quillet
