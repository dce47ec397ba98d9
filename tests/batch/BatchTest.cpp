/*
 * Checks how the batch driver turns a list of .docx sources into HTML pages: page and media-folder
 * names, size texts, and what convertFiles and ConvertFilesInParallel write into each BatchRow.
 * Each fixture test builds ZIP packages in a scratch folder, runs a BatchDriver with a working
 * folder beside them, and compares the row's status, size and error with the files found on disk.
 * One driver is reused across batches within a test, so several cases check that a later run
 * replaces or clears what an earlier one left in the rows, the output folder and the working
 * folder. The helpers for output and working folders are checked on their own at the end.
 */
#include "batch/Batch.h"

#include "../package/ZipBuilder.h"
#include "common/ScratchDir.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <numeric>
#include <unistd.h>

using quillet::test::ZipBuilder;

namespace quillet {
namespace {

namespace fs = std::filesystem;

TEST(BatchNamingTest, OutputNamesAndMediaFolders) {
    struct Case {
        const char* source;
        const char* output;
        const char* baseName;
        const char* media;
    };
    // Upper-case ".DOCX" is replaced as well, and a doubled ".docx" becomes a doubled ".htm". The
    // base name of "notes.html.htm" loses both ".htm" runs: "notes" plus "l" gives "notesl".
    const Case cases[] = {
        {"Report.docx", "Report.htm", "Report", "/out/Report.media/"},
        {"REPORT.DOCX", "REPORT.htm", "REPORT", "/out/REPORT.media/"},
        // Only the extension text is replaced, but every ".htm" goes from the base name.
        {"notes.html.docx", "notes.html.htm", "notesl", "/out/notesl.media/"},
        {"a.docx.docx", "a.htm.htm", "a", "/out/a.media/"},
    };
    for (const Case& c : cases) {
        const std::string output = OutputNameFor(c.source);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(OutputBaseNameFor("/out/" + output), c.baseName);
        EXPECT_EQ(MediaFolderFor("/out/" + output), c.media);
    }
    // Without a folder part the media folder is relative, but it still ends in a slash.
    EXPECT_EQ(MediaFolderFor("Report.htm"), "Report.media/");
}

TEST(SizeTextTest, KilobytesAreRoundedNotRoundedUp) {
    // Sizes are divided by 1024 and rounded to nearest: 1535 gives 1.499, so 1 KB; 1536 gives 1.5,
    // so 2 KB; 2516582 gives about 2457.6, so 2458 KB. Any size from 1 to 1023 still shows 1 KB,
    // and zero or negative shows 0 KB.
    const std::pair<std::int64_t, const char*> cases[] = {
        {-1, "0 KB"},   {0, "0 KB"},    {1, "1 KB"},    {511, "1 KB"},      {1024, "1 KB"},
        {1535, "1 KB"}, {1536, "2 KB"}, {5120, "5 KB"}, {512000, "500 KB"}, {2516582, "2458 KB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), text) << bytes;
}

class BatchTest : public ::testing::Test {
protected:
    // The source and output folders exist before each test, so every failure comes from the
    // sources, not from a missing folder.
    void SetUp() override {
        fs::create_directories(m_dir / "src");
        fs::create_directories(m_dir / "out");
    }

    std::string path(const std::string& rel) const { return (m_dir / rel).string(); }

    void writePackage(const std::string& name, ZipBuilder builder) {
        SaveTextFile(path("src/" + name), builder.Build());
    }

    // The content-types part plus a main part with one paragraph holding text. Callers may chain
    // further parts onto the returned builder before writing it.
    static ZipBuilder documentPackage(const std::string& text) {
        ZipBuilder zip;
        zip.Deflated("[Content_Types].xml", "<Types/>");
        zip.Deflated("word/document.xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document><w:body><w:p><w:r><w:t>" + text +
                         "</w:t></w:r></w:p><w:sectPr/></w:body></w:document>");
        return zip;
    }

    std::vector<BatchRow> rowsFor(std::initializer_list<const char*> names) {
        std::vector<BatchRow> rows;
        for (const char* name : names) {
            BatchRow row;
            row.fileName = name;
            row.sourcePath = path(std::string("src/") + name);
            row.sourceSize = FileSizeOf(row.sourcePath);
            rows.push_back(row);
        }
        return rows;
    }

    test::ScratchDir m_scratch{"quillet-batch"};
    fs::path m_dir = m_scratch.path();
    NullStatusSink m_sink;
};

TEST_F(BatchTest, AFailingDocumentDoesNotStopTheOthers) {
    writePackage("a.docx", documentPackage("first"));
    // Plain text instead of a ZIP archive, so b fails while its package is being opened.
    SaveTextFile(path("src/b.docx"), "this is not a zip archive, only text long enough to look at");
    writePackage("c.docx", documentPackage("third"));
    writePackage("d.docx", documentPackage("skipped"));
    ZipBuilder noDocument;
    noDocument.Deflated("word/styles.xml", "<w:styles/>");
    writePackage("e.docx", noDocument);

    BatchDriver driver(path("work"));
    auto rows = rowsFor({"a.docx", "b.docx", "c.docx", "d.docx", "e.docx"});
    // Unchecked, so d is passed over, yet the callback still sees its index 3.
    rows[3].checked = false;
    std::vector<std::size_t> visited;
    const int failed = driver.convertFiles(rows, path("out/"), m_sink, [&](std::size_t i) { visited.push_back(i); });

    // Two failures, b's broken archive and e's missing main part; the passed-over d does not
    // count.
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(visited, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(rows[0].status, "OK");
    EXPECT_EQ(rows[0].targetSize, SizeText(FileSizeOf(path("out/a.htm"))));
    EXPECT_EQ(rows[1].status, "Error");
    // A failed row shows "-", while a passed row shows " - " with spaces.
    EXPECT_EQ(rows[1].targetSize, "-");
    EXPECT_FALSE(rows[1].error.empty());
    EXPECT_EQ(rows[2].status, "OK");
    EXPECT_NE(LoadTextFile(path("out/c.htm")).find("third"), std::string::npos);
    EXPECT_EQ(rows[3].status, " Passed");
    EXPECT_EQ(rows[3].targetSize, " - ");
    EXPECT_FALSE(fs::exists(path("out/d.htm")));
    // A package without a main document part is an error, not an empty page marked OK.
    EXPECT_EQ(rows[4].status, "Error");
    EXPECT_NE(rows[4].error.find("word/document.xml"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("out/e.htm")));

    // A second batch replaces the results of the first, also for a row unchecked now.
    rows[0].checked = false;
    // The count is not checked; b and e fail again in this run.
    driver.convertFiles(rows, path("out/"), m_sink);
    EXPECT_EQ(rows[0].status, " Passed");
    EXPECT_EQ(rows[0].targetSize, " - ");
    // Row 0's OK, size and error from the first batch are all reset, although the row was not
    // converted.
    EXPECT_EQ(rows[0].error, "");
}

TEST_F(BatchTest, AnObserverSeesEachRowAndMayEndTheBatchAfterOne) {
    writePackage("a.docx", documentPackage("first"));
    writePackage("b.docx", documentPackage("second"));
    writePackage("c.docx", documentPackage("third"));
    BatchDriver driver(path("work"));
    auto rows = rowsFor({"a.docx", "b.docx", "c.docx"});
    // The first batch converts all three, so the second batch has earlier results to lose.
    ASSERT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);

    // The observer ends the second batch after its first row: the rows after it lose the results of
    // the first batch and nothing of them is converted.
    fs::remove(path("out/b.htm"));
    // Records each call together with the row's status at that moment: at the start it is empty,
    // because the driver has cleared the earlier OK, and at the end it is OK. Returning false from
    // rowFinished ends the batch.
    struct EndAfterFirst final : BatchObserver {
        std::vector<BatchRow>& rows;
        std::vector<std::string> seen;
        explicit EndAfterFirst(std::vector<BatchRow>& r) : rows(r) {}
        void rowStarted(std::size_t i) override { seen.push_back("start " + std::to_string(i) + rows[i].status); }
        bool rowFinished(std::size_t i) override {
            seen.push_back("end " + std::to_string(i) + rows[i].status);
            return false;
        }
    } observer(rows);
    // Ending early through the observer is no failure, so 0 comes back.
    EXPECT_EQ(driver.convertFiles(rows, path("out/"), m_sink, observer), 0);
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"start 0", "end 0OK"}));
    EXPECT_EQ(rows[0].status, "OK");
    EXPECT_EQ(rows[1].status, "");
    EXPECT_EQ(rows[2].targetSize, "");
    // b.htm, removed above, stays absent, so row 1 was not converted again.
    EXPECT_FALSE(fs::exists(path("out/b.htm")));
}

TEST_F(BatchTest, SeveralThreadsGiveTheRowsAndPagesOfOne) {
    // Good, broken, unchecked and clashing rows, with pictures, in an order the threads finish out of.
    std::vector<const char*> names;
    std::vector<std::string> storage;
    // Twelve documents padded by i*4000 characters, with a picture in doc0, doc3, doc6 and doc9.
    // The later, larger documents take longer than the earlier ones.
    for (int i = 0; i < 12; ++i) {
        storage.push_back("doc" + std::to_string(i) + ".docx");
        ZipBuilder package = documentPackage("text " + std::to_string(i) + std::string(i * 4000, 'x'));
        if (i % 3 == 0)
            package.Deflated("word/media/image1.png", "PNG" + std::to_string(i));
        if (i == 5)
            SaveTextFile(path("src/" + storage.back()), "broken");
        else
            writePackage(storage.back(), package);
    }
    storage.push_back("doc1.DOCX"); // the same page as doc1.docx
    writePackage(storage.back(), documentPackage("clash"));
    // names points into storage, which must not grow after this, because a reallocation would
    // leave these pointers dangling.
    for (const std::string& name : storage)
        names.push_back(name.c_str());

    auto run = [&](const std::string& out, std::size_t threads, std::vector<std::size_t>& order) {
        std::vector<BatchRow> rows;
        for (const char* name : names) {
            BatchRow row;
            row.fileName = name;
            row.sourcePath = path(std::string("src/") + name);
            rows.push_back(row);
        }
        rows[7].checked = false;
        std::vector<std::string> workDirs;
        for (std::size_t k = 0; k < threads; ++k)
            workDirs.push_back(path("work-" + out + "-" + std::to_string(k) + "/"));
        // The two runs differ only in the number of working folders passed, one or three.
        const int failed = ConvertFilesInParallel(rows, path(out + "/"), workDirs, true, false, m_sink,
                                                  [&](std::size_t i) { order.push_back(i); });
        // Each run has two failures: the broken doc5 and doc1.DOCX at index 12, which comes after
        // doc1.docx in the list and clashes with its page.
        EXPECT_EQ(failed, 2) << threads;
        return rows;
    };
    std::vector<std::size_t> oneOrder;
    std::vector<std::size_t> threeOrder;
    fs::create_directories(path("one"));
    fs::create_directories(path("three"));
    const auto one = run("one", 1, oneOrder);
    const auto three = run("three", 3, threeOrder);

    std::vector<std::size_t> listOrder(names.size());
    std::iota(listOrder.begin(), listOrder.end(), 0);
    // With one thread and with three alike, the callback sees the indices in list order.
    EXPECT_EQ(oneOrder, listOrder);
    EXPECT_EQ(threeOrder, listOrder);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(three[i].status, one[i].status);
        EXPECT_EQ(three[i].targetSize, one[i].targetSize);
        // For errors only their presence is compared, not their text.
        EXPECT_EQ(three[i].error.empty(), one[i].error.empty());
    }
    EXPECT_EQ(one[5].status, kStatusError);
    EXPECT_EQ(one[12].status, kStatusError);
    EXPECT_EQ(one[7].status, kStatusPassed);
    // Every file and folder under "one" must exist under "three" with the same bytes; the reverse
    // direction is not checked.
    for (const auto& entry : fs::recursive_directory_iterator(path("one"))) {
        const fs::path relative = entry.path().lexically_relative(path("one"));
        SCOPED_TRACE(relative.string());
        ASSERT_TRUE(fs::exists(path("three") / relative));
        if (entry.is_regular_file()) {
            // The page title names the page, which is the same in both folders.
            EXPECT_EQ(LoadTextFile((path("three") / relative).string()), LoadTextFile(entry.path().string()));
        }
    }
}

