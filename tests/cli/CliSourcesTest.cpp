/*
 * Tests GatherSources, which turns the given sources (documents and folders) and a name pattern
 * into the rows of documents to convert, their labels, a count of skipped entries, notices and the
 * first folder reached. Each test builds its files in a scratch folder and then checks either the
 * gathered result or the exact message of a thrown SourceError. A gathered result is never shared
 * between tests.
 */
#include "CliSources.h"

#include "common/ScratchDir.h"
#include "text/FileIO.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillet::cli {
namespace {

namespace fs = std::filesystem;

// Each test gets a scratch folder of its own, and file() turns a relative name into a path inside
// it.
class CliSourcesTest : public ::testing::Test {
protected:
    std::string file(const std::string& relative) const { return m_scratch.file(relative); }
    // Each file holds "bytes of" and its own relative name, so two written files differ in content
    // unless they are linked.
    void write(const std::string& relative) {
        fs::create_directories(fs::path(file(relative)).parent_path());
        SaveTextFile(file(relative), "bytes of " + relative);
    }
    static std::vector<std::string> pathsOf(const GatheredSources& g) {
        std::vector<std::string> paths;
        for (const BatchRow& row : g.rows)
            paths.push_back(row.sourcePath);
        return paths;
    }
    test::ScratchDir m_scratch{"quillet-sources"};
};

TEST_F(CliSourcesTest, ADocumentReachedTwiceIsConvertedOnce) {
    write("d/a.docx");
    write("d/b.docx");
    // c.docx becomes the same file as b.docx under a second name, so only b.docx, reached first in
    // name order, is expected as a row.
    fs::create_hard_link(file("d/b.docx"), file("d/c.docx"));
    // a.docx is reached four ways: twice as given, through its folder, and through a "./" path. It
    // still gives only one row.
    const GatheredSources g =
        GatherSources({file("d/a.docx"), file("d/a.docx"), file("d"), file("d/./a.docx")}, "*.docx");
    EXPECT_EQ(pathsOf(g), (std::vector<std::string>{file("d/a.docx"), file("d/b.docx")}));
    EXPECT_EQ(g.labels, (std::vector<std::string>{"a.docx", "b.docx"}));
    EXPECT_EQ(g.skipped, 0);
    // firstFolder keeps a trailing "/".
    EXPECT_EQ(g.firstFolder, file("d") + "/");
}

TEST_F(CliSourcesTest, RowsFromSeveralFoldersShowEnoughPathToTellThemApart) {
    write("base/x/report.docx");
    write("base/y/report.docx");
    write("base/y/deeper/notes.docx");
    // The labels keep the folder part below the common base (x/, y/, y/deeper/) so that the two
    // report.docx rows can be told apart. firstFolder is the folder of the first source, base/x/.
    const GatheredSources g =
        GatherSources({file("base/x/report.docx"), file("base/y"), file("base/y/deeper/notes.docx")}, "*.docx");
    EXPECT_EQ(g.labels, (std::vector<std::string>{"x/report.docx", "y/report.docx", "y/deeper/notes.docx"}));
    EXPECT_EQ(g.rows[0].fileName, "report.docx"); // the page is still named after the file alone
    EXPECT_EQ(g.firstFolder, file("base/x") + "/");
}

TEST_F(CliSourcesTest, EntriesThatAreNotDocumentsAreLeftOutWithANotice) {
    write("d/good.docx");
    fs::create_directories(file("d/folder.docx"));
    // A named pipe, a folder and a dangling link match "*.docx" but are not documents. A pipe
    // given directly is skipped too, so the count is 4.
    ASSERT_EQ(::mkfifo(file("d/pipe.docx").c_str(), 0600), 0);
    fs::create_symlink(file("d/gone.docx"), file("d/dangling.docx"));
    ASSERT_EQ(::mkfifo(file("given.docx").c_str(), 0600), 0);

    const GatheredSources g = GatherSources({file("d"), file("given.docx")}, "*.docx");
    EXPECT_EQ(pathsOf(g), (std::vector<std::string>{file("d/good.docx")}));
    EXPECT_EQ(g.skipped, 4);
    const std::vector<std::string> expected = {
        "skipped " + file("d/dangling.docx") + ": a symbolic link to nothing, not a document",
        "skipped " + file("d/folder.docx") + ": a folder, not a document",
        "skipped " + file("d/pipe.docx") + ": a named pipe (FIFO), not a document",
        "skipped " + file("given.docx") + ": a named pipe (FIFO), not a document",
    };
    EXPECT_EQ(g.notices, expected);

    // A folder with nothing that matches is not an error: it gives no rows and one notice naming
    // the folder.
    fs::create_directories(file("none"));
    write("none/readme.txt");
    const GatheredSources empty = GatherSources({file("none")}, "*.docx");
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.notices, (std::vector<std::string>{"There's no proper files in this folder: " + file("none")}));
}

TEST_F(CliSourcesTest, UnusableArgumentsNameThemselvesAndTheReason) {
    write("a.docx");
    write("a.doc");
    // Every case puts a good document first, so a single bad argument is enough for the whole call
    // to throw.
    struct Case {
        std::string source;
        std::string message;
    } cases[] = {
        {"", "SOURCE is an empty text; name a folder or a .docx document"},
        {file("missing"), "no such file or folder: " + file("missing")},
        {file("a.doc"), "not a .docx document: " + file("a.doc")},
        {file("a.docx/inner.docx"), "cannot read " + file("a.docx/inner.docx") + ": Not a directory"},
    };
    // a.docx is a file, so the path below it fails with the system's reason, "Not a directory".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            GatherSources({file("a.docx"), c.source}, "*.docx");
            ADD_FAILURE() << "accepted";
        } catch (const SourceError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
} // namespace quillet::cli
