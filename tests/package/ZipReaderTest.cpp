// TZipReader: archives are built in memory (ZipBuilder), written to a scratch folder, read and
// extracted the way package extraction does it, and the disk is checked afterwards.
#include "package/ZipReader.h"

#include "ZipBuilder.h"
#include "common/ScratchDir.h"
#include "platform/Platform.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quillet {
namespace {

using test::ZipBuilder;
using test::ZipEntrySpec;

// Opening in binary mode keeps every byte as it is. If the file cannot be opened, the iterator
// range is empty and the result is an empty string rather than an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// trunc makes a shorter archive fully replace a longer one written earlier at the same path.
// Otherwise the old tail would stay behind and its end record could be found instead of the new
// one.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Bytes that compress well but not trivially, spanning several 32768-byte blocks.
std::string sampleText(std::size_t n) {
    // The loop appends whole paragraphs until it reaches n bytes, so reserving n avoids most
    // reallocations.
    std::string s;
    s.reserve(n);
    // The fixed seed makes the output depend only on n. That is why a test can call
    // sampleText(5000) twice and compare the extracted file against the second call.
    std::uint32_t x = 12345;
    while (s.size() < n) {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined. The value mod 1000 gives
        // numbers from 0 to 999 that keep changing, so deflate cannot reduce the text to one
        // repeated paragraph.
        x = x * 1103515245 + 12345;
        s += "<w:p><w:r><w:t>" + std::to_string(x % 1000) + "</w:t></w:r></w:p>\n";
    }
    // The last paragraph usually overshoots n, so the string is cut to exactly n bytes, possibly
    // in the middle of a tag.
    s.resize(n);
    return s;
}

// gtest builds a new fixture for each test. Each test therefore gets its own scratch root holding
// the archive doc.docx and the destination folder tmp, plus a reader that has never loaded
// anything.
class ZipReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The destination folder is not created here. Extraction with RecreateDirs creates it, and
        // the tests that need it to exist beforehand create it themselves.
        m_dest = m_root / "tmp";
        m_zip = (m_root / "doc.docx").string();
        // Every notice the reader raises is recorded, so a test can compare the exact texts and
        // their count.
        platform::SetNotifier([this](std::string_view text) { m_notices.emplace_back(text); });
    }
    void TearDown() override {
        // Both hooks are reset because their lambdas capture this fixture or a test's locals by
        // reference. If they stayed installed, a later call would reach destroyed objects.
        platform::SetNotifier(nullptr);
        platform::SetMessagePump(nullptr);
    }

    // Package extraction's sequence of calls on a fresh reader.
    int extract(const std::string& archive) {
        // This goes through the fixture's reader, so the test can inspect m_reader afterwards
        // (Entries, EndCentral, DestDir).
        writeFile(m_zip, archive);
        return extractWith(m_reader);
    }
    int extractWith(TZipReader& reader) {
        // Replaces the default Prompt mode, so existing files are replaced without asking, as the
        // overwrite and same-name tests expect.
        reader.SetOverwriteMode(TUZOverwriteMode::Always);
        reader.SetZipName(m_zip);
        // The directory is loaded after the name is set and before ExtractAll. The remaining
        // setters only affect extraction, so their order after this call does not matter here.
        reader.LoadDirectory();
        reader.SetDoAll(true);
        // The trailing slash is added on purpose. The properties test shows that SetDestDir strips
        // it, and the first extraction test checks that DestDir comes back without it.
        reader.SetDestDir(m_dest.string() + "/");
        reader.SetRecreateDirs(true);
        reader.SetRetainAttributes(true);
        // The count covers created files and folder entries. Skipped entries and entries that fail
        // their checks are not counted, as the tests below show.
        return reader.ExtractAll();
    }
    std::string extracted(const std::string& relative) const { return readFile(m_dest / relative); }
    // symlink_status looks at a link itself rather than its target. A link therefore counts as
    // existing even when it dangles, and a link pointing at a real file is not mistaken for an
    // extracted file.
    bool exists(const std::string& relative) const { return fs::exists(fs::symlink_status(m_dest / relative)); }

    // Every path below root except the archive itself and DestDir's content.
    std::vector<std::string> strayFiles() const {
        std::vector<std::string> found;
        // recursive_directory_iterator does not follow directory symlinks by default, so the link
        // created by the hostile-names test is listed but not walked into.
        for (const auto& e : fs::recursive_directory_iterator(m_root)) {
            auto rel = fs::relative(e.path(), m_root).string();
            // rfind(prefix, 0) == 0 is a starts-with test. It excludes tmp and everything below
            // it, and every path beginning with "outside", which the hostile-names test checks
            // separately for emptiness.
            if (rel != "doc.docx" && rel != "tmp" && rel.rfind("tmp/", 0) != 0 && rel.rfind("outside", 0) != 0)
                found.push_back(rel);
        }
        return found;
    }

    // m_scratch is declared before m_root, and members are initialised in declaration order. That
    // order lets m_root take m_scratch.path(); swapping the declarations would read an
    // unconstructed object.
    test::ScratchDir m_scratch{"quillet-zip"};
    fs::path m_root = m_scratch.path(), m_dest;
    std::string m_zip;
    TZipReader m_reader;
    std::vector<std::string> m_notices;
};

// ---- Properties ---------------------------------------------------------------------------------

