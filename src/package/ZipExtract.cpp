// ExtractAll: selecting the entries, placing them safely below DestDir, decompressing stored and
// deflated data and checking every file written.
#include "package/ZipArchiveFile.h"
#include "package/ZipFormat.h"
#include "package/ZipReader.h"
#include "platform/Platform.h"

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace quillet {

using namespace zipformat;

namespace {
constexpr std::size_t kBlockSize = 32768;
constexpr std::size_t kWriteBufferSize = 8192;

std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return s;
}

// The Unix mode stored in the high half of the external attributes, or 0 when the entry was made
// on a system that does not store one.
mode_t unixModeOf(const TZipHeaderInfo& entry) {
    unsigned host = entry.versionMadeBy >> 8;
    if (host != kHostUnix && host != kHostMacOsX)
        return 0;
    return static_cast<mode_t>(entry.externalAttributes >> 16);
}

// Symbolic links, devices, pipes and sockets are never created.
bool isSpecialFile(const TZipHeaderInfo& entry) {
    mode_t type = unixModeOf(entry) & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Permission bits applied to extracted files and folders: read and execute bits as stored, write
// only for the owner, never set-id or sticky bits. The owner always keeps read and write (and
// search on folders) so that the next package can replace what this one wrote.
mode_t safeFileMode(mode_t mode) {
    return (mode & 0755) | 0600;
}
mode_t safeFolderMode(mode_t mode) {
    return (mode & 0755) | 0700;
}

// The folders and file name of an entry below DestDir, or false when the name must not be written:
// it holds a NUL byte or a ".." component. A drive ("C:") and leading slashes are dropped, so such
// names land below DestDir too; "." and empty components are ignored.
bool relativeParts(const TZipHeaderInfo& entry, std::vector<std::string>& folders, std::string& file) {
    std::string name = entry.FullName();
    if (name.find('\0') != std::string::npos)
        return false;
    if (entry.fileName == "." || entry.fileName == "..")
        return false;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.erase(0, 2);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = slash + 1;
    }
    file.clear();
    if (!entry.fileName.empty()) {
        if (parts.empty())
            return false;
        file = parts.back();
        parts.pop_back();
    }
    folders = std::move(parts);
    return true;
}

// Creates the folders below root one level at a time and returns the deepest one's path. Fails
// (empty result) when a component exists as something other than a real folder: a symbolic link
// placed there earlier must not lead the entry outside root.
std::string makeFolders(const std::string& root, const std::vector<std::string>& folders) {
    std::string path = root;
    for (const std::string& part : folders) {
        path += '/';
        path += part;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT || (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST))
                return {};
            if (::lstat(path.c_str(), &st) != 0)
                return {};
        }
        if (!S_ISDIR(st.st_mode))
            return {};
    }
    return path;
}

// The buffered output file of one entry. Every write that the file does not take in full raises
// ECantWriteUCF. The descriptor is closed on destruction, also after an error.
class OutputFile {
public:
    explicit OutputFile(int fd) : m_fd(fd) { m_buffer.reserve(kWriteBufferSize); }
    ~OutputFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int Fd() const { return m_fd; }

    void Write(const unsigned char* data, std::size_t count) {
        if (m_buffer.size() + count > kWriteBufferSize)
            Flush();
        if (count >= kWriteBufferSize)
            writeAll(data, count);
        else
            m_buffer.insert(m_buffer.end(), data, data + count);
    }

    void Flush() {
        writeAll(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

    void Close() {
        Flush();
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR)
            throw ECantWriteUCF(std::strerror(errno));
    }

private:
    void writeAll(const unsigned char* data, std::size_t count) {
        while (count > 0) {
            ssize_t n = ::write(m_fd, data, count);
            if (n < 0 && errno == EINTR)
                continue;
            // A write that takes nothing without an error means the device is full.
            if (n <= 0)
                throw ECantWriteUCF(std::strerror(n < 0 ? errno : ENOSPC));
            data += n;
            count -= static_cast<std::size_t>(n);
        }
    }

    int m_fd;
    std::vector<unsigned char> m_buffer;
};

// Receives an entry's uncompressed bytes: checks them against the declared size, adds them to the
// CRC-32 and writes them.
class EntrySink {
public:
    EntrySink(OutputFile& out, std::uint64_t declared) : m_out(out), m_declared(declared) {}

    // Raises EBiggerThanUncompressed when the entry grows past its declared size.
    void Put(const unsigned char* data, std::size_t count) {
        if (count > m_declared - m_written)
            throw EBiggerThanUncompressed();
        m_crc = ::crc32(m_crc, data, static_cast<uInt>(count));
        m_out.Write(data, count);
        m_written += count;
    }

