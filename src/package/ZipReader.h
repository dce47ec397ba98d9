#pragma once
// TZipReader: reads the central directory of a ZIP archive and extracts its entries into a folder
// tree. The reader only reads archives. Stored and deflated entries are supported (deflate through
// zlib's raw inflate); every file written is checked against its CRC-32.
//
// The reader is built for untrusted packages: every size and offset read from the archive is
// checked against the archive's size before use, no entry is ever written outside DestDir, no
// symbolic link, device or other special file is created, only plain permission bits are applied,
// and the bytes one package may expand to are capped (MaxTotalUncompressed).
//
// Entry names use "/" as the folder separator ("\" in a name is read as "/" too). A name written on
// MS-DOS without the UTF-8 flag is converted from code page 437 to UTF-8; other names are kept as
// bytes.
//
// One instance is meant to live for the whole run: it caches the directory of the last archive and
// reads it again only when ZipName changes or the file changed on disk. Not thread-safe; while
// LoadDirectory or ExtractAll runs, platform::PumpMessages() may be called between blocks, and the
// window code it runs must not use the same reader.

#include "text/Errors.h"
#include "text/StrUtils.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillet {

// A message text fixed when the program is built, written as a string literal where an error class
// names it (FixedMessageError<Base, "text">); deliberately not explicit so the literal converts.
template <std::size_t N>
struct FixedText {
    char text[N];
    constexpr FixedText(const char (&literal)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = literal[i];
    }
};

// An error of class Base that always carries the message Text. Each error class below derives
// from one and stays a class of its own, so two errors with the same text are still caught apart.
template <class Base, FixedText Text>
class FixedMessageError : public Base {
public:
    FixedMessageError() : Base(Text.text) {}
};

// Base of every error the reader raises itself.
class EZipReaderError : public Error {
public:
    using Error::Error;
};

// The archive has no end of central directory record.
class EIncompleteZip : public FixedMessageError<EZipReaderError, "Incomplete Zip File"> {};

// The archive is taken as not being a ZIP file at all; only raised with IncompleteZipMode
// izAssumeNotAZip.
class ENotAZipFile : public FixedMessageError<EZipReaderError, "Not a valid zip file!"> {};

// The central directory is damaged and could not be rebuilt from the local headers.
class EBadZipFile : public FixedMessageError<EZipReaderError, "Not a valid zip file!"> {};

// Two entries claim the same disk and local header offset.
class EDuplicateObjectIndex : public FixedMessageError<EZipReaderError, "Duplicate Object index"> {};

// The archive ends before an entry's data (or its local header) does.
class EFatalUnzipError : public FixedMessageError<EZipReaderError, "Premature end of file reached"> {};

// An output file accepted fewer bytes than were written to it. cause() holds the operating
// system's reason ("No space left on device"), empty when it is not known.
class ECantWriteUCF : public FixedMessageError<EZipReaderError, "Cant write uncompressed file"> {
public:
    ECantWriteUCF() = default;
    explicit ECantWriteUCF(std::string cause) : m_cause(std::move(cause)) {}
    const std::string& cause() const noexcept { return m_cause; }

private:
    std::string m_cause;
};

// A stop was requested (platform::RequestStop) while the reader was working. The archive is
// closed; files written before stay, the one being written is removed.
class EUserCanceled : public FixedMessageError<EZipReaderError, "User Aborted Operation"> {};

// An entry produced more bytes than its declared uncompressed size. Handled inside the reader (the
// entry's file is deleted); never reaches the caller.
class EBiggerThanUncompressed : public FixedMessageError<EZipReaderError, "File is larger than uncompressed size!"> {};

// The entries of one package declare more uncompressed bytes than MaxTotalUncompressed allows. The
// message names the entry and the limit.
class EZipTooLarge : public EZipReaderError {
public:
    using EZipReaderError::EZipReaderError;
};

