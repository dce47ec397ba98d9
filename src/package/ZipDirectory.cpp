// Reading the central directory: the end record search, the ZIP64 records, the file headers and
// the rebuilding of a damaged directory from the local headers.
#include "package/ZipArchiveFile.h"
#include "package/ZipFormat.h"
#include "package/ZipReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillet {

using namespace zipformat;

namespace {
// Where RecoveryScan starts in a self-extracting archive (the program stub comes first).
constexpr std::uint64_t kExeStubSize = 14000;
// The signature search looks at this many candidate positions between two message pumps.
constexpr std::size_t kScanPumpInterval = 10240;

bool endsWithExe(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return ext == ".exe";
}

// a + b, or false when the sum does not fit.
bool addChecked(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) {
    sum = a + b;
    return sum >= a;
}

// A field of the end record holding its maximum value stands for the wider one of the ZIP64
// record, which then replaces it.
template <class Field, class Max, class Wide>
void takeWideAtMax(Field& field, Max max, Wide wide) {
    if (field == max)
        field = wide;
}

// Reads the fixed part of a file header of the given kind at pos into h (room for layout.size
// bytes) and fills the fields both kinds of header share. False, with entry untouched, when the
// archive ends inside the header or the signature is not the header's.
bool readFileHeader(ZipArchiveFile& archive, std::uint64_t pos, const FileHeaderLayout& layout, unsigned char* h,
                    TZipHeaderInfo& entry) {
    if (archive.ReadAt(pos, h, layout.size) != layout.size || le32(h) != layout.signature)
        return false;
    entry.versionNeeded = le16(h + layout.versionNeeded);
    entry.flags = le16(h + layout.flags);
    entry.compressionMethod = le16(h + layout.method);
    entry.lastModFileTimeDate = le32(h + layout.timeDate);
    entry.crc32 = le32(h + layout.crc);
    entry.compressedSize = le32(h + layout.compressedSize);
    entry.uncompressedSize = le32(h + layout.uncompressedSize);
    entry.fileNameLength = le16(h + layout.nameLength);
    entry.extraFieldLength = le16(h + layout.extraLength);
    return true;
}

void splitName(const std::string& name, TZipHeaderInfo& entry) {
    auto slash = name.rfind('/');
    if (slash == std::string::npos) {
        entry.directory.clear();
        entry.fileName = name;
    } else {
        entry.directory = name.substr(0, slash + 1);
        entry.fileName = name.substr(slash + 1);
    }
}
} // namespace

void TZipReader::LoadDirectory() {
    try {
        loadDirectoryStrict(false);
    } catch (const EIncompleteZip&) {
        // No end record: dropped here on purpose; ExtractAll raises it to the caller.
    }
}

void TZipReader::loadDirectoryStrict(bool keepOpen) {
    try {
        openArchive();
        FileStamp stamp{m_archive->Device(), m_archive->Inode(), m_archive->Size(), m_archive->MtimeNs()};
        if (!m_directoryLoaded || !(stamp == m_stamp)) {
            discardDirectory();
            readDirectory();
            m_stamp = stamp;
            m_directoryLoaded = true;
        }
        if (!keepOpen && !m_keepZipOpen)
            closeArchive();
    } catch (const EIncompleteZip&) {
        closeArchive();
        throw;
    } catch (...) {
        closeArchive();
        discardDirectory();
        m_zipName.clear();
        throw;
    }
}

void TZipReader::readDirectory() {
    if (!findEndCentral()) {
        switch (m_incompleteZipMode) {
        case TIncompleteZipMode::izAssumeMulti:
            throw EIncompleteZip();
        case TIncompleteZipMode::izAssumeNotAZip:
            throw ENotAZipFile();
        case TIncompleteZipMode::izAssumeBad:
            if (!recoveryScan())
                throw EBadZipFile();
            return;
        }
    }
    std::uint64_t pos = m_endCentral.cdOffset;
    TZipHeaderInfo* previous = nullptr;
    // Each header read moves pos forward by at least 46 bytes, so a huge declared count still ends at
    // the end of the file.
    for (std::uint64_t i = 0; i < m_endCentral.totalEntries; ++i) {
        pump();
        TZipHeaderInfo entry;
        bool found = readCentralHeader(pos, entry);
        if (!found && previous && previous->extraFieldLength > 0) {
            // Some writers store a wrong extra field length: read again as if the previous header
            // had no extra field.
            pos -= previous->extraFieldLength;
            previous->extraFieldLength = 0;
            found = readCentralHeader(pos, entry);
        }
        if (!found) {
            if (!recoveryScan())
                throw EBadZipFile();
            return;
        }
        auto key = TSortedZip::Key{entry.diskNumberStart, entry.relativeOffset};
        try {
            m_entries.Add(std::move(entry));
        } catch (const EDuplicateObjectIndex&) {
            if (!recoveryScan())
                throw EBadZipFile();
            return;
        }
        previous = m_entries.Find(key.first, key.second);
    }
}

