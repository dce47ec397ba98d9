// Tables of the real documents of the shared corpus: every table of a document becomes a closed
// HTML table, and none of the WordprocessingML table markup reaches a page. Skipped when the
// corpus is not beside the checkout.

#include "batch/Batch.h"
#include "common/Corpus.h"
#include "common/ScratchDir.h"
#include "engine/Pipeline.h"
#include "text/FileIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace quillet {
namespace {

namespace fs = std::filesystem;

std::size_t countOf(const std::string& text, const std::string& literal) {
    std::size_t n = 0;
    for (std::size_t at = text.find(literal); at != std::string::npos; at = text.find(literal, at + literal.size()))
        ++n;
    return n;
}

// Table start and end tags pair up, in order, and none is left open.
bool tablesBalanced(const std::string& html) {
    long depth = 0;
    for (std::size_t at = html.find("<"); at != std::string::npos; at = html.find('<', at + 1)) {
        if (html.compare(at, 7, "<table>") == 0 || html.compare(at, 7, "<table ") == 0)
            ++depth;
        else if (html.compare(at, 8, "</table>") == 0 && --depth < 0)
            return false;
    }
    return depth == 0;
}

// The main part without its fallback copies ("<mc:Fallback>" elements, nested ones with them): Word
// writes a drawing's tables twice, in the drawing and in its older fallback copy, and the page shows
// the first.
std::string withoutFallbacks(const std::string& xml) {
    constexpr std::string_view kStart = "<mc:Fallback>";
    constexpr std::string_view kEnd = "</mc:Fallback>";
    std::string kept;
    std::size_t copied = 0;
    for (std::size_t at = xml.find(kStart); at != std::string::npos; at = xml.find(kStart, copied)) {
        kept += xml.substr(copied, at - copied);
        std::size_t depth = 0;
        std::size_t pos = at;
        do {
            const std::size_t start = xml.find(kStart, pos);
            const std::size_t end = xml.find(kEnd, pos);
            if (end == std::string::npos)
                return kept;
            if (start < end) {
                ++depth;
                pos = start + kStart.size();
            } else {
                --depth;
                pos = end + kEnd.size();
            }
        } while (depth > 0);
        copied = pos;
    }
    return kept + xml.substr(copied);
}

// Word's table markup that must not survive into a page.
constexpr const char* kTableMarkup[] = {"<tc",   "<tcPr",    "<tblPr>",  "<tblPr ", "<tblPr/>",
                                        "<trPr", "<tblGrid", "<gridCol", "<tbl>",   "<tbl "};

TEST(CorpusTablesTest, EveryTableBecomesAClosedHtmlTable) {
    const std::vector<fs::path> documents = test::CorpusDocuments();
    if (documents.empty())
        GTEST_SKIP() << "no corpus at " << test::CorpusDir();

    const test::ScratchDir scratch("quillet-corpus-tables");
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "out");
    BatchDriver driver((dir / "work").string());
    NullStatusSink sink;
    std::size_t tablesSeen = 0;

    for (const fs::path& doc : documents) {
        SCOPED_TRACE(doc.filename().string());
        const std::string output = (dir / "out" / OutputNameFor(doc.filename().string())).string();
        try {
            driver.convFile(doc.string(), output, sink);
        } catch (const std::exception&) {
            // A document the conversion rejects is the sweep's business.
            continue;
        }
        const std::string page = LoadTextFile(output);
        for (const char* left : kTableMarkup)
            EXPECT_EQ(page.find(left), std::string::npos) << "left in page: " << left;

        // The package stays extracted: run the passes again up to the table pass, and up to the
        // paragraph pass (which keeps the tags of every table, one that starts a text box among
        // them), before later passes remove tables that sit inside drawings, and count the tables.
        for (const std::string_view lastStep : {"TablePass", "ParagraphPass"}) {
            SCOPED_TRACE(lastStep);
            ConversionContext ctx;
            PrepareEngine(ctx, true, true);
            ctx.packageDir = driver.workDir();
            ctx.outputBaseName = "corpus";
            LoadPackageTexts(ctx);
            RunPassesThrough(ctx, lastStep);
            const std::string shown = withoutFallbacks(ctx.documentXml);
            const std::size_t tables = countOf(shown, "<w:tbl>") + countOf(shown, "<w:tbl ");
            EXPECT_EQ(countOf(ctx.workText, "<table>") + countOf(ctx.workText, "<table "), tables);
            EXPECT_EQ(countOf(ctx.workText, "</table>"), countOf(shown, "</w:tbl>"));
            EXPECT_TRUE(tablesBalanced(ctx.workText));
            for (const char* left : kTableMarkup)
                EXPECT_EQ(ctx.workText.find(left), std::string::npos) << "left after " << lastStep << ": " << left;
            if (lastStep == "TablePass")
                tablesSeen += tables;
        }
    }
    EXPECT_GT(tablesSeen, 0u);
}

} // namespace
} // namespace quillet