// The archive file cannot be opened ("Cannot open file <path>"); raised by the file layer. cause()
// says why when it is known: the operating system's reason ("Permission denied") or what the path
// names instead of a file ("a folder, not a file").
class EFOpenError : public Error {
public:
    explicit EFOpenError(const std::string& path, std::string cause = {})
        : Error("Cannot open file " + path), m_cause(std::move(cause)) {}
    const std::string& cause() const noexcept { return m_cause; }

private:
    std::string m_cause;
};

// Base of the deflate errors.
class EZLibError : public Error {
public:
    using Error::Error;
};

// zlib rejected an entry's deflate data.
class EZCompressionError : public FixedMessageError<EZLibError, "error"> {};

// What ExtractAll does when a file already exists at an entry's target path. Prompt asks nobody (no
// prompt handler exists) and keeps the existing file, like Never.
enum class TUZOverwriteMode { Prompt, Always, Never, ifNewer, ifOlder };
// What LoadDirectory does when the archive has no end record.
enum class TIncompleteZipMode { izAssumeMulti, izAssumeBad, izAssumeNotAZip };
// Order of EntryList; only ByNone (local header order) exists.
enum class TZipSortMode { ByNone };
// When MS-DOS names are converted from code page 437.
enum class TOEMConvert { oemAlways, oemNever, oemFlexible };

// One entry of the archive, filled from a central directory file header (or, during recovery,
// from a local header).
struct TZipHeaderInfo {
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t compressionMethod = 0;
    // MS-DOS time in the low 16 bits, date in the high 16 bits.
    std::uint32_t lastModFileTimeDate = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t fileNameLength = 0;
    std::uint16_t extraFieldLength = 0;
    std::uint16_t fileCommentLength = 0;
    std::uint32_t diskNumberStart = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t relativeOffset = 0; // of the local header
    std::uint64_t headerOffset = 0;   // of this central directory header
    // The name split after its last "/": directory keeps the trailing "/" ("word/", empty for a name
    // without one), fileName is empty for a folder entry ("word/").
    std::string directory;
    std::string fileName;
    bool selected = false;

    std::string FullName() const { return directory + fileName; }
    bool IsEncrypted() const;
};

// The end of central directory record, with the ZIP64 records when the archive has them.
struct TEndCentral {
    std::uint32_t thisDisk = 0;
    std::uint32_t cdStartDisk = 0;
    std::uint64_t entriesThisDisk = 0;
    std::uint64_t totalEntries = 0;
    std::uint64_t cdSize = 0;
    std::uint64_t cdOffset = 0;
    std::uint16_t commentLength = 0;
    std::uint64_t commentPosition = 0;

    bool hasZip64 = false;
    std::uint32_t zip64LocatorDisk = 0;
    std::uint64_t zip64RecordOffset = 0;
    std::uint32_t zip64TotalDisks = 0;
    std::uint64_t zip64RecordSize = 0;
    std::uint16_t zip64VersionMadeBy = 0;
    std::uint16_t zip64VersionNeeded = 0;
};

// An entry ExtractAll left out without raising an error, and why.
struct TSkippedEntry {
    std::string name;   // the entry's full name ("word/document.xml")
    std::string reason; // "CRC mismatch", "cannot create the file: Permission denied", ...
    // True when the entry's data itself is bad (CRC or size check failed, unknown compression
    // method), false when the entry was left out for another reason (encrypted, unsafe name, the
    // target could not be created).
    bool damaged = false;
};

// The entries of an archive ordered by (disk number, local header offset), ascending: the order in
// which their data lies in the archive.
class TSortedZip {
public:
    using Key = std::pair<std::uint32_t, std::uint64_t>;
    using Map = std::map<Key, TZipHeaderInfo>;

    // Adds entry; raises EDuplicateObjectIndex when an entry with the same disk and local header
    // offset is already present (a damaged or hostile directory).
    void Add(TZipHeaderInfo entry);
    // The entry at that disk and local header offset, or nullptr.
    TZipHeaderInfo* Find(std::uint32_t disk, std::uint64_t offset);
    void Clear() { m_entries.clear(); }
    std::size_t Count() const { return m_entries.size(); }