TEST_F(ZipReaderTest, DefaultsAndDestDirTrailingSlash) {
    // A separate reader, so the defaults are read before the fixture or any setter touches them.
    TZipReader r;
    EXPECT_EQ(r.ZipName(), "");
    EXPECT_EQ(r.DestDir(), "");
    EXPECT_FALSE(r.DoAll());
    EXPECT_FALSE(r.RecreateDirs());
    EXPECT_TRUE(r.RetainAttributes());
    EXPECT_EQ(r.OverwriteMode(), TUZOverwriteMode::Prompt);
    EXPECT_EQ(r.IncompleteZipMode(), TIncompleteZipMode::izAssumeMulti);
    EXPECT_EQ(r.SortMode(), TZipSortMode::ByNone);
    EXPECT_TRUE(r.DoProcessMessages());
    EXPECT_FALSE(r.KeepZipOpen());
    EXPECT_FALSE(r.ReplaceReadOnly());
    EXPECT_EQ(r.OEMConvert(), TOEMConvert::oemAlways);
    // 1u << 30 is 1073741824 bytes.
    EXPECT_EQ(r.MaxTotalUncompressed(), 1u << 30);
    // A trailing slash is stripped, but the bare root "/" is kept, since stripping it would leave
    // an empty path.
    r.SetDestDir("/app/tmp/");
    EXPECT_EQ(r.DestDir(), "/app/tmp");
    r.SetDestDir("/");
    EXPECT_EQ(r.DestDir(), "/");
}

// ---- Extraction of well-formed packages -----------------------------------------------------------

TEST_F(ZipReaderTest, StoredAndDeflatedEntriesReachTheDiskBelowTheirFolders) {
    // 100000 / 32768 is about 3.05, so the inflated output crosses three 32768-byte boundaries.
    // The 70000-byte stored picture crosses two.
    const std::string document = sampleText(100000); // several 32768-byte blocks
    const std::string picture(70000, '\x89');
    std::string zip = ZipBuilder()
                          .Stored("[Content_Types].xml", "<Types/>")
                          .Deflated("word/document.xml", document)
                          .Deflated("word/_rels/document.xml.rels", "<Relationships/>")
                          .Stored("word/media/image1.png", picture)
                          .Stored("empty.txt", "")
                          .Stored("twentyone.txt", std::string(21, 'x'))
                          .Build();
    // All six entries are files, so each one counts.
    EXPECT_EQ(extract(zip), 6);
    EXPECT_EQ(extracted("[Content_Types].xml"), "<Types/>");
    EXPECT_EQ(extracted("word/document.xml"), document);
    EXPECT_EQ(extracted("word/_rels/document.xml.rels"), "<Relationships/>");
    EXPECT_EQ(extracted("word/media/image1.png"), picture);
    // A zero-length entry still produces a file, and file_size confirms it holds 0 bytes.
    EXPECT_TRUE(exists("empty.txt"));
    EXPECT_EQ(fs::file_size(m_dest / "empty.txt"), 0u);
    EXPECT_EQ(extracted("twentyone.txt"), std::string(21, 'x'));
    // DestDir reports the path without the slash that extractWith appended.
    EXPECT_EQ(m_reader.DestDir(), m_dest.string());
}

TEST_F(ZipReaderTest, EntriesAreExtractedInLocalHeaderOrderAndTheLaterSameNameWins) {
    // The directory lists them the other way round; the local headers decide.
    std::string zip = ZipBuilder()
                          .Stored("[Content_Types].xml", "types")
                          .Stored("word/document.xml", "first")
                          .Stored("word/document.xml", "second")
                          .ReverseCentral()
                          .Build();
    // SetZipName comes before the file is written. The bytes are only read by LoadDirectory, so
    // the order is harmless.
    m_reader.SetZipName((m_root / "doc.docx").string());
    writeFile(m_zip, zip);
    m_reader.LoadDirectory();
    std::vector<std::string> names;
    // Entries is keyed by a pair whose second member is the local header offset, as the recovery
    // test checks. Iteration therefore follows the local headers even though the central directory
    // lists the entries in reverse.
    for (const auto& [key, entry] : m_reader.Entries())
        names.push_back(entry.FullName());
    EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "word/document.xml", "word/document.xml"}));
    // m_reader keeps the directory it just loaded. Both same-named entries count, giving 3.
    EXPECT_EQ(extractWith(m_reader), 3);
    // Under Always the later entry overwrites the earlier file, so its data is what remains.
    EXPECT_EQ(extracted("word/document.xml"), "second");
}

// Folder entries count toward the result, just like files.
TEST_F(ZipReaderTest, FolderEntryCreatesTheFolderAndCounts) {
    std::string zip = ZipBuilder().Stored("word/", "").Stored("a/b/c/", "").Build();
    EXPECT_EQ(extract(zip), 2);
    EXPECT_TRUE(fs::is_directory(m_dest / "word"));
    EXPECT_TRUE(fs::is_directory(m_dest / "a/b/c"));
    // A name ending in "/" is split into a directory part holding the whole name and an empty file
    // name.
    const auto& first = m_reader.Entries().begin()->second;
    EXPECT_EQ(first.directory, "word/");
    EXPECT_EQ(first.fileName, "");
}

TEST_F(ZipReaderTest, ExistingFilesAreReplacedButReadOnlyOnesAreSkipped) {
    fs::create_directories(m_dest / "word");
    writeFile(m_dest / "word/document.xml", "old document");
    writeFile(m_dest / "word/styles.xml", "old styles");
    // No write bit remains for anyone, so the file is read-only for the reader's check.
    fs::permissions(m_dest / "word/styles.xml", fs::perms::owner_read | fs::perms::group_read);
    std::string zip = ZipBuilder().Stored("word/document.xml", "new").Stored("word/styles.xml", "new").Build();
    // Only document.xml is counted. With ReplaceReadOnly off by default, styles.xml is skipped
    // without an error.
    EXPECT_EQ(extract(zip), 1);
    EXPECT_EQ(extracted("word/document.xml"), "new");
    EXPECT_EQ(extracted("word/styles.xml"), "old styles");

    // A second reader extracts the archive already at m_zip. With ReplaceReadOnly set, both
    // entries count.
    TZipReader replacing;
    replacing.SetReplaceReadOnly(true);
    EXPECT_EQ(extractWith(replacing), 2);
    EXPECT_EQ(extracted("word/styles.xml"), "new");
}