TEST_F(BatchTest, PicturesLandInTheMediaFolderAndNeverLeakToTheNextDocument) {
    writePackage("pic.docx", documentPackage("with picture").Deflated("word/media/image1.png", "PNGDATA"));
    writePackage("plain.docx", documentPackage("no picture"));
    BatchDriver driver(path("work"));
    auto rows = rowsFor({"pic.docx", "plain.docx"});
    ASSERT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);
    EXPECT_EQ(LoadTextFile(path("out/pic.media/image1.png")), "PNGDATA");
    // A document without pictures gets no media folder at all.
    EXPECT_FALSE(fs::exists(path("out/plain.media")));

    // Converting again replaces the pictures with fresh copies.
    writePackage("pic.docx", documentPackage("with picture").Deflated("word/media/image1.png", "NEWDATA"));
    // plain.docx is unchecked, so only pic.docx is converted in the runs below.
    rows[1].checked = false;
    ASSERT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);
    EXPECT_EQ(LoadTextFile(path("out/pic.media/image1.png")), "NEWDATA");

    // The media folder holds exactly the new page's pictures: fewer, then none.
    writePackage("pic.docx", documentPackage("two pictures")
                                 .Deflated("word/media/image1.png", "ONE")
                                 .Deflated("word/media/image2.png", "TWO"));
    ASSERT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);
    writePackage("pic.docx", documentPackage("one picture").Deflated("word/media/image2.png", "TWO"));
    ASSERT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);
    // After going from two pictures to one, image1.png is gone, so files from the earlier
    // conversion are not kept.
    EXPECT_FALSE(fs::exists(path("out/pic.media/image1.png")));
    EXPECT_EQ(LoadTextFile(path("out/pic.media/image2.png")), "TWO");
    writePackage("pic.docx", documentPackage("no picture now"));
    ASSERT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);
    // With no pictures left, the media folder itself is removed.
    EXPECT_FALSE(fs::exists(path("out/pic.media")));
    EXPECT_NE(LoadTextFile(path("out/pic.htm")).find("no picture now"), std::string::npos);
}

