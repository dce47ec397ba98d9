// TZipReader: the archive file, the properties and the small format helpers shared by directory
// reading (ZipDirectory.cpp) and extraction (ZipExtract.cpp).
#include "package/ZipReader.h"

#include "package/ZipArchiveFile.h"
#include "package/ZipFormat.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {
// Reads shorter than this are served from one buffer of this size; reads of this size or more go
// straight to the file.
constexpr std::size_t kReadBufferSize = 8192;

// Only ASCII letters are folded, so two UTF-8 names that differ only in the case of a non-ASCII
// letter count as different.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}
} // namespace

// ---- ZipArchiveFile ---------------------------------------------------------------------------

namespace {
// What a path names when it is not a file, for the cause of "Cannot open file".
std::string notAFileCause(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder, not a file";
    if (S_ISFIFO(mode))
        return "a named pipe (FIFO), not a file";
    if (S_ISSOCK(mode))
        return "a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a file";
    return "not a regular file";
}
} // namespace

// Each failure closes the descriptor before it throws EFOpenError. A constructor that throws never
// runs the destructor, so nothing else would close it.
ZipArchiveFile::ZipArchiveFile(const std::string& path) : m_buffer(kReadBufferSize) {
    // Opened without blocking: opening a named pipe for reading would otherwise wait for a writer
    // forever. The type is checked before anything is read.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        throw EFOpenError(path, std::strerror(errno));
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        // errno is saved first because the close below may overwrite it.
        const int code = errno;
        ::close(m_fd);
        m_fd = -1;
        throw EFOpenError(path, std::strerror(code));
    }
    // A folder opens fine for reading on this platform, but it is no archive.
    if (!S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw EFOpenError(path, notAFileCause(st.st_mode));
    }
    // Blocking reads are restored once the file is known to be regular. If F_GETFL fails, the
    // flags are left as they are.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    // The size is fixed at open. ReadAt clamps every read to it, so bytes appended to the file
    // later are never seen.
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_device = static_cast<std::uint64_t>(st.st_dev);
    m_inode = static_cast<std::uint64_t>(st.st_ino);
    // The modification time is kept in nanoseconds. For example, tv_sec 2 and tv_nsec 5 give
    // 2000000005.
    m_mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