    Map::iterator begin() { return m_entries.begin(); }
    Map::iterator end() { return m_entries.end(); }
    Map::const_iterator begin() const { return m_entries.begin(); }
    Map::const_iterator end() const { return m_entries.end(); }

private:
    Map m_entries;
};

// The read-only archive file; see ZipReader.cpp.
class ZipArchiveFile;

class TZipReader {
public:
    // Properties start at their defaults: DoAll, RecreateDirs false; RetainAttributes,
    // DoProcessMessages true; OverwriteMode Prompt; MaxTotalUncompressed 1 GiB.
    TZipReader();
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    const std::string& ZipName() const { return m_zipName; }
    // A name equal to the current one ignoring letter case keeps the cached directory (the new
    // spelling is stored; LoadDirectory still notices when it is a different file). Any other name
    // discards the directory and closes the archive.
    void SetZipName(const std::string& name);

    const std::string& DestDir() const { return m_destDir; }
    // Stores the folder without one trailing "/" ("/" itself stays "/"). Empty means the current
    // folder.
    void SetDestDir(const std::string& folder);

    bool DoAll() const { return m_doAll; }
    void SetDoAll(bool value) { m_doAll = value; }
    bool RecreateDirs() const { return m_recreateDirs; }
    void SetRecreateDirs(bool value) { m_recreateDirs = value; }
    bool RetainAttributes() const { return m_retainAttributes; }
    void SetRetainAttributes(bool value) { m_retainAttributes = value; }
    TUZOverwriteMode OverwriteMode() const { return m_overwriteMode; }
    void SetOverwriteMode(TUZOverwriteMode mode) { m_overwriteMode = mode; }
    TIncompleteZipMode IncompleteZipMode() const { return m_incompleteZipMode; }
    void SetIncompleteZipMode(TIncompleteZipMode mode) { m_incompleteZipMode = mode; }
    TZipSortMode SortMode() const { return m_sortMode; }
    void SetSortMode(TZipSortMode mode) { m_sortMode = mode; }
    bool DoProcessMessages() const { return m_doProcessMessages; }
    void SetDoProcessMessages(bool value) { m_doProcessMessages = value; }
    bool KeepZipOpen() const { return m_keepZipOpen; }
    void SetKeepZipOpen(bool value) { m_keepZipOpen = value; }
    // When set, a read-only file at a target path loses its read-only state and is replaced;
    // otherwise that entry is skipped.
    bool ReplaceReadOnly() const { return m_replaceReadOnly; }
    void SetReplaceReadOnly(bool value) { m_replaceReadOnly = value; }
    TOEMConvert OEMConvert() const { return m_oemConvert; }
    void SetOEMConvert(TOEMConvert mode) { m_oemConvert = mode; }
    // Wildcard patterns ("*", "?") matched, lower-cased, against each entry's full name when DoAll is
    // false. Cleared by ExtractAll.
    StringList& FilesList() { return m_filesList; }
    // Upper bound on the uncompressed bytes ExtractAll writes for one archive (the sum of the
    // declared sizes of the entries it writes). Passing it raises EZipTooLarge.
    std::uint64_t MaxTotalUncompressed() const { return m_maxTotalUncompressed; }
    void SetMaxTotalUncompressed(std::uint64_t bytes) { m_maxTotalUncompressed = bytes; }

    // Reads the central directory of ZipName into Entries(), unless the cached one is still valid.
    // Raises EFOpenError when the file is missing or cannot be opened and EBadZipFile when the
    // directory is damaged and cannot be rebuilt from the local headers (both also clear ZipName
    // and the directory). An archive without an end record raises nothing here: the directory stays
    // unloaded and ExtractAll raises EIncompleteZip. A zero-byte file is an empty archive.
    void LoadDirectory();