TEST_F(ZipReaderTest, EntryWhoseFileCannotBeCreatedIsSkippedSilently) {
    // With a folder occupying the file's path, creating the file fails. The expected count of 1
    // shows the entry is skipped without raising and the next entry is still written.
    fs::create_directories(m_dest / "word/document.xml"); // a folder where the file should go
    std::string zip = ZipBuilder().Stored("word/document.xml", "doc").Stored("word/styles.xml", "styles").Build();
    EXPECT_EQ(extract(zip), 1);
    EXPECT_TRUE(fs::is_directory(m_dest / "word/document.xml"));
    EXPECT_EQ(extracted("word/styles.xml"), "styles");
}

TEST_F(ZipReaderTest, FileTimeIsTheEntryTimeWithOutOfRangeFieldsClamped) {
    // The same fields as kSampleDosTime, except that the month field holds 13.
    const std::uint32_t month13 = (44u << 25) | (13u << 21) | (15u << 16) | (10u << 11) | (20u << 5) | 15u;
    std::string zip = ZipBuilder()
                          .Add({.name = "a.txt", .data = "a", .dosTime = test::kSampleDosTime})
                          .Add({.name = "b.txt", .data = "b", .dosTime = month13})
                          .Build();
    EXPECT_EQ(extract(zip), 2);
    struct stat st {};
    ASSERT_EQ(stat((m_dest / "a.txt").c_str(), &st), 0);
    std::tm tm{};
    // The expectations read the modification time back as local time, so the DOS fields must have
    // been applied as local time.
    localtime_r(&st.st_mtim.tv_sec, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2024);
    EXPECT_EQ(tm.tm_mon + 1, 3);
    EXPECT_EQ(tm.tm_mday, 15);
    EXPECT_EQ(tm.tm_hour, 10);
    EXPECT_EQ(tm.tm_min, 20);
    // The DOS seconds field counts two-second units: 15 × 2 = 30.
    EXPECT_EQ(tm.tm_sec, 30);
    ASSERT_EQ(stat((m_dest / "b.txt").c_str(), &st), 0);
    localtime_r(&st.st_mtim.tv_sec, &tm);
    // Month 13 is clamped to 12, while the other fields keep their values.
    EXPECT_EQ(tm.tm_mon + 1, 12);
}

TEST(DosDateTime, OutOfRangeFieldsAreClampedOthersKept) {
    auto pack = [](unsigned year, unsigned month, unsigned day, unsigned h, unsigned m, unsigned s2) {
        // Year minus 1980 goes in 7 bits at bit 25, then month (4 bits), day (5), hour (5), minute
        // (6) and seconds/2 (5). Each field sits just above the next.
        return ((year - 1980) << 25) | (month << 21) | (day << 16) | (h << 11) | (m << 5) | s2;
    };
    struct Case {
        std::uint32_t in, out;
    } cases[] = {
        {pack(2024, 3, 15, 10, 20, 15), pack(2024, 3, 15, 10, 20, 15)},
        {pack(2024, 13, 15, 10, 20, 15), pack(2024, 12, 15, 10, 20, 15)},
        {pack(2024, 0, 0, 10, 20, 15), pack(2024, 1, 1, 10, 20, 15)},
        {pack(2024, 3, 15, 31, 63, 31), pack(2024, 3, 15, 23, 59, 29)},
        {pack(2107, 3, 15, 0, 0, 0), pack(2099, 3, 15, 0, 0, 0)},
        {pack(2099, 3, 15, 0, 0, 0), pack(2099, 3, 15, 0, 0, 0)},
    };
    // Expected clamping, case by case: month 13 becomes 12; month and day 0 become 1; hour 31,
    // minute 63 and half-seconds 31 become 23, 59 and 29; year 2107 (the 7-bit maximum, 1980 +
    // 127) becomes 2099. On a failure the input is printed in hex.
    for (const Case& c : cases)
        EXPECT_EQ(ClampDosDateTime(c.in), c.out) << std::hex << c.in;
}