ZipArchiveFile::~ZipArchiveFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Loops until count bytes are read, and retries interrupted reads. It stops quietly at end of file
// or on an error, so a short result is the only sign of either.
std::size_t ZipArchiveFile::readRaw(std::uint64_t offset, unsigned char* dest, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = ::pread(m_fd, dest + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// The result is shorter than count only at end of file or after a read error; callers compare it
// with what they asked for. For example, with m_size 100, offset 90 and count 20, count is clamped
// to 10.
std::size_t ZipArchiveFile::ReadAt(std::uint64_t offset, void* dest, std::size_t count) {
    if (offset >= m_size || count == 0)
        return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
    auto* out = static_cast<unsigned char*>(dest);
    if (count >= kReadBufferSize)
        return readRaw(offset, out, count);
    // offset >= m_bufferStart is tested first, so the subtraction cannot wrap. Example: with a
    // buffer at 1000 holding 8192 bytes, a request at 9000 for 300 bytes needs 9000 - 1000 + 300 =
    // 8300 > 8192, so the buffer is refilled from 9000.
    bool inBuffer = offset >= m_bufferStart && offset - m_bufferStart + count <= m_bufferLength;
    if (!inBuffer) {
        m_bufferStart = offset;
        m_bufferLength = readRaw(offset, m_buffer.data(), m_buffer.size());
    }
    // After a short refill, available can be less than count, and only the bytes that were read
    // are copied.
    std::size_t available = m_bufferLength - static_cast<std::size_t>(offset - m_bufferStart);
    std::size_t n = std::min(count, available);
    std::memcpy(out, m_buffer.data() + (offset - m_bufferStart), n);
    return n;
}

// ---- TSortedZip -------------------------------------------------------------------------------

void TSortedZip::Add(TZipHeaderInfo entry) {
    // Entries are keyed by disk and local header offset. Two entries that point at the same local
    // header raise EDuplicateObjectIndex.
    Key key{entry.diskNumberStart, entry.relativeOffset};
    if (!m_entries.try_emplace(key, std::move(entry)).second)
        throw EDuplicateObjectIndex();
}

TZipHeaderInfo* TSortedZip::Find(std::uint32_t disk, std::uint64_t offset) {
    auto it = m_entries.find(Key{disk, offset});
    return it == m_entries.end() ? nullptr : &it->second;
}

bool TZipHeaderInfo::IsEncrypted() const {
    return (flags & zipformat::kFlagEncrypted) != 0;
}

// ---- TZipReader properties --------------------------------------------------------------------

TZipReader::TZipReader() = default;
TZipReader::~TZipReader() = default;

void TZipReader::SetZipName(const std::string& name) {
    if (equalIgnoringCase(name, m_zipName)) {
        // Same archive by name: the directory stays cached. The spelling is kept because this file
        // system tells letter case apart; LoadDirectory re-reads if it turns out to be another file.
        m_zipName = name;
        return;
    }
    // Any other name drops the cached directory and closes the open archive, so the next open
    // reads the new path.
    m_zipName = name;
    discardDirectory();
    closeArchive();
}

// Only one trailing slash is removed, and "/" is left as it is. For example, "/tmp/" becomes
// "/tmp" and "a//" becomes "a/".
void TZipReader::SetDestDir(const std::string& folder) {
    m_destDir = folder;
    if (m_destDir.size() > 1 && m_destDir.back() == '/')
        m_destDir.pop_back();
}

// The archive is opened lazily and stays open until closeArchive. ExtractAll calls closeArchive
// unless m_keepZipOpen is set.
void TZipReader::openArchive() {
    if (!m_archive)
        m_archive = std::make_unique<ZipArchiveFile>(m_zipName);
}

void TZipReader::closeArchive() {
    m_archive.reset();
}

void TZipReader::discardDirectory() {
    m_entries.Clear();
    m_endCentral = TEndCentral{};
    m_directoryLoaded = false;
    // The stamp is reset along with the entries, so the next LoadDirectory reads the directory
    // again.
    m_stamp = FileStamp{};
}

// EUserCanceled leaves through every caller. ExtractAll's handler closes the archive and rethrows
// it.
void TZipReader::pump() const {
    if (m_doProcessMessages)
        platform::PumpMessages();
    // After the pump: the window's stop button is handled there.
    if (platform::StopRequested())
        throw EUserCanceled();
}

bool TZipReader::skip(const TZipHeaderInfo& entry, std::string reason, bool damaged) {
    m_skipped.push_back({entry.FullName(), std::move(reason), damaged});
    // Returns false so that callers can write "return skip(...)". damaged marks entries whose data
    // failed a check, as opposed to entries left out by choice.
    return false;
}

// ---- Format helpers ---------------------------------------------------------------------------

std::uint32_t ClampDosDateTime(std::uint32_t v) {
    // Bits 0-4 hold seconds/2, 5-10 minutes, 11-15 hours, 16-20 day, 21-24 month and 25-31 years
    // since 1980. Each field is forced into a valid range; for example, a month of 0 becomes 1,
    // and seconds2 31 becomes 29 (58 s).
    std::uint32_t seconds2 = v & 0x1F;
    std::uint32_t minutes = (v >> 5) & 0x3F;
    std::uint32_t hours = (v >> 11) & 0x1F;
    std::uint32_t day = (v >> 16) & 0x1F;
    std::uint32_t month = (v >> 21) & 0x0F;
    std::uint32_t year = (v >> 25) & 0x7F; // since 1980
    seconds2 = std::min<std::uint32_t>(seconds2, 29);
    minutes = std::min<std::uint32_t>(minutes, 59);
    hours = std::min<std::uint32_t>(hours, 23);
    day = std::max<std::uint32_t>(day, 1);
    month = std::clamp<std::uint32_t>(month, 1, 12);
    // A year field of up to 127 is capped at 119, which is 2099.
    year = std::min<std::uint32_t>(year, 2099 - 1980);
    return seconds2 | (minutes << 5) | (hours << 11) | (day << 16) | (month << 21) | (year << 25);
}

// The fields are read as local time. tm_isdst -1 lets mktime decide on daylight saving, and mktime
// moves a day past the end of its month into the next month.
std::time_t DosDateTimeToTime(std::uint32_t dosDateTime) {
    std::uint32_t v = ClampDosDateTime(dosDateTime);
    std::tm tm{};
    tm.tm_sec = static_cast<int>((v & 0x1F) * 2);
    tm.tm_min = static_cast<int>((v >> 5) & 0x3F);
    tm.tm_hour = static_cast<int>((v >> 11) & 0x1F);
    tm.tm_mday = static_cast<int>((v >> 16) & 0x1F);
    tm.tm_mon = static_cast<int>((v >> 21) & 0x0F) - 1;
    // tm_year counts from 1900, so a stored year of 44 becomes 124, which is 2024.
    tm.tm_year = static_cast<int>((v >> 25) & 0x7F) + 80;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Bytes below 0x80 are copied unchanged. Each other byte is looked up in the table and written as
// two or three UTF-8 bytes, so the output is at most three times the size of the input.
std::string Cp437ToUtf8(const std::string& bytes) {
    // Code points of bytes 0x80-0xFF of code page 437.
    static constexpr char16_t kHigh[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
        0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
        0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
        0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
        0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
        0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
        0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
        0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
        0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
        0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        unsigned cp = kHigh[c - 0x80];
        // A char16_t code point is below 0x10000, so three bytes always suffice. For example,
        // 0x1234 becomes E1 88 B4.
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        }
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

} // namespace quillet
