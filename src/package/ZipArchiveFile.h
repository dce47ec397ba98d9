#pragma once
// The archive as a read-only byte source. Every read of the reader goes through ReadAt, which
// never reads past the end of the file: callers compare the count it returns with the count they
// asked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillet {

class ZipArchiveFile {
public:
    // Opens path for reading. Raises EFOpenError when it is missing, not a regular file or cannot be
    // opened.
    explicit ZipArchiveFile(const std::string& path);
    ~ZipArchiveFile();
    ZipArchiveFile(const ZipArchiveFile&) = delete;
    ZipArchiveFile& operator=(const ZipArchiveFile&) = delete;

    std::uint64_t Size() const { return m_size; }
    std::uint64_t Device() const { return m_device; }
    std::uint64_t Inode() const { return m_inode; }
    std::int64_t MtimeNs() const { return m_mtimeNs; }

    // Copies up to count bytes starting at offset into dest and returns how many were copied: fewer
    // than count only when the file ends first (0 for an offset at or past the end) or a read fails.
    // Small reads are served from an 8192-byte buffer.
    std::size_t ReadAt(std::uint64_t offset, void* dest, std::size_t count);

    // True when [offset, offset + count) lies inside the file (without overflow).
    bool Holds(std::uint64_t offset, std::uint64_t count) const { return offset <= m_size && count <= m_size - offset; }

private:
    std::size_t readRaw(std::uint64_t offset, unsigned char* dest, std::size_t count);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::int64_t m_mtimeNs = 0;
    std::vector<unsigned char> m_buffer;
    std::uint64_t m_bufferStart = 0;
    std::size_t m_bufferLength = 0;
};

} // namespace quillet