    std::uint64_t Written() const { return m_written; }
    std::uint32_t Crc() const { return static_cast<std::uint32_t>(m_crc); }

private:
    OutputFile& m_out;
    std::uint64_t m_declared;
    std::uint64_t m_written = 0;
    uLong m_crc = ::crc32(0, nullptr, 0);
};

class InflateStream {
public:
    InflateStream() {
        if (::inflateInit2(&m_z, -MAX_WBITS) != Z_OK)
            throw EZCompressionError();
    }
    ~InflateStream() { ::inflateEnd(&m_z); }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
    z_stream& z() { return m_z; }

private:
    z_stream m_z{};
};
// Copies a stored entry's size bytes from offset to sink. Raises EFatalUnzipError when the archive
// ends first.
template <typename Pump>
void copyStored(ZipArchiveFile& archive, std::uint64_t offset, std::uint64_t size, EntrySink& sink, Pump pump) {
    // Left uninitialised: every byte is read into before it is used.
    const auto block = std::make_unique_for_overwrite<unsigned char[]>(kBlockSize);
    std::uint64_t remaining = size;
    while (remaining > 0) {
        pump();
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, remaining));
        if (archive.ReadAt(offset, block.get(), n) != n)
            throw EFatalUnzipError();
        sink.Put(block.get(), n);
        offset += n;
        remaining -= n;
    }
}

// Inflates the raw deflate stream of size bytes at offset into sink, up to the end of the stream.
// Raises EZCompressionError for damaged data and EFatalUnzipError when the archive or the entry's
// compressed bytes end before the stream does.
template <typename Pump>
void inflateEntry(ZipArchiveFile& archive, std::uint64_t offset, std::uint64_t size, EntrySink& sink, Pump pump) {
    InflateStream stream;
    z_stream& z = stream.z();
    // Left uninitialised: every byte is read or inflated into before it is used.
    const auto in = std::make_unique_for_overwrite<unsigned char[]>(kBlockSize);
    const auto out = std::make_unique_for_overwrite<unsigned char[]>(kBlockSize);
    std::uint64_t remaining = size;
    std::size_t outFill = 0;
    for (;;) {
        if (z.avail_in == 0 && remaining > 0) {
            pump();
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, remaining));
            if (archive.ReadAt(offset, in.get(), n) != n)
                throw EFatalUnzipError();
            offset += n;
            remaining -= n;
            z.next_in = in.get();
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = out.get() + outFill;
        z.avail_out = static_cast<uInt>(kBlockSize - outFill);
        int ret = ::inflate(&z, Z_NO_FLUSH);
        outFill = kBlockSize - z.avail_out;
        if (ret == Z_STREAM_END) {
            if (outFill > 0)
                sink.Put(out.get(), outFill);
            return;
        }
        if (ret == Z_NEED_DICT || (ret < 0 && ret != Z_BUF_ERROR))
            throw EZCompressionError();
        if (outFill == kBlockSize) {
            sink.Put(out.get(), outFill);
            outFill = 0;
            continue;
        }
        // Room for output is left, so the stream wants more input than the entry holds.
        if (z.avail_in == 0 && remaining == 0)
            throw EFatalUnzipError();
        if (ret == Z_BUF_ERROR)
            throw EZCompressionError(); // no progress although input and room are there
    }
}

} // namespace

int TZipReader::ExtractAll() {
    m_skipped.clear();
    try {
        LoadDirectory();
        loadDirectoryStrict(true);
        std::error_code ec;
        if (!m_destDir.empty())
            std::filesystem::create_directories(m_destDir, ec); // failures show as skipped entries

        for (auto& [key, entry] : m_entries) {
            pump();
            entry.selected = selectEntry(entry);
        }
        int count = 0;
        std::uint64_t totalDeclared = 0;
        for (auto& [key, entry] : m_entries) {
            if (!entry.selected)
                continue;
            bool extracted = entry.fileName.empty() ? extractFolder(entry) : extractEntry(entry, totalDeclared);
            if (extracted)
                ++count;
        }
        m_filesList.clear();
        if (!m_keepZipOpen)
            closeArchive();
        return count;
    } catch (...) {
        m_filesList.clear();
        closeArchive();
        throw;
    }
}

bool TZipReader::selectEntry(const TZipHeaderInfo& entry) const {
    if (m_doAll)
        return !entry.fileName.empty() || m_recreateDirs;
    std::string name = lowerAscii(entry.FullName());
    for (const std::string& pattern : m_filesList) {
        if (::fnmatch(lowerAscii(pattern).c_str(), name.c_str(), 0) == 0)
            return true;
    }
    return false;
}

bool TZipReader::extractFolder(const TZipHeaderInfo& entry) {
    if (entry.IsEncrypted())
        return skip(entry, "encrypted"); // skipped like every encrypted entry
    std::vector<std::string> folders;
    std::string file;
    if (!relativeParts(entry, folders, file))
        return skip(entry, "unsafe name");
    if (!m_recreateDirs || folders.empty())
        return true; // the target is DestDir itself, which is left as it is
    std::string path = makeFolders(m_destDir.empty() ? "." : m_destDir, folders);
    if (path.empty()) // not creatable, or it would lead through a symbolic link
        return skip(entry, "cannot create the folder");
    mode_t mode = unixModeOf(entry);
    if (m_retainAttributes && mode != 0)
        ::chmod(path.c_str(), safeFolderMode(mode)); // a failure keeps the default permissions
    return true;
}