TEST_F(BatchTest, AMediaFolderHoldingASourceIsNeverRemoved) {
    // plain.media is where plain.docx's pictures would go, and it holds a source of the batch.
    writePackage("plain.docx", documentPackage("no picture"));
    fs::create_directories(path("src/plain.media"));
    writePackage("plain.media/inner.docx", documentPackage("inner"));
    BatchDriver driver(path("work"));
    auto rows = rowsFor({"plain.docx", "plain.media/inner.docx"});
    // Pages go into src, so plain.media is both plain.docx's media folder and the folder of the
    // second source. Although plain.docx has no pictures, the folder stays.
    ASSERT_EQ(driver.convertFiles(rows, path("src/"), m_sink), 0);
    EXPECT_TRUE(fs::exists(path("src/plain.media/inner.docx")));
    EXPECT_TRUE(fs::exists(path("src/plain.htm")));
}

TEST_F(BatchTest, AFailedReconversionTellsThatTheEarlierPageIsKept) {
    writePackage("a.docx", documentPackage("first"));
    BatchDriver driver(path("work"));
    auto rows = rowsFor({"a.docx"});
    ASSERT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);
    EXPECT_FALSE(rows[0].earlierPageKept);
    // An empty file fails here, and out/a.htm from the first run stays in place.
    SaveTextFile(path("src/a.docx"), "");
    EXPECT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 1);
    EXPECT_TRUE(rows[0].earlierPageKept);
    EXPECT_NE(LoadTextFile(path("out/a.htm")).find("first"), std::string::npos);
    // Nothing on disk before: nothing kept.
    EXPECT_EQ(driver.convertFiles(rows, path("other/"), m_sink), 1);
    EXPECT_FALSE(rows[0].earlierPageKept);
}

