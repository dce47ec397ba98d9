// Sources are read-only: a batch never changes or deletes a source document, not even when its pages
// and media folders go into the sources' own folder, when it runs again over its own output, or when
// a page or media folder in its way is a link to a source or a folder that holds one.

#include "../package/ZipBuilder.h"
#include "batch/Batch.h"
#include "common/ScratchDir.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using quillet::test::ZipBuilder;

namespace quillet {
namespace {

namespace fs = std::filesystem;

// What must not change about a source: its bytes and its modification time (to the nanosecond).
struct SourceState {
    std::string bytes;
    std::int64_t mtimeNs = 0;
    bool operator==(const SourceState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SourceState& state) {
    return out << state.bytes.size() << " bytes, modified at " << state.mtimeNs << " ns";
}

// The state of each row's source, by path; a source that is gone has none.
std::map<std::string, SourceState> sourcesOf(const std::vector<BatchRow>& rows) {
    std::map<std::string, SourceState> states;
    for (const BatchRow& row : rows) {
        struct stat st {};
        if (::lstat(row.sourcePath.c_str(), &st) == 0)
            states[row.sourcePath] = {LoadTextFile(row.sourcePath),
                                      st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return states;
}

// A package with one paragraph of text and the given pictures (name under word/media/, bytes).
std::string documentPackage(const std::string& text, const std::map<std::string, std::string>& pictures = {}) {
    ZipBuilder zip;
    zip.Deflated("[Content_Types].xml", "<Types/>");
    zip.Deflated("word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document><w:body><w:p><w:r><w:t>" +
                                          text + "</w:t></w:r></w:p><w:sectPr/></w:body></w:document>");
    for (const auto& [name, bytes] : pictures)
        zip.Stored("word/media/" + name, bytes);
    return zip.Build();
}

class SourcesReadOnlyTest : public ::testing::Test {
protected:
    std::string path(const std::string& relative) const { return m_scratch.file(relative); }

    // Writes a source under src/ and dates it back, so that any write would show in its time.
    void writeSource(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path(path("src/" + name)).parent_path());
        SaveTextFile(path("src/" + name), bytes);
        fs::last_write_time(path("src/" + name), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }

    BatchRow row(const std::string& relative) const {
        BatchRow r;
        r.fileName = fs::path(relative).filename().string();
        r.sourcePath = path("src/" + relative);
        r.sourceSize = FileSizeOf(r.sourcePath);
        return r;
    }

    std::map<std::string, std::string> errors(const std::vector<BatchRow>& rows) const {
        std::map<std::string, std::string> byName;
        for (const BatchRow& r : rows)
            if (r.status == kStatusError)
                byName[r.fileName] = r.error;
        return byName;
    }

    test::ScratchDir m_scratch{"quillet-read-only"};
    NullStatusSink m_sink;
};

TEST_F(SourcesReadOnlyTest, PagesAndPicturesInTheSourceFolderLeaveEverySourceAsItWas) {
    writeSource("a.docx", documentPackage("a", {{"image1.png", "PNG-a"}}));
    writeSource("B.DOCX", documentPackage("b", {{"image1.png", "PNG-b"}}));
    writeSource("report.htm.docx", documentPackage("report"));
    writeSource("notes.docx.docx", documentPackage("notes", {{"a.docx", "not the source a.docx"}}));
    writeSource("broken.docx", "not a package");
    writeSource("empty.docx", "");
    std::vector<BatchRow> rows = {row("a.docx"),          row("B.DOCX"),      row("report.htm.docx"),
                                  row("notes.docx.docx"), row("broken.docx"), row("empty.docx")};
    const auto before = sourcesOf(rows);
    ASSERT_EQ(before.size(), rows.size());
    BatchDriver driver(path("work"));
    // Twice: the second batch replaces the pages and media folders of the first.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(driver.convertFiles(rows, path("src/"), m_sink), 2);
        EXPECT_EQ(sourcesOf(rows), before) << "run " << run;
    }
    EXPECT_EQ(LoadTextFile(path("src/a.media/image1.png")), "PNG-a");
    EXPECT_EQ(LoadTextFile(path("src/B.media/image1.png")), "PNG-b");
    EXPECT_EQ(LoadTextFile(path("src/notes.media/a.docx")), "not the source a.docx");
    EXPECT_TRUE(fs::exists(path("src/report.htm.htm")));

    // The same on several threads.
    EXPECT_EQ(ConvertFilesInParallel(rows, path("src/"), {path("work1"), path("work2")}, true, true, m_sink), 2);
    EXPECT_EQ(sourcesOf(rows), before);
}

// A page or media folder that would lead to a source fails its document, whichever document of the
// batch the source belongs to; the other documents convert.
TEST_F(SourcesReadOnlyTest, APageOrMediaFolderThatLeadsToASourceFailsItsDocument) {
    writeSource("a.docx", documentPackage("a"));
    // A page that is a link to another document's source would be written through the link.
    writeSource("link.docx", documentPackage("link"));
    fs::create_symlink("a.docx", path("src/link.htm"));
    // A media folder holding a source would be replaced with the source in it.
    writeSource("pic.docx", documentPackage("pic", {{"image1.png", "PNG"}}));
    writeSource("pic.media/kept.docx", documentPackage("kept"));
    // A media folder that is a link to the sources' folder would get the pictures, one of them
    // named like a source.
    writeSource("linked.docx", documentPackage("linked", {{"a.docx", "picture bytes"}}));
    fs::create_symlink(".", path("src/linked.media"));
    // A document whose media folder holds the document itself.
    writeSource("self.media/self.docx", documentPackage("self", {{"image1.png", "PNG"}}));
    // Without pictures the media folder is never touched, so it may hold a source.
    writeSource("plain.docx", documentPackage("plain"));
    writeSource("plain.media/other.docx", documentPackage("other"));
    std::vector<BatchRow> rows = {row("a.docx"),      row("link.docx"),
                                  row("pic.docx"),    row("pic.media/kept.docx"),
                                  row("linked.docx"), row("self.media/self.docx"),
                                  row("plain.docx"),  row("plain.media/other.docx")};
    const auto before = sourcesOf(rows);
    ASSERT_EQ(before.size(), rows.size());
    BatchDriver driver(path("work"));
    for (int threads = 1; threads <= 2; ++threads) {
        SCOPED_TRACE(threads);
        const int failed =
            threads == 1 ? driver.convertFiles(rows, path("src/"), m_sink)
                         : ConvertFilesInParallel(rows, path("src/"), {path("w1"), path("w2")}, true, true, m_sink);
        EXPECT_EQ(sourcesOf(rows), before);
        EXPECT_EQ(failed, 4);
        const auto failures = errors(rows);
        ASSERT_EQ(failures.size(), 4u);
        EXPECT_EQ(failures.at("link.docx"),
                  "The page would overwrite the source document " + path("src/a.docx") + ": " + path("src/link.htm"));
        EXPECT_EQ(failures.at("pic.docx"), "The pictures cannot be saved: the media folder " + path("src/pic.media/") +
                                               " holds the source document " + path("src/pic.media/kept.docx"));
        EXPECT_NE(
            failures.at("linked.docx").find("the media folder " + path("src/linked.media/") + " holds the source"),
            std::string::npos)
            << failures.at("linked.docx");
        EXPECT_EQ(failures.at("self.docx"), "The pictures cannot be saved: the media folder " +
                                                path("src/self.media/") + " holds the source document " +
                                                path("src/self.media/self.docx"));
        EXPECT_TRUE(fs::is_symlink(path("src/link.htm")));
        EXPECT_TRUE(fs::exists(path("src/kept.htm")));
        EXPECT_TRUE(fs::exists(path("src/plain.htm")));
    }

    // A single document is guarded against its own source without a batch around it.
    BatchDriver alone(path("alone"));
    EXPECT_THROW(alone.convFile(path("src/self.media/self.docx"), path("src/self.htm"), m_sink), EConversionError);
    EXPECT_EQ(sourcesOf(rows), before);
}

} // namespace
} // namespace quillet