bool TZipReader::extractEntry(const TZipHeaderInfo& entry, std::uint64_t& totalDeclared) {
    // A password is never supplied, so encrypted entries cannot be read.
    if (entry.IsEncrypted())
        return skip(entry, "encrypted");
    if (isSpecialFile(entry))
        return skip(entry, "not a regular file");
    std::vector<std::string> folders;
    std::string file;
    if (!relativeParts(entry, folders, file))
        return skip(entry, "unsafe name");
    if (!m_recreateDirs)
        folders.clear();

    const std::uint16_t method = entry.compressionMethod;
    const bool knownMethod = method == kMethodStored || method == kMethodDeflated;
    // An entry in an unknown method writes nothing, so its declared size does not count.
    if (knownMethod && (entry.uncompressedSize > m_maxTotalUncompressed ||
                        totalDeclared > m_maxTotalUncompressed - entry.uncompressedSize))
        throw EZipTooLarge("Package " + m_zipName + " expands to more than " + std::to_string(m_maxTotalUncompressed) +
                           " bytes (at entry " + entry.FullName() + ")");

    unsigned char local[kLocalSize];
    if (m_archive->ReadAt(entry.relativeOffset, local, kLocalSize) != kLocalSize)
        throw EFatalUnzipError();
    const std::uint64_t dataStart =
        entry.relativeOffset + kLocalSize + le16(local + kLhNameLength) + le16(local + kLhExtraLength);

    std::string folder = makeFolders(m_destDir.empty() ? "." : m_destDir, folders);
    if (folder.empty())
        return skip(entry, "cannot create its folder");
    const std::string target = folder + "/" + file;
    const std::time_t entryTime = DosDateTimeToTime(entry.lastModFileTimeDate);

    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        // Only a regular file is ever replaced; never a folder, link or device.
        if (!S_ISREG(st.st_mode))
            return skip(entry, "something other than a file is in its place");
        constexpr const char* kKept = "the existing file was kept";
        switch (m_overwriteMode) {
        case TUZOverwriteMode::Always:
            break;
        case TUZOverwriteMode::Prompt:
        case TUZOverwriteMode::Never:
            return skip(entry, kKept);
        case TUZOverwriteMode::ifNewer:
            if (!(entryTime > st.st_mtim.tv_sec))
                return skip(entry, kKept);
            break;
        case TUZOverwriteMode::ifOlder:
            if (!(entryTime < st.st_mtim.tv_sec))
                return skip(entry, kKept);
            break;
        }
        if (!(st.st_mode & S_IWUSR) && !m_replaceReadOnly)
            return skip(entry, "the existing file is read-only");
        // Replacing rather than truncating keeps a hard link to another file from being written
        // through.
        if (::unlink(target.c_str()) != 0)
            return skip(entry, std::string("cannot replace the existing file: ") + std::strerror(errno));
    }
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return skip(entry, std::string("cannot create the file: ") + std::strerror(errno));
    if (!knownMethod) {
        // Handled like a file that fails its check: the entry leaves no file at its path, so a
        // file of that name left by an earlier package cannot pass for this package's part.
        ::close(fd);
        platform::Notify("Unknown Compression Method");
        ::unlink(target.c_str());
        return skip(entry, "unknown compression method " + std::to_string(method), true);
    }
    OutputFile out(fd);
    totalDeclared += entry.uncompressedSize;
    // Allocated once at its final size; a failure here only costs that.
    (void)::ftruncate(fd, static_cast<off_t>(entry.uncompressedSize));

    EntrySink sink(out, entry.uncompressedSize);
    bool dataOk = true;
    try {
        try {
            auto pumpMessages = [this] { pump(); };
            if (method == kMethodStored)
                copyStored(*m_archive, dataStart, entry.compressedSize, sink, pumpMessages);
            else
                inflateEntry(*m_archive, dataStart, entry.compressedSize, sink, pumpMessages);
        } catch (const EBiggerThanUncompressed&) {
            dataOk = false;
        }
        out.Flush();
        if (dataOk) {
            struct timespec times[2] = {{0, UTIME_OMIT}, {entryTime, 0}};
            ::futimens(fd, times);
            mode_t mode = unixModeOf(entry);
            if (m_retainAttributes && mode != 0)
                ::fchmod(fd, safeFileMode(mode));
        }
        out.Close();
    } catch (...) {
        // A half-written file (zero-filled up to its preset size) must not be mistaken for the
        // part by whoever reads the folder next.
        ::unlink(target.c_str());
        throw;
    }
    // A file shorter than declared would otherwise keep the zero bytes of its preset size.
    if (dataOk && sink.Crc() == entry.crc32 && sink.Written() == entry.uncompressedSize)
        return true;
    ::unlink(target.c_str());
    if (!dataOk)
        return skip(entry, "larger than its declared size", true);
    if (sink.Written() != entry.uncompressedSize)
        return skip(entry, "smaller than its declared size", true);
    return skip(entry, "CRC mismatch", true);
}

} // namespace quillet