TEST_F(BatchTest, APackageLackingAPartNeverBorrowsTheEarlierPackagesPart) {
    writePackage("styled.docx",
                 documentPackage("one").Deflated("word/numbering.xml", "<w:numbering>OLD</w:numbering>"));
    writePackage("bare.docx", documentPackage("two"));
    BatchDriver driver(path("work"));
    auto rows = rowsFor({"styled.docx", "bare.docx"});
    ASSERT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);
    // bare.docx has no numbering part, so neither the driver's context nor the working folder
    // keeps the numbering of styled.docx.
    EXPECT_EQ(driver.context().numberingText, "");
    EXPECT_FALSE(fs::exists(path("work/word/numbering.xml")));
}

TEST_F(BatchTest, SourcesAreNeverWritten) {
    writePackage("a.docx", documentPackage("x"));
    const std::string before = LoadTextFile(path("src/a.docx"));
    BatchDriver driver(path("work"));
    // Output into the source folder itself.
    auto rows = rowsFor({"a.docx"});
    ASSERT_EQ(driver.convertFiles(rows, path("src/"), m_sink), 0);
    EXPECT_EQ(LoadTextFile(path("src/a.docx")), before);

    // A source whose name lacks ".docx" would be overwritten by its own page: refused.
    fs::copy_file(path("src/a.docx"), path("src/plain"));
    auto odd = rowsFor({"plain"});
    // A refused row counts as a failure, and the source stays byte for byte as before.
    EXPECT_EQ(driver.convertFiles(odd, path("src/"), m_sink), 1);
    EXPECT_EQ(LoadTextFile(path("src/plain")), before);
}