bool TZipReader::findEndCentral() {
    m_endCentral = TEndCentral{};
    const std::uint64_t size = m_archive->Size();
    if (size == 0)
        return true; // an empty archive
    if (size < kEndCentralSize)
        return false;
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kEndSearchSpan, size));
    const std::uint64_t bufferStart = size - length;
    std::vector<unsigned char> buf(length);
    if (m_archive->ReadAt(bufferStart, buf.data(), length) != length)
        return false;

    // The record closest to the end wins, even when it lies inside the comment of another one.
    std::size_t at = length - kEndCentralSize;
    for (;; --at) {
        if (buf[at] == 0x50 && le32(&buf[at]) == kEndCentralSig)
            break;
        if (at == 0)
            return false;
    }
    const unsigned char* ec = &buf[at];
    TEndCentral& end = m_endCentral;
    end.thisDisk = le16(ec + kEcThisDisk);
    end.cdStartDisk = le16(ec + kEcCdStartDisk);
    end.entriesThisDisk = le16(ec + kEcEntriesThisDisk);
    end.totalEntries = le16(ec + kEcTotalEntries);
    end.cdSize = le32(ec + kEcCdSize);
    end.cdOffset = le32(ec + kEcCdOffset);
    end.commentLength = le16(ec + kEcCommentLength);
    end.commentPosition = bufferStart + at + kEndCentralSize;

    if (at >= kZip64LocatorSize && le32(ec - kZip64LocatorSize) == kZip64LocatorSig) {
        const unsigned char* loc = ec - kZip64LocatorSize;
        end.zip64LocatorDisk = le32(loc + kZlDisk);
        end.zip64RecordOffset = le64(loc + kZlRecordOffset);
        end.zip64TotalDisks = le32(loc + kZlTotalDisks);
        unsigned char z[kZip64EndSize];
        // An unreadable ZIP64 record leaves the maximum values in place; the directory read then
        // fails and the local headers are scanned instead.
        if (m_archive->Holds(end.zip64RecordOffset, kZip64EndSize) &&
            m_archive->ReadAt(end.zip64RecordOffset, z, kZip64EndSize) == kZip64EndSize) {
            end.hasZip64 = true;
            end.zip64RecordSize = le64(z + kZeRecordSize);
            end.zip64VersionMadeBy = le16(z + kZeVersionMadeBy);
            end.zip64VersionNeeded = le16(z + kZeVersionNeeded);
            takeWideAtMax(end.thisDisk, kMax16, le32(z + kZeThisDisk));
            takeWideAtMax(end.cdStartDisk, kMax16, le32(z + kZeCdStartDisk));
            takeWideAtMax(end.entriesThisDisk, kMax16, le64(z + kZeEntriesThisDisk));
            takeWideAtMax(end.totalEntries, kMax16, le64(z + kZeTotalEntries));
            takeWideAtMax(end.cdSize, kMax32, le64(z + kZeCdSize));
            takeWideAtMax(end.cdOffset, kMax32, le64(z + kZeCdOffset));
        }
    }
    return end.thisDisk >= end.cdStartDisk;
}

bool TZipReader::readCentralHeader(std::uint64_t& pos, TZipHeaderInfo& entry) {
    unsigned char h[kCentralSize];
    if (!readFileHeader(*m_archive, pos, kCentralLayout, h, entry))
        return false;
    entry.versionMadeBy = le16(h + kChVersionMadeBy);
    entry.fileCommentLength = le16(h + kChCommentLength);
    entry.diskNumberStart = le16(h + kChDiskStart);
    entry.internalAttributes = le16(h + kChInternalAttributes);
    entry.externalAttributes = le32(h + kChExternalAttributes);
    entry.relativeOffset = le32(h + kChLocalHeaderOffset);
    entry.headerOffset = pos;

    std::string raw(entry.fileNameLength, '\0');
    std::uint64_t namePos = pos + kCentralSize;
    if (m_archive->ReadAt(namePos, raw.data(), raw.size()) != raw.size())
        return false;
    if (entry.extraFieldLength > 0) {
        std::vector<unsigned char> extra(entry.extraFieldLength);
        std::size_t got = m_archive->ReadAt(namePos + raw.size(), extra.data(), extra.size());
        parseZip64Extra(extra.data(), got, entry);
    }
    splitName(convertName(raw, entry.versionMadeBy, entry.flags), entry);
    pos = namePos + raw.size() + entry.extraFieldLength + entry.fileCommentLength;
    return true;
}