    // Loads the directory (raising EIncompleteZip when the archive has no end record) and writes
    // every selected entry below DestDir, in the order of the entries' data in the archive. Returns
    // the number of entries extracted: files whose CRC-32 and size matched, and folder entries
    // whose folder could be made. Entries that are skipped without an error (not counted): files
    // and folders that cannot be created or would not lie below DestDir, names holding a NUL byte,
    // encrypted entries, symbolic links and other special files, unknown compression methods
    // (reported through platform::Notify with "Unknown Compression Method"; like a failed check,
    // such an entry removes the file at its path) and files that fail their CRC-32 or size check
    // (deleted). Raises the errors of LoadDirectory, EFatalUnzipError, EZCompressionError,
    // ECantWriteUCF and EZipTooLarge; files written before the error stay on disk, the file of the
    // entry being written is removed. The archive is closed and FilesList cleared afterwards in
    // every case. Entries left out are listed in SkippedEntries().
    //
    // Both operations look for a stop request (platform::StopRequested) before each directory
    // header, each entry and each block of entry data, and raise EUserCanceled when there is one.
    int ExtractAll();

    // The entries the last ExtractAll left out without an error, in extraction order.
    const std::vector<TSkippedEntry>& SkippedEntries() const { return m_skipped; }

    // The loaded directory (empty before LoadDirectory).
    const TSortedZip& Entries() const { return m_entries; }
    const TEndCentral& EndCentral() const { return m_endCentral; }

private:
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

    void openArchive();
    void closeArchive();
    void discardDirectory();
    // LoadDirectory without dropping EIncompleteZip; keepOpen leaves the archive open on success.
    void loadDirectoryStrict(bool keepOpen);
    void readDirectory();
    bool findEndCentral();
    bool readCentralHeader(std::uint64_t& pos, TZipHeaderInfo& entry);
    void parseZip64Extra(const unsigned char* extra, std::size_t length, TZipHeaderInfo& entry) const;
    std::string convertName(const std::string& raw, std::uint16_t versionMadeBy, std::uint16_t flags) const;
    bool recoveryScan();
    void pump() const;

    bool selectEntry(const TZipHeaderInfo& entry) const;
    bool extractEntry(const TZipHeaderInfo& entry, std::uint64_t& totalDeclared);
    bool extractFolder(const TZipHeaderInfo& entry);
    // Records why entry was left out; returns false for use as the extraction result.
    bool skip(const TZipHeaderInfo& entry, std::string reason, bool damaged = false);

    std::string m_zipName;
    std::string m_destDir;
    bool m_doAll = false;
    bool m_recreateDirs = false;
    bool m_retainAttributes = true;
    TUZOverwriteMode m_overwriteMode = TUZOverwriteMode::Prompt;
    TIncompleteZipMode m_incompleteZipMode = TIncompleteZipMode::izAssumeMulti;
    TZipSortMode m_sortMode = TZipSortMode::ByNone;
    bool m_doProcessMessages = true;
    bool m_keepZipOpen = false;
    bool m_replaceReadOnly = false;
    TOEMConvert m_oemConvert = TOEMConvert::oemAlways;
    StringList m_filesList;
    std::uint64_t m_maxTotalUncompressed = std::uint64_t{1} << 30;

    std::unique_ptr<ZipArchiveFile> m_archive;
    TSortedZip m_entries;
    TEndCentral m_endCentral;
    bool m_directoryLoaded = false;
    FileStamp m_stamp;
    std::vector<TSkippedEntry> m_skipped;
};

// The MS-DOS date and time value with every out-of-range field clamped: seconds/2 above 29 to 29,
// minutes above 59 to 59, hours above 23 to 23, day 0 to 1, month 0 to 1 and above 12 to 12, year
// 2100 or later to 2099. In-range values come back unchanged.
std::uint32_t ClampDosDateTime(std::uint32_t dosDateTime);
// The clamped MS-DOS date and time, read as local time, as a calendar time.
std::time_t DosDateTimeToTime(std::uint32_t dosDateTime);
// Bytes 0x80-0xFF of code page 437 as UTF-8; ASCII bytes unchanged.
std::string Cp437ToUtf8(const std::string& bytes);

} // namespace quillet