TEST_F(BatchTest, NothingInsideTheWorkingFolderIsConvertedOrWritten) {
    // The working folder is emptied before each document: a source or a page inside it would be lost.
    writePackage("a.docx", documentPackage("x"));
    fs::create_directories(path("work/keep"));
    fs::copy_file(path("src/a.docx"), path("work/keep/a.docx"));
    BatchDriver driver(path("work"));
    std::vector<BatchRow> rows(1);
    rows[0].fileName = "a.docx";
    // The path lies inside the working folder only once "src/.." is resolved; the row is still
    // refused, and the file survives.
    rows[0].sourcePath = path("src/../work/keep/a.docx");
    EXPECT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 1);
    EXPECT_TRUE(fs::exists(path("work/keep/a.docx")));
    EXPECT_NE(rows[0].error.find("working folder"), std::string::npos) << rows[0].error;

    rows = rowsFor({"a.docx"});
    // An output folder inside the working folder is refused as well.
    EXPECT_EQ(driver.convertFiles(rows, path("work/keep/"), m_sink), 1);
    EXPECT_TRUE(fs::exists(path("work/keep/a.docx")));
    // The same rows convert into an ordinary folder, so both refusals came from the paths alone.
    EXPECT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);

    // Only whole path components count: "workshop" begins with "work" but is not inside it. A
    // trailing slash is ignored, and an empty folder contains nothing.
    EXPECT_FALSE(PathIsWithin(path("workshop/a.docx"), path("work")));
    EXPECT_TRUE(PathIsWithin(path("work"), path("work/")));
    EXPECT_FALSE(PathIsWithin(path("a"), ""));
}

TEST_F(BatchTest, APageIsNeverReplacedByAnotherDocumentOfTheSameBatch) {
    writePackage("a.docx", documentPackage("lower"));
    writePackage("a.DOCX", documentPackage("upper"));
    BatchDriver driver(path("work"));
    // a.DOCX comes first and claims out/a.htm; the later a.docx is refused, with the page name in
    // its error.
    auto rows = rowsFor({"a.DOCX", "a.docx"});
    EXPECT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 1);
    EXPECT_EQ(rows[0].status, "OK");
    EXPECT_EQ(rows[1].status, "Error");
    EXPECT_NE(rows[1].error.find("a.htm"), std::string::npos);
    EXPECT_NE(LoadTextFile(path("out/a.htm")).find("upper"), std::string::npos);

    // The next batch may write the page again.
    rows[1].checked = false;
    // Page names claimed in one batch are not held against the next.
    EXPECT_EQ(driver.convertFiles(rows, path("out/"), m_sink), 0);
}

TEST_F(BatchTest, OutputFolderIsTrimmedAndCreatedAtAnyDepth) {
    // Surrounding spaces and tabs are trimmed, a trailing slash is added, and the folder is
    // created.
    const std::string made = PrepareOutputDir("  " + path("out/new") + " \t");
    EXPECT_EQ(made, path("out/new") + "/");
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(PrepareOutputDir(path("out/new/")), made);
    // Missing parent folders are created too.
    EXPECT_EQ(PrepareOutputDir(path("out/missing/deeper")), path("out/missing/deeper/"));
    EXPECT_TRUE(fs::is_directory(path("out/missing/deeper")));
    // A name of blanks only throws EInOutError.
    EXPECT_THROW(PrepareOutputDir("   "), EInOutError);
    // Nothing is created for a mere name.
    EXPECT_EQ(OutputDirFrom(" " + path("out/later")), path("out/later/"));
    EXPECT_FALSE(fs::exists(path("out/later")));
    SaveTextFile(path("file"), "a file where a folder should be");
    // A file in the way of a parent folder throws and is not replaced.
    EXPECT_THROW(PrepareOutputDir(path("file/out")), EInOutError);
}

TEST_F(BatchTest, WorkDirFallsBackWhenTheApplicationFolderIsUnusable) {
    // A usable application folder gives app/tmp/, even though "app" does not exist beforehand.
    EXPECT_EQ(ChooseWorkDir(path("app"), path("cache")), path("app/tmp/"));
    SaveTextFile(path("blocked"), "a file where the application folder should be");
    // A file where the application folder should be sends the working folder into the cache
    // folder, which is then created.
    EXPECT_EQ(ChooseWorkDir(path("blocked"), path("cache")), path("cache/tmp/"));
    EXPECT_TRUE(fs::is_directory(path("cache/tmp")));
    // If neither folder can hold tmp/, EInOutError is thrown.
    EXPECT_THROW(ChooseWorkDir(path("blocked"), path("blocked")), EInOutError);
}

} // namespace
} // namespace quillet
