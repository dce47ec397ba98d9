#pragma once
// On-disk layout of the ZIP records the reader understands. Every field has a named offset next to
// its record's signature and fixed size; all multi-byte numbers are little-endian and unaligned, so
// they are assembled byte by byte (never by casting a pointer).

#include <cstddef>
#include <cstdint>

namespace quillet::zipformat {

// End of central directory record: 22 bytes, then the archive comment.
inline constexpr std::uint32_t kEndCentralSig = 0x06054b50;
inline constexpr std::size_t kEndCentralSize = 22;
inline constexpr std::size_t kEcThisDisk = 4;
inline constexpr std::size_t kEcCdStartDisk = 6;
inline constexpr std::size_t kEcEntriesThisDisk = 8;
inline constexpr std::size_t kEcTotalEntries = 10;
inline constexpr std::size_t kEcCdSize = 12;
inline constexpr std::size_t kEcCdOffset = 16;
inline constexpr std::size_t kEcCommentLength = 20;
inline constexpr std::size_t kMaxCommentLength = 0xFFFF;
// The end record can only start within this many bytes of the end of the file.
inline constexpr std::size_t kEndSearchSpan = kEndCentralSize + kMaxCommentLength; // 65557

// ZIP64 end of central directory locator: 20 bytes, immediately before the end record.
inline constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kZlDisk = 4;
inline constexpr std::size_t kZlRecordOffset = 8;
inline constexpr std::size_t kZlTotalDisks = 16;

// ZIP64 end of central directory record: the first 56 bytes are read.
inline constexpr std::uint32_t kZip64EndSig = 0x06064b50;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZeRecordSize = 4;
inline constexpr std::size_t kZeVersionMadeBy = 12;
inline constexpr std::size_t kZeVersionNeeded = 14;
inline constexpr std::size_t kZeThisDisk = 16;
inline constexpr std::size_t kZeCdStartDisk = 20;
inline constexpr std::size_t kZeEntriesThisDisk = 24;
inline constexpr std::size_t kZeTotalEntries = 32;
inline constexpr std::size_t kZeCdSize = 40;
inline constexpr std::size_t kZeCdOffset = 48;

// Central directory file header: 46 bytes, then name, extra field and comment.
inline constexpr std::uint32_t kCentralSig = 0x02014b50;
inline constexpr std::size_t kCentralSize = 46;
inline constexpr std::size_t kChVersionMadeBy = 4;
inline constexpr std::size_t kChVersionNeeded = 6;
inline constexpr std::size_t kChFlags = 8;
inline constexpr std::size_t kChMethod = 10;
inline constexpr std::size_t kChTimeDate = 12;
inline constexpr std::size_t kChCrc = 16;
inline constexpr std::size_t kChCompressedSize = 20;
inline constexpr std::size_t kChUncompressedSize = 24;
inline constexpr std::size_t kChNameLength = 28;
inline constexpr std::size_t kChExtraLength = 30;
inline constexpr std::size_t kChCommentLength = 32;
inline constexpr std::size_t kChDiskStart = 34;
inline constexpr std::size_t kChInternalAttributes = 36;
inline constexpr std::size_t kChExternalAttributes = 38;
inline constexpr std::size_t kChLocalHeaderOffset = 42;

// Local file header: 30 bytes, then name and extra field, then the entry's data.
inline constexpr std::uint32_t kLocalSig = 0x04034b50;
inline constexpr std::size_t kLocalSize = 30;
inline constexpr std::size_t kLhVersionNeeded = 4;
inline constexpr std::size_t kLhFlags = 6;
inline constexpr std::size_t kLhMethod = 8;
inline constexpr std::size_t kLhTimeDate = 10;
inline constexpr std::size_t kLhCrc = 14;
inline constexpr std::size_t kLhCompressedSize = 18;
inline constexpr std::size_t kLhUncompressedSize = 22;
inline constexpr std::size_t kLhNameLength = 26;
inline constexpr std::size_t kLhExtraLength = 28;
// Bytes of the data descriptor skipped after an entry's data when kFlagDataDescriptor is set.
inline constexpr std::size_t kDataDescriptorSize = 16;

// The fields a central directory file header and a local file header have in common, with their
// offsets in one kind of header; the central header has "version made by" in front, so its
// offsets are those of the local header plus 2.
struct FileHeaderLayout {
    std::uint32_t signature;
    std::size_t size;
    std::size_t versionNeeded;
    std::size_t flags;
    std::size_t method;
    std::size_t timeDate;
    std::size_t crc;
    std::size_t compressedSize;
    std::size_t uncompressedSize;
    std::size_t nameLength;
    std::size_t extraLength;
};
inline constexpr FileHeaderLayout kCentralLayout{
    kCentralSig, kCentralSize,      kChVersionNeeded,    kChFlags,      kChMethod,     kChTimeDate,
    kChCrc,      kChCompressedSize, kChUncompressedSize, kChNameLength, kChExtraLength};
inline constexpr FileHeaderLayout kLocalLayout{kLocalSig,           kLocalSize,    kLhVersionNeeded, kLhFlags,
                                               kLhMethod,           kLhTimeDate,   kLhCrc,           kLhCompressedSize,
                                               kLhUncompressedSize, kLhNameLength, kLhExtraLength};

// Extra field records: tag (2), data size (2), data.
inline constexpr std::size_t kExtraHeaderSize = 4;
inline constexpr std::uint16_t kZip64ExtraTag = 0x0001;
// A ZIP64 record at the start of a local header's extra field: header plus the two sizes and an
// offset and disk number that local headers usually leave out.
inline constexpr std::size_t kLocalZip64ExtraSize = 32;

// Field values.
inline constexpr std::uint16_t kMax16 = 0xFFFF;
inline constexpr std::uint32_t kMax32 = 0xFFFFFFFF;
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
// Host systems (high byte of "version made by").
inline constexpr std::uint8_t kHostMsDos = 0;
inline constexpr std::uint8_t kHostUnix = 3;
inline constexpr std::uint8_t kHostMacOsX = 19;

inline std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const unsigned char* p) {
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

} // namespace quillet::zipformat