// Each error with a fixed text carries exactly that text and is caught through its base, and the
// two errors sharing "Not a valid zip file!" are still caught apart.
TEST(ZipReaderErrors, FixedTextsAndCatchingByClass) {
    struct Case {
        // Wrapping each throw in a std::function makes it happen inside the try below, so each
        // type is caught through EZipReaderError.
        std::function<void()> raise;
        const char* text;
    } cases[] = {
        {[] { throw EIncompleteZip(); }, "Incomplete Zip File"},
        {[] { throw ENotAZipFile(); }, "Not a valid zip file!"},
        {[] { throw EBadZipFile(); }, "Not a valid zip file!"},
        {[] { throw EDuplicateObjectIndex(); }, "Duplicate Object index"},
        {[] { throw EFatalUnzipError(); }, "Premature end of file reached"},
        {[] { throw ECantWriteUCF(); }, "Cant write uncompressed file"},
        {[] { throw ECantWriteUCF("No space left on device"); }, "Cant write uncompressed file"},
        {[] { throw EUserCanceled(); }, "User Aborted Operation"},
        {[] { throw EBiggerThanUncompressed(); }, "File is larger than uncompressed size!"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised for " << c.text;
        } catch (const EZipReaderError& e) {
            // message() and what() must both carry the fixed text.
            EXPECT_EQ(e.message(), c.text);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    try {
        // EZCompressionError is caught through EZLibError and carries "error". That is the text
        // the data-error test expects for damaged deflate data.
        throw EZCompressionError();
    } catch (const EZLibError& e) {
        EXPECT_EQ(e.message(), "error");
    }
    // The optional detail goes into cause() while the message stays fixed. Without a detail,
    // cause() is empty.
    EXPECT_EQ(ECantWriteUCF("No space left on device").cause(), "No space left on device");
    EXPECT_EQ(ECantWriteUCF().cause(), "");
    // The ENotAZipFile handler must not catch EBadZipFile, so the exception escapes to
    // EXPECT_THROW. This shows the two types stay apart despite sharing a text.
    EXPECT_THROW(
        {
            try {
                throw EBadZipFile();
            } catch (const ENotAZipFile&) {
            }
        },
        EBadZipFile);
}

// ---- The end record -----------------------------------------------------------------------------

TEST_F(ZipReaderTest, ZeroByteFileIsAnEmptyArchive) {
    // A zero-byte file gives zero entries and no error. By contrast, a one-byte file below raises
    // at extraction.
    EXPECT_EQ(extract(""), 0);
    EXPECT_EQ(m_reader.Entries().Count(), 0u);
}

TEST_F(ZipReaderTest, ArchiveWithoutEndRecordRaisesIncompleteOnlyAtExtraction) {
    // Cutting one byte drops the high byte of the comment length, leaving only 21 bytes of the
    // 22-byte end record.
    std::string valid = ZipBuilder().Stored("a.txt", "a").Build();
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one byte", "P"},
        {"21 bytes", std::string(21, 'x')},
        {"no signature", std::string(5000, 'z')},
        {"end record cut", valid.substr(0, valid.size() - 1)},
        {"this disk below start disk", ZipBuilder().Stored("a.txt", "a").Disks(0, 1).Build()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(m_zip, c.bytes);
        TZipReader reader;
        reader.SetZipName(m_zip);
        // LoadDirectory raises nothing for these files and keeps ZipName. EIncompleteZip only
        // appears when ExtractAll is called.
        EXPECT_NO_THROW(reader.LoadDirectory());
        EXPECT_EQ(reader.ZipName(), m_zip);
        // This destination has no trailing slash, unlike extractWith's.
        reader.SetDestDir(m_dest.string());
        reader.SetDoAll(true);
        try {
            reader.ExtractAll();
            ADD_FAILURE() << "no error";
        } catch (const EIncompleteZip& e) {
            EXPECT_STREQ(e.what(), "Incomplete Zip File");
        }
    }
}

TEST_F(ZipReaderTest, ExtractAllClearsFilesListAlsoWhenTheArchiveCannotBeOpened) {
    // FilesList is a plain list the caller fills before extracting.
    m_reader.FilesList().push_back("word/*");
    m_reader.SetZipName((m_root / "missing.docx").string());
    // Opening fails before any entry is read, and the list is still empty afterwards.
    EXPECT_THROW(m_reader.ExtractAll(), EFOpenError);
    EXPECT_TRUE(m_reader.FilesList().empty());
}

TEST_F(ZipReaderTest, MissingOrUnopenableArchiveRaisesCannotOpenFile) {
    // A missing path and a directory both fail to open as an archive.
    for (std::string path : {(m_root / "missing.docx").string(), m_root.string()}) {
        TZipReader reader;
        reader.SetZipName(path);
        try {
            reader.LoadDirectory();
            ADD_FAILURE() << "no error for " << path;
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + path);
        }
        // After a failed open, ZipName is reset to empty.
        EXPECT_EQ(reader.ZipName(), "");
    }
}

TEST_F(ZipReaderTest, LongestCommentIsSearchedAndTheRecordNearestTheEndWins) {
    ZipBuilder plain;
    // 65535 is the largest value the 16-bit comment length holds. The end record search must
    // therefore reach back 22 + 65535 bytes from the end.
    plain.Stored("a.txt", "a").Comment(std::string(65535, 'c'));
    EXPECT_EQ(extract(plain.Build()), 1);
    EXPECT_EQ(m_reader.EndCentral().commentLength, 65535);

    // A second end record near the end of the comment, claiming no entries, is the one taken.
    ZipBuilder tricked;
    tricked.Stored("a.txt", "a");
    std::string fake = ZipBuilder::EndRecord(0, 0, 0, 0);
    // 65535 - 30 + 22 + 8 = 65535, so the comment still fits its length field. The fake record
    // ends 8 bytes before the end of the file.
    std::string comment = std::string(65535 - 30, 'c') + fake + std::string(8, 'c');
    std::string zip = tricked.Comment(comment).Build();
    writeFile(m_zip, zip);
    TZipReader reader;
    reader.SetZipName(m_zip);
    reader.LoadDirectory();
    // The fake record's zero counts win, so no entries are listed.
    EXPECT_EQ(reader.Entries().Count(), 0u);
    // commentPosition is where the fake record's 22 bytes end, 8 bytes before the end of the file.
    EXPECT_EQ(reader.EndCentral().commentPosition, zip.size() - 8);
}

TEST_F(ZipReaderTest, Zip64RecordsAndExtraFieldsAreApplied) {
    const std::string document = sampleText(40000);
    // Both entries carry 0xFFFFFFFF in their headers and the real values in ZIP64 extra fields.
    // Each central extra field also starts with an unrelated record that has to be skipped by its
    // length.
    std::string zip = ZipBuilder()
                          .Add({.name = "word/document.xml", .data = document, .method = 8, .zip64 = true})
                          .Add({.name = "b.txt", .data = "bee", .zip64 = true})
                          .Zip64End()
                          .Build();
    EXPECT_EQ(extract(zip), 2);
    EXPECT_TRUE(m_reader.EndCentral().hasZip64);
    // The plain end record says 0xFFFF, so the count of 2 can only come from the ZIP64 end record.
    EXPECT_EQ(m_reader.EndCentral().totalEntries, 2u);
    EXPECT_EQ(extracted("word/document.xml"), document);
    EXPECT_EQ(extracted("b.txt"), "bee");
    const auto& b = std::next(m_reader.Entries().begin())->second;
    // 3 comes from the ZIP64 extra field, because the header only holds 0xFFFFFFFF.
    EXPECT_EQ(b.uncompressedSize, 3u);
    // The offset also comes from the extra field. It is nonzero because b.txt follows the first
    // entry.
    EXPECT_GT(b.relativeOffset, 0u);
}

// ---- Damaged directories --------------------------------------------------------------------------

TEST_F(ZipReaderTest, DamagedDirectoryIsRebuiltFromLocalHeaders) {
    ZipBuilder builder;
    builder.Stored("a.txt", "alpha").Deflated("word/document.xml", sampleText(5000)).Stored("c.txt", "gamma");
    std::string zip = builder.Build();
    struct Case {
        const char* what;
        std::uint64_t at;
    } cases[] = {
        {"first central signature", builder.CentralHeaderOffsets[0]},
        {"second central signature", builder.CentralHeaderOffsets[1]},
        {"last central signature", builder.CentralHeaderOffsets[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = zip;
        // XOR with 0x40 changes the first byte of one central header's signature, so that header
        // no longer matches. All three entries must still come back from their local headers.
        damaged[c.at] ^= 0x40;
        // Each case starts with an empty destination, so every check proves that case's own
        // extraction.
        fs::remove_all(m_dest);
        // A fresh reader per case, because a reader reuses a directory it has already read (see
        // the last test).
        TZipReader reader;
        writeFile(m_zip, damaged);
        EXPECT_EQ(extractWith(reader), 3);
        EXPECT_EQ(extracted("a.txt"), "alpha");
        EXPECT_EQ(extracted("word/document.xml"), sampleText(5000));
        EXPECT_EQ(extracted("c.txt"), "gamma");
    }
}

TEST_F(ZipReaderTest, RecoveryScanKeepsTheWindowResponsiveWhileSearching) {
    // Junk before the archive moves every recorded offset, so the directory is rebuilt from the
    // local headers after a search through the junk.
    int pumps = 0;
    platform::SetMessagePump([&] { ++pumps; });
    // 102400 is 10 × 10240, so the junk alone takes ten steps of the search.
    writeFile(m_zip, std::string(102400, 'z') + ZipBuilder().Stored("a.txt", "alpha").Build());
    m_reader.SetZipName(m_zip);
    m_reader.LoadDirectory();
    ASSERT_EQ(m_reader.Entries().Count(), 1u);
    // The entry's key records the offset where its local header was found, right after the junk.
    EXPECT_EQ(m_reader.Entries().begin()->first.second, 102400u);
    // The bound follows from 102400 / 10240 = 10.
    EXPECT_GE(pumps, 10); // once per 10240 bytes searched
}

TEST_F(ZipReaderTest, RecoveryTakesTheLocalHeaderPositionAsTheEntryOffset) {
    // A local header at offset 0xFFFFFFFF whose ZIP64 record also carries an offset field: the
    // entry is where the header was found, whatever the record says. The file is sparse.
    std::string first;
    // The 14 zero bytes after the signature cover version, flags, method, time and CRC. The
    // compressed size follows them.
    ZipBuilder::put32(first, 0x04034b50);
    first += std::string(14, '\0');
    // The header is 30 bytes and the name 1 byte, so the data starts at 31. With this size it ends
    // exactly at 0xFFFFFFFF, where the second header starts.
    ZipBuilder::put32(first, 0xFFFFFFFFu - 31); // compressed size: the data ends at 0xFFFFFFFF
    ZipBuilder::put32(first, 0);
    ZipBuilder::put16(first, 1);
    ZipBuilder::put16(first, 0);
    first += "a";
    std::string second;
    ZipBuilder::put32(second, 0x04034b50);
    second += std::string(14, '\0');
    // Both size fields are 0xFFFFFFFF, so their values come from the ZIP64 record below.
    ZipBuilder::put32(second, 0xFFFFFFFF);
    ZipBuilder::put32(second, 0xFFFFFFFF);
    ZipBuilder::put16(second, 1);
    // 32 = a 4-byte record header plus a 28-byte body.
    ZipBuilder::put16(second, 32);
    second += "b";
    ZipBuilder::put16(second, 1);
    // 28 = three 8-byte fields and a 4-byte disk field.
    ZipBuilder::put16(second, 28);
    ZipBuilder::put64(second, 0);
    ZipBuilder::put64(second, 0);
    ZipBuilder::put64(second, 0); // would collide with the first entry
    ZipBuilder::put32(second, 0);
    writeFile(m_zip, first);
    // Resizing pads with zeros up to 0xFFFFFFFF bytes, so the appended header begins at exactly
    // that offset.
    fs::resize_file(m_zip, 0xFFFFFFFFu);
    {
        std::ofstream out(m_zip, std::ios::binary | std::ios::app);
        out << second;
    }
    // Switches from the default izAssumeMulti. With this mode, the two entries found show that the
    // list is rebuilt from the local headers.
    m_reader.SetIncompleteZipMode(TIncompleteZipMode::izAssumeBad);
    m_reader.SetZipName(m_zip);
    m_reader.LoadDirectory();
    ASSERT_EQ(m_reader.Entries().Count(), 2u);
    // The entry sits at 0xFFFFFFFF, where its header was found. The zero in its ZIP64 offset field
    // is ignored.
    EXPECT_EQ(std::next(m_reader.Entries().begin())->second.relativeOffset, 0xFFFFFFFFu);
}

TEST_F(ZipReaderTest, DuplicateLocalHeaderOffsetsCountAsDamage) {
    // The override points b.txt's central header at offset 0, where a.txt's local header is.
    std::string zip =
        ZipBuilder().Stored("a.txt", "alpha").Add({.name = "b.txt", .data = "beta", .localOffsetOverride = 0}).Build();
    // Both directory entries point at a.txt's local header, so the list is rebuilt from the local
    // headers: both entries are found by their own headers. The surviving directory headers then
    // describe the entry at offset 0 (the later one, b.txt, wins there), which fails its CRC.
    writeFile(m_zip, zip);
    m_reader.SetZipName(m_zip);
    m_reader.LoadDirectory();
    ASSERT_EQ(m_reader.Entries().Count(), 2u);
    // Only one file passes its checks, b.txt.
    EXPECT_EQ(extractWith(m_reader), 1);
    EXPECT_EQ(extracted("b.txt"), "beta");
}

TEST_F(ZipReaderTest, DirectoryDamagedBeyondRecoveryRaisesNotAValidZipFile) {
    ZipBuilder builder;
    builder.Stored("a.txt", "alpha");
    std::string zip = builder.Build();
    // Breaks the first byte of the only central header's signature.
    zip[builder.CentralHeaderOffsets[0]] = 'X';
    zip[0] = 'X'; // no local header either
    writeFile(m_zip, zip);
    m_reader.SetZipName(m_zip);
    try {
        m_reader.LoadDirectory();
        FAIL() << "no error";
    } catch (const EBadZipFile& e) {
        EXPECT_STREQ(e.what(), "Not a valid zip file!");
    }
    // After EBadZipFile the reader keeps neither the name nor any entries.
    EXPECT_EQ(m_reader.ZipName(), "");
    EXPECT_EQ(m_reader.Entries().Count(), 0u);
}

// Every single-byte change of a small package: the reader either extracts or raises one of its
// errors, never writes outside DestDir and never leaves a file that failed its check.
TEST_F(ZipReaderTest, EveryOneByteDamageIsHandled) {
    std::string zip = ZipBuilder()
                          .Stored("[Content_Types].xml", "types")
                          .Deflated("word/document.xml", sampleText(300))
                          .Stored("word/", "")
                          .Build();
    // Each byte gets two variants: one adds 1, the other adds 0x80. The char arithmetic wraps in
    // both cases.
    for (std::size_t i = 0; i < zip.size(); ++i) {
        for (int delta : {1, 0x80}) {
            std::string damaged = zip;
            damaged[i] = static_cast<char>(damaged[i] + delta);
            writeFile(m_zip, damaged);
            // A fresh reader per variant, so no directory read from an earlier variant is reused.
            TZipReader reader;
            // Any Error counts as handled. Any other exception escapes and fails the test.
            try {
                extractWith(reader);
            } catch (const Error&) {
            }
            // A document that survives must match exactly. This shows that an entry failing its
            // check leaves no file behind.
            if (fs::is_regular_file(m_dest / "word/document.xml")) {
                EXPECT_EQ(extracted("word/document.xml"), sampleText(300)) << "byte " << i;
            }
            fs::remove_all(m_dest);
        }
    }
    // Checked once, after every variant has run.
    EXPECT_TRUE(strayFiles().empty());
}

// ---- Entry data ---------------------------------------------------------------------------------

TEST_F(ZipReaderTest, EntriesThatFailTheirCheckAreDeletedAndNotCounted) {
    // Declared sizes versus real data: longer.txt has 10 bytes but declares 5, bomb.txt has 200000
    // but declares 100, and shorter.txt has 4 but declares 10.
    std::string zip = ZipBuilder()
                          .Add({.name = "crc.txt", .data = "data", .crc = 0x12345678})
                          .Add({.name = "deflated-crc.txt", .data = sampleText(1000), .method = 8, .crc = 1})
                          .Add({.name = "longer.txt", .data = "0123456789", .declaredSize = 5})
                          .Add({.name = "bomb.txt", .data = std::string(200000, 'a'), .method = 8, .declaredSize = 100})
                          .Add({.name = "shorter.txt", .data = "0123", .declaredSize = 10})
                          .Stored("good.txt", "good")
                          .Build();
    // The broken entries raise nothing; they are deleted and left out of the count. Only good.txt
    // counts.
    EXPECT_EQ(extract(zip), 1);
    for (const char* name : {"crc.txt", "deflated-crc.txt", "longer.txt", "bomb.txt", "shorter.txt"})
        EXPECT_FALSE(exists(name)) << name;
    EXPECT_EQ(extracted("good.txt"), "good");
}

TEST_F(ZipReaderTest, DataErrorsRaiseKeepEarlierFilesAndRemoveTheBrokenOne) {
    const std::string text = sampleText(50000);
    // Deflated once so the cases can cut or replace its bytes.
    const std::string deflated = test::DeflateRaw(text);
    struct Case {
        const char* what;
        ZipEntrySpec entry;
        const char* message;
        bool laterEntrySkipped = true; // false when the damaged entry sorts last
    } cases[] = {
        {"deflate stream cut short",
         {.name = "x.txt", .data = text, .method = 8, .payload = deflated.substr(0, deflated.size() / 2)},
         "Premature end of file reached"},
        {"no compressed bytes",
         {.name = "x.txt", .data = "abc", .method = 8, .payload = ""},
         "Premature end of file reached"},
        {"stored data past the end of the archive",
         {.name = "x.txt", .data = "abc", .declaredCompressed = 1000000},
         "Premature end of file reached"},
        {"deflated data past the end of the archive",
         {.name = "x.txt", .data = text, .method = 8, .declaredCompressed = 1000000},
         "Premature end of file reached"},
        {"local header past the end",
         {.name = "x.txt", .data = "abc", .localOffsetOverride = 5000000},
         "Premature end of file reached",
         false},
        {"damaged deflate data",
         {.name = "x.txt", .data = text, .method = 8, .payload = std::string(100, '\xff')},
         "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // before.txt and after.txt surround the damaged entry. The extraction error stops the run
        // after before.txt. When the bad header's offset is 5000000, x.txt sorts last, so
        // after.txt is written first.
        std::string zip = ZipBuilder().Stored("before.txt", "kept").Add(c.entry).Stored("after.txt", "never").Build();
        TZipReader reader;
        writeFile(m_zip, zip);
        // Errors arrive as either EZipReaderError or EZLibError. The damaged-deflate case gives
        // EZLibError with "error".
        try {
            extractWith(reader);
            ADD_FAILURE() << "no error";
        } catch (const EZipReaderError& e) {
            EXPECT_STREQ(e.what(), c.message);
        } catch (const EZLibError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(extracted("before.txt"), "kept");
        // The damaged entry leaves no file behind, whichever way it failed.
        EXPECT_FALSE(exists("x.txt")); // no half-written file
        EXPECT_EQ(exists("after.txt"), !c.laterEntrySkipped);
        // Cleared so the next case starts with an empty destination.
        fs::remove_all(m_dest);
    }
}

TEST_F(ZipReaderTest, PackageSizeLimitStopsExtractionBeforeAllocating) {
    std::string zip =
        ZipBuilder().Stored("a.txt", std::string(600, 'a')).Stored("b.txt", std::string(600, 'b')).Build();
    // 600 bytes fit under 1000, but 600 + 600 = 1200 does not, so extraction stops at b.txt.
    m_reader.SetMaxTotalUncompressed(1000);
    EXPECT_THROW(extract(zip), EZipTooLarge);
    EXPECT_EQ(extracted("a.txt"), std::string(600, 'a'));
    EXPECT_FALSE(exists("b.txt"));

    // A single entry declaring more than the default limit is never created.
    std::string bomb =
        ZipBuilder()
            .Add({.name = "huge.xml", .data = "x", .method = 8, .declaredSize = 3ull << 30, .zip64 = true})
            .Build();
    // The bomb declares 3 << 30 = 3221225472 bytes, three times the default limit. This new reader
    // keeps that default.
    TZipReader reader;
    writeFile(m_zip, bomb);
    try {
        extractWith(reader);
        FAIL() << "no error";
    } catch (const EZipTooLarge& e) {
        // The message names the entry that exceeded the limit.
        EXPECT_NE(std::string(e.what()).find("huge.xml"), std::string::npos);
    }
    EXPECT_FALSE(exists("huge.xml"));
}

TEST_F(ZipReaderTest, UnsupportedEntriesAreSkippedWithoutCounting) {
    // A file of the same name from an earlier package must not pass for this package's part.
    fs::create_directories(m_dest);
    // The stale file must be gone afterwards, so a skipped entry also removes a same-named file
    // already in the destination.
    writeFile(m_dest / "bzip2.txt", "earlier package");
    // flags 1 marks an entry as encrypted, and methods 1 and 12 are neither stored (0) nor
    // deflated (8). The expected notices show that only the two method cases raise one; the
    // encrypted entries are skipped silently.
    std::string zip = ZipBuilder()
                          .Add({.name = "secret.txt", .data = "s", .flags = 1})
                          .Add({.name = "locked/", .flags = 1})
                          .Add({.name = "shrunk.txt", .data = "s", .method = 1})
                          .Add({.name = "bzip2.txt", .data = "s", .method = 12})
                          .Stored("plain.txt", "p")
                          .Build();
    EXPECT_EQ(extract(zip), 1);
    EXPECT_FALSE(exists("secret.txt"));
    EXPECT_FALSE(exists("locked"));
    EXPECT_FALSE(exists("shrunk.txt"));
    EXPECT_FALSE(exists("bzip2.txt"));
    EXPECT_EQ(m_notices, (std::vector<std::string>{"Unknown Compression Method", "Unknown Compression Method"}));
}

// ---- Names and attributes ----------------------------------------------------------------------------

TEST_F(ZipReaderTest, HostileNamesStayBelowDestDirOrAreSkipped) {
    fs::create_directories(m_root / "outside");
    fs::create_directories(m_dest);
    // A symlink inside the destination that points outside it.
    fs::create_symlink(m_root / "outside", m_dest / "link");
    struct Case {
        std::string name;
        const char* landsAt; // below DestDir; nullptr: skipped
    } cases[] = {
        {"../evil1.txt", nullptr},
        {"word/../../evil2.txt", nullptr},
        {"..\\evil3.txt", nullptr},
        {"word/..", nullptr},
        {std::string("nul\0.txt", 8), nullptr},
        {"link/evil4.txt", nullptr},
        {"link", nullptr},
        {"link/sub/", nullptr},
        {"/abs/x.txt", "abs/x.txt"},
        {"C:/drive/y.txt", "drive/y.txt"},
        {"C:\\back\\z.txt", "back/z.txt"},
        {"./dot//w.txt", "dot/w.txt"},
    };
    ZipBuilder builder;
    for (const Case& c : cases)
        builder.Stored(c.name, "payload:" + c.name);
    int expected = 0;
    // Counts the cases expected to land: drive letters and leading slashes are dropped,
    // backslashes become separators, and "." and doubled slashes disappear.
    for (const Case& c : cases)
        expected += c.landsAt != nullptr;
    EXPECT_EQ(extract(builder.Build()), expected);
    for (const Case& c : cases) {
        if (c.landsAt) {
            EXPECT_EQ(extracted(c.landsAt), "payload:" + c.name) << c.name;
        }
    }
    // Nothing reached the link's target, and the link itself is neither replaced nor removed.
    EXPECT_TRUE(fs::is_empty(m_root / "outside"));
    EXPECT_TRUE(fs::is_symlink(m_dest / "link"));
    EXPECT_TRUE(strayFiles().empty());
}

TEST_F(ZipReaderTest, NamesAreConvertedFromCodePage437OnlyWhenMadeOnMsDosWithoutUtf8Flag) {
    // Only the first name is converted: it has made-by 20 and no 0x800 flag. The second has the
    // flag set, and the third uses made-by 0x031E (the value the next test names unix), so both
    // keep their bytes as they are.
    std::string zip = ZipBuilder()
                          .Add({.name = "caf\x82.txt", .data = "dos"})
                          .Add({.name = "na\xc3\xafve.txt", .data = "utf8", .flags = 0x800})
                          .Add({.name = "unix\xe9.txt", .data = "unix", .versionMadeBy = 0x031E})
                          .Build();
    EXPECT_EQ(extract(zip), 3);
    EXPECT_EQ(extracted("caf\xc3\xa9.txt"), "dos");
    EXPECT_EQ(extracted("na\xc3\xafve.txt"), "utf8");
    EXPECT_EQ(extracted("unix\xe9.txt"), "unix");
    // A direct call of the converter used for names like the first one.
    EXPECT_EQ(Cp437ToUtf8("\x80\xe1\xff"), "\xc3\x87\xc3\x9f\xc2\xa0");
}

TEST_F(ZipReaderTest, OnlyPlainPermissionBitsAreAppliedAndSpecialFilesNeverCreated) {
    const std::uint16_t unix = 0x031E;
    // The Unix mode sits in the high 16 bits of externalAttributes.
    std::string zip =
        ZipBuilder()
            .Add({.name = "link", .data = "/etc/passwd", .versionMadeBy = unix, .externalAttributes = 0120777u << 16})
            .Add({.name = "fifo", .data = "", .versionMadeBy = unix, .externalAttributes = 010644u << 16})
            .Add({.name = "setuid", .data = "x", .versionMadeBy = unix, .externalAttributes = 0106777u << 16})
            .Add({.name = "readonly", .data = "r", .versionMadeBy = unix, .externalAttributes = 0100444u << 16})
            .Add({.name = "dir/", .data = "", .versionMadeBy = unix, .externalAttributes = 041777u << 16})
            .Build();
    // The link and the fifo are not created. The setuid file, the read-only file and the folder
    // count.
    EXPECT_EQ(extract(zip), 3);
    EXPECT_FALSE(exists("link"));
    EXPECT_FALSE(exists("fifo"));
    struct stat st {};
    ASSERT_EQ(lstat((m_dest / "setuid").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The expected modes are 0777 with setuid and setgid giving 0755, 0444 giving 0644, and a
    // sticky 01777 folder giving 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(lstat((m_dest / "readonly").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u); // the owner keeps write access for the next package
    ASSERT_EQ(lstat((m_dest / "dir").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// ---- The cached directory ----------------------------------------------------------------------

TEST_F(ZipReaderTest, DirectoryIsReadAgainOnlyWhenTheArchiveChanges) {
    int pumps = 0;
    platform::SetMessagePump([&] { ++pumps; });
    writeFile(m_zip, ZipBuilder().Stored("a.txt", "a").Build());
    m_reader.SetZipName(m_zip);
    m_reader.LoadDirectory();
    // The first load reads the archive, which calls the pump.
    EXPECT_GT(pumps, 0);

    pumps = 0;
    // Same name and an unchanged file: the directory is reused without reading, so the pump is
    // never called.
    m_reader.SetZipName(m_zip);
    m_reader.LoadDirectory();
    EXPECT_EQ(pumps, 0);

    // The rewritten archive differs in content and size, and LoadDirectory alone reads it again,
    // giving 2 entries.
    writeFile(m_zip, ZipBuilder().Stored("a.txt", "a").Stored("b.txt", "b").Build());
    m_reader.LoadDirectory();
    EXPECT_EQ(m_reader.Entries().Count(), 2u);

    // Another file whose name differs only in letter case is another archive here.
    std::string upper = (m_root / "DOC.docx").string();
    writeFile(upper, ZipBuilder().Stored("c.txt", "c").Build());
    m_reader.SetZipName(upper);
    m_reader.LoadDirectory();
    ASSERT_EQ(m_reader.Entries().Count(), 1u);
    // The new archive's entry replaces the old list rather than being added to it.
    EXPECT_EQ(m_reader.Entries().begin()->second.fileName, "c.txt");
}

} // namespace
} // namespace quillet
