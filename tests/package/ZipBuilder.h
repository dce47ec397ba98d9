#pragma once
// Test-only writer of small ZIP archives in memory, with knobs for writing them wrong on purpose
// (wrong CRC, wrong declared size, truncated data, reordered directory, ZIP64 records, comments).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

namespace quillet::test {

// Raw deflate (no zlib header or trailer) of data.
inline std::string DeflateRaw(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int ret = deflate(&z, Z_FINISH);
    deflateEnd(&z);
    if (ret != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    return out;
}

inline std::uint32_t Crc32Of(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// 2024-03-15 10:20:30 in MS-DOS format.
inline constexpr std::uint32_t kSampleDosTime = (44u << 25) | (3u << 21) | (15u << 16) | (10u << 11) | (20u << 5) | 15u;

struct ZipEntrySpec {
    std::string name{};
    std::string data{}; // uncompressed content
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint16_t versionMadeBy = 20; // MS-DOS, 2.0
    std::uint32_t externalAttributes = 0;
    std::uint32_t dosTime = kSampleDosTime;
    std::optional<std::uint32_t> crc{};                 // instead of the real CRC-32
    std::optional<std::uint64_t> declaredSize{};        // instead of data.size()
    std::optional<std::string> payload{};               // instead of the compressed data
    std::optional<std::uint64_t> declaredCompressed{};  // instead of the payload's size
    std::optional<std::uint64_t> localOffsetOverride{}; // central header points here instead
    bool zip64 = false;                                 // sizes and offset through the ZIP64 extra field
};

class ZipBuilder {
public:
    ZipBuilder& Add(ZipEntrySpec entry) {
        m_entries.push_back(std::move(entry));
        return *this;
    }
    ZipBuilder& Stored(const std::string& name, const std::string& data) { return Add({.name = name, .data = data}); }
    ZipBuilder& Deflated(const std::string& name, const std::string& data) {
        return Add({.name = name, .data = data, .method = 8});
    }
    // Lists the entries in the central directory in the opposite order of their local headers.
    ZipBuilder& ReverseCentral() {
        m_reverseCentral = true;
        return *this;
    }
    ZipBuilder& Comment(std::string comment) {
        m_comment = std::move(comment);
        return *this;
    }
    // Writes a ZIP64 end record and locator; the end record's counts and offset say "see ZIP64".
    ZipBuilder& Zip64End() {
        m_zip64End = true;
        return *this;
    }
    ZipBuilder& Disks(std::uint16_t thisDisk, std::uint16_t cdStartDisk) {
        m_thisDisk = thisDisk;
        m_cdStartDisk = cdStartDisk;
        return *this;
    }

    std::string Build() {
        // The bytes and sizes of each entry, computed once for both of its headers.
        struct Prepared {
            std::string payload;
            std::uint64_t size;
            std::uint64_t csize;
        };
        std::vector<Prepared> prepared;
        for (const ZipEntrySpec& e : m_entries) {
            std::string payload = e.payload ? *e.payload : e.method == 8 ? DeflateRaw(e.data) : e.data;
            const std::uint64_t csize = e.declaredCompressed.value_or(payload.size());
            prepared.push_back({std::move(payload), e.declaredSize.value_or(e.data.size()), csize});
        }
        // The fields local and central headers share, from the flags to the extra field's length.
        auto putShared = [](std::string& out, const ZipEntrySpec& e, const Prepared& p, std::size_t extraSize) {
            put16(out, e.flags);
            put16(out, e.method);
            put32(out, e.dosTime);
            put32(out, e.crc.value_or(Crc32Of(e.data)));
            put32(out, e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(p.csize));
            put32(out, e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(p.size));
            put16(out, static_cast<std::uint16_t>(e.name.size()));
            put16(out, static_cast<std::uint16_t>(extraSize));
        };

        std::string out;
        std::vector<std::uint64_t> offsets;
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const ZipEntrySpec& e = m_entries[i];
            const Prepared& p = prepared[i];
            offsets.push_back(out.size());
            std::string extra;
            if (e.zip64) {
                put16(extra, 1);
                put16(extra, 16);
                put64(extra, p.size);
                put64(extra, p.csize);
            }
            put32(out, 0x04034b50);
            put16(out, 45);
            putShared(out, e, p, extra.size());
            out += e.name;
            out += extra;
            out += p.payload;
        }
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            order.push_back(m_reverseCentral ? m_entries.size() - 1 - i : i);
        CentralOffset = out.size();
        CentralHeaderOffsets.assign(m_entries.size(), 0);
        for (std::size_t i : order) {
            const ZipEntrySpec& e = m_entries[i];
            const Prepared& p = prepared[i];
            CentralHeaderOffsets[i] = out.size();
            const std::uint64_t offset = e.localOffsetOverride.value_or(offsets[i]);
            std::string extra;
            if (e.zip64) {
                // An unrelated record first: it must be skipped by its size.
                put16(extra, 0x5455);
                put16(extra, 5);
                extra += std::string(5, '\x01');
                put16(extra, 1);
                put16(extra, 24);
                put64(extra, p.size);
                put64(extra, p.csize);
                put64(extra, offset);
            }
            put32(out, 0x02014b50);
            put16(out, e.versionMadeBy);
            put16(out, 45);
            putShared(out, e, p, extra.size());
            put16(out, 0); // comment
            put16(out, 0); // disk
            put16(out, 0); // internal attributes
            put32(out, e.externalAttributes);
            put32(out, e.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
            out += e.name;
            out += extra;
        }
        std::uint64_t cdSize = out.size() - CentralOffset;
        if (m_zip64End) {
            std::uint64_t recordOffset = out.size();
            put32(out, 0x06064b50);
            put64(out, 44);
            put16(out, 45);
            put16(out, 45);
            put32(out, 0);
            put32(out, 0);
            put64(out, m_entries.size());
            put64(out, m_entries.size());
            put64(out, cdSize);
            put64(out, CentralOffset);
            put32(out, 0x07064b50);
            put32(out, 0);
            put64(out, recordOffset);
            put32(out, 1);
        }
        EndOffset = out.size();
        put32(out, 0x06054b50);
        put16(out, m_thisDisk);
        put16(out, m_cdStartDisk);
        put16(out, m_zip64End ? 0xFFFF : static_cast<std::uint16_t>(m_entries.size()));
        put16(out, m_zip64End ? 0xFFFF : static_cast<std::uint16_t>(m_entries.size()));
        put32(out, m_zip64End ? 0xFFFFFFFF : static_cast<std::uint32_t>(cdSize));
        put32(out, m_zip64End ? 0xFFFFFFFF : static_cast<std::uint32_t>(CentralOffset));
        put16(out, static_cast<std::uint16_t>(m_comment.size()));
        out += m_comment;
        return out;
    }

    // Filled by Build.
    std::uint64_t CentralOffset = 0;
    std::uint64_t EndOffset = 0;
    std::vector<std::uint64_t> CentralHeaderOffsets; // by entry index

    // A bare end of central directory record (22 bytes) with the given counts and offset.
    static std::string EndRecord(std::uint16_t entries, std::uint32_t cdSize, std::uint32_t cdOffset,
                                 std::uint16_t commentLength) {
        std::string out;
        put32(out, 0x06054b50);
        put16(out, 0);
        put16(out, 0);
        put16(out, entries);
        put16(out, entries);
        put32(out, cdSize);
        put32(out, cdOffset);
        put16(out, commentLength);
        return out;
    }

    static void put16(std::string& s, std::uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    static void put32(std::string& s, std::uint32_t v) {
        put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
        put16(s, static_cast<std::uint16_t>(v >> 16));
    }
    static void put64(std::string& s, std::uint64_t v) {
        put32(s, static_cast<std::uint32_t>(v & 0xFFFFFFFF));
        put32(s, static_cast<std::uint32_t>(v >> 32));
    }

private:
    std::vector<ZipEntrySpec> m_entries;
    bool m_reverseCentral = false;
    bool m_zip64End = false;
    std::uint16_t m_thisDisk = 0;
    std::uint16_t m_cdStartDisk = 0;
    std::string m_comment;
};

} // namespace quillet::test