void TZipReader::parseZip64Extra(const unsigned char* extra, std::size_t length, TZipHeaderInfo& entry) const {
    std::size_t p = 0;
    while (length - p >= kExtraHeaderSize) {
        std::uint16_t tag = le16(extra + p);
        std::size_t size = le16(extra + p + 2);
        p += kExtraHeaderSize;
        if (size > length - p)
            return; // a record running past the field: ignore it
        if (tag == kZip64ExtraTag) {
            // Only the fields whose header value is at its maximum are present, in this order.
            const unsigned char* d = extra + p;
            std::size_t q = 0;
            auto take64 = [&](std::uint64_t& field) {
                if (field != kMax32)
                    return true;
                if (size - q < 8)
                    return false;
                field = le64(d + q);
                q += 8;
                return true;
            };
            if (!take64(entry.uncompressedSize) || !take64(entry.compressedSize) || !take64(entry.relativeOffset))
                return;
            if (entry.diskNumberStart == kMax16 && size - q >= 4)
                entry.diskNumberStart = le32(d + q);
            return;
        }
        p += size;
    }
}

std::string TZipReader::convertName(const std::string& raw, std::uint16_t versionMadeBy, std::uint16_t flags) const {
    std::string name = raw;
    std::replace(name.begin(), name.end(), '\\', '/');
    bool fromMsDos = (versionMadeBy >> 8) == kHostMsDos;
    bool utf8 = (flags & kFlagUtf8Name) != 0;
    bool convert = m_oemConvert == TOEMConvert::oemAlways ||
                   (m_oemConvert == TOEMConvert::oemFlexible && (versionMadeBy & 0x0B00) != 0x0B00);
    if (fromMsDos && !utf8 && convert)
        name = Cp437ToUtf8(name);
    return name;
}

bool TZipReader::recoveryScan() {
    m_entries.Clear();
    const std::uint64_t size = m_archive->Size();
    std::uint64_t pos = endsWithExe(m_zipName) ? kExeStubSize : 0;

    // Find the first local header signature. Each chunk holds kScanPumpInterval candidate
    // positions plus the three bytes a signature starting at the last of them needs.
    bool found = false;
    std::vector<unsigned char> chunk(kScanPumpInterval + 3);
    while (!found && pos + 4 <= size) {
        pump();
        std::size_t got = m_archive->ReadAt(pos, chunk.data(), chunk.size());
        if (got < 4)
            break;
        std::size_t i = 0;
        for (; i + 4 <= got; ++i) {
            if (chunk[i] == 0x50 && le32(&chunk[i]) == kLocalSig) {
                found = true;
                break;
            }
        }
        pos += i; // the last three bytes are looked at again with the next chunk
    }
    if (!found)
        return false;

    // Read local headers one after the other.
    std::uint64_t count = 0;
    for (;;) {
        unsigned char h[kLocalSize];
        TZipHeaderInfo entry;
        if (!readFileHeader(*m_archive, pos, kLocalLayout, h, entry))
            break;
        entry.relativeOffset = pos;
        std::string raw(entry.fileNameLength, '\0');
        if (m_archive->ReadAt(pos + kLocalSize, raw.data(), raw.size()) != raw.size())
            break;
        if (entry.extraFieldLength >= kExtraHeaderSize) {
            unsigned char extra[kLocalZip64ExtraSize];
            std::size_t want = std::min<std::size_t>(entry.extraFieldLength, sizeof extra);
            std::size_t got = m_archive->ReadAt(pos + kLocalSize + raw.size(), extra, want);
            if (got >= kExtraHeaderSize && le16(extra) == kZip64ExtraTag)
                parseZip64Extra(extra, got, entry);
            // The entry is where its header was found; an offset field in the record (taken when
            // the position happens to be 0xFFFFFFFF) must not move it onto another entry.
            entry.relativeOffset = pos;
        }
        splitName(convertName(raw, entry.versionMadeBy, entry.flags), entry);
        std::uint64_t next = pos + kLocalSize + raw.size() + entry.extraFieldLength;
        std::uint64_t descriptor = (entry.flags & kFlagDataDescriptor) ? kDataDescriptorSize : 0;
        bool fits = addChecked(next, entry.compressedSize, next) && addChecked(next, descriptor, next);
        m_entries.Add(std::move(entry)); // offsets only grow, so no duplicates
        ++count;
        if (!fits) {
            pos = size;
            break;
        }
        pos = next;
        if (count % 256 == 0)
            pump();
    }
    if (m_entries.Count() == 0)
        return false;

    // A rebuilt end record; then whatever is left of the central directory improves the entries.
    m_endCentral = TEndCentral{};
    m_endCentral.cdOffset = pos;
    m_endCentral.totalEntries = count;
    std::uint64_t cd = pos;
    for (;;) {
        pump();
        TZipHeaderInfo entry;
        if (!readCentralHeader(cd, entry))
            break;
        if (TZipHeaderInfo* rebuilt = m_entries.Find(entry.diskNumberStart, entry.relativeOffset))
            *rebuilt = std::move(entry);
    }
    return true;
}

} // namespace quillet
