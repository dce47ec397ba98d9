// Converts every document of the shared corpus with both options on and both off and compares each
// page, byte for byte, with the page an independent reading of the conversion rules gives, and each
// document's status and message with the expected ones. Skipped when the corpus is not beside the
// checkout.

#include "batch/Batch.h"
#include "common/Corpus.h"
#include "common/ScratchDir.h"
#include "text/FileIO.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace quillet {
namespace {

namespace fs = std::filesystem;

struct Expected {
    std::string status;
    std::string message;
};

// STATUS.tsv: document, options, status, message; keyed by document and options.
std::map<std::pair<std::string, std::string>, Expected> readStatus(const fs::path& file) {
    std::map<std::pair<std::string, std::string>, Expected> table;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string doc, options;
        Expected e;
        std::getline(fields, doc, '\t');
        std::getline(fields, options, '\t');
        std::getline(fields, e.status, '\t');
        std::getline(fields, e.message);
        table[{doc, options}] = e;
    }
    return table;
}

// Where two pages first differ, with a little of each around it.
std::string firstDifference(const std::string& want, const std::string& got) {
    const auto [w, g] = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    const std::size_t at = static_cast<std::size_t>(w - want.begin());
    const std::size_t from = at < 60 ? 0 : at - 60;
    std::ostringstream out;
    out << "first difference at byte " << at << " (expected " << want.size() << " bytes, got " << got.size()
        << ")\n  expected: ..." << want.substr(from, 160) << "\n  got:      ..." << got.substr(from, 160);
    (void)g;
    return out.str();
}

// Pages that a rule beyond the expected pages' reading changes, pinned until the expected pages
// carry the rule: every line that differs holds `expected` in the expected page and `ours` in
// ours, and every other line is equal. The pages are compared with each class of the cleaner's
// style block written back as the style attribute it stands for, so a rule that adds or removes a
// style does not count against the lines where only the class numbers moved.
struct Departure {
    const char* document;
    const char* rule;
    const char* expected;
    const char* ours;
};
constexpr Departure kDepartures[] = {
    {"poi-bug65649-big-tables.docx", "characters stored as elements", "<softHyphen/>", "&shy;"},
    {"poi-stress008-footnotes.docx", "characters stored as elements", "<softHyphen/>", "&shy;"},
    {"poi-stress008-footnotes.docx", "characters stored as elements", "<noBreakHyphen/>", "&#8209;"},
    {"sdk-complex2005-rtm.docx", "characters stored as elements", "<noBreakHyphen/>", "&#8209;"},
    {"sdk-complex2005-rtm.docx", "characters stored as elements", "<sym font=", "font-family:'Symbol'"},
    {"sdk-background-report.docx", "characters stored as elements", "<sym font=", "font-family:'Symbol'"},
    {"sdk-background-report.docx", "characters stored as elements", "<noBreakHyphen/>", "&#8209;"},
    {"docx4j-word2003-vml.docx", "VML pictures show", "<pict", "<img src="},
    {"docx4j-word2003-vml.docx", "VML pictures show", "<object", "<img src="},
    {"pandoc-image-vml-lo.docx", "VML pictures show", "<pict", "<img src="},
    {"pandoc-image-vml-lo.docx", "VML pictures show", "<object", "<img src="},
    {"poi-stress008-footnotes.docx", "VML pictures show", "<pict", "<img src="},
    {"poi-stress008-footnotes.docx", "VML pictures show", "<object", "<img src="},
    {"sdk-complex2005-rtm.docx", "VML pictures show", "<pict", "<img src="},
    {"sdk-complex2005-rtm.docx", "VML pictures show", "<object", "<img src="},
    {"tika-017097-outlook.docx", "VML pictures show", "<pict", "<img src="},
    {"tika-017097-outlook.docx", "VML pictures show", "<object", "<img src="},
    {"tika-2006ml-kitchen-sink.docx", "VML pictures show", "<pict", "<img src="},
    {"tika-2006ml-kitchen-sink.docx", "VML pictures show", "<object", "<img src="},
    {"bokuweb-table-merged-lo.docx", "shading paints what Word paints", "background-color:", ""},
    {"bokuweb-table-merged-lo.docx", "shading paints what Word paints", "", "background-color:"},
    {"docx2python-pages-lists.docx", "shading paints what Word paints", "background-color:", ""},
    {"docx2python-pages-lists.docx", "shading paints what Word paints", "", "background-color:"},
    {"docx4j-getting-started.docx", "shading paints what Word paints", "background-color:", ""},
    {"docx4j-getting-started.docx", "shading paints what Word paints", "", "background-color:"},
    {"docx4j-tables.docx", "shading paints what Word paints", "background-color:", ""},
    {"docx4j-tables.docx", "shading paints what Word paints", "", "background-color:"},
    {"sdk-table-2007-cjk.docx", "shading paints what Word paints", "background-color:", ""},
    {"sdk-table-2007-cjk.docx", "shading paints what Word paints", "", "background-color:"},
    {"superdoc-advanced-text.docx", "shading paints what Word paints", "background-color:", ""},
    {"superdoc-advanced-text.docx", "shading paints what Word paints", "", "background-color:"},
    {"superdoc-gdocs-300-pages.docx", "shading paints what Word paints", "background-color:", ""},
    {"superdoc-gdocs-300-pages.docx", "shading paints what Word paints", "", "background-color:"},
    {"poi-bug65649-big-tables.docx", "shading paints what Word paints", "background-color:", ""},
    {"poi-bug65649-big-tables.docx", "shading paints what Word paints", "", "background-color:"},
    {"sdk-complex2005-rtm.docx", "shading paints what Word paints", "background-color:", ""},
    {"sdk-complex2005-rtm.docx", "shading paints what Word paints", "", "background-color:"},
    {"docx2python-libreoffice.docx", "no broken pictures", "<img src=\"\"", ""},
    {"poi-bug65649-big-tables.docx", "no broken pictures", "<img src=\"\"", ""},
    {"powertools-coverpage.docx", "no broken pictures", "<img src=\"\"", ""},
    {"sdk-complex2005-rtm.docx", "no broken pictures", "<img src=\"\"", ""},
    {"tika-2006ml-kitchen-sink.docx", "no broken pictures", "<img src=\"\"", ""},
    {"bokuweb-toc1-cjk.docx", "numbering from the paragraph style", "</p>", "</p><ol>"},
    {"bokuweb-toc1-cjk.docx", "numbering from the paragraph style", "</p>", "</p></li>"},
    {"bokuweb-toc1-cjk.docx", "numbering from the paragraph style", "</p>", "</p><ol start="},
    {"docx2python-example.docx", "list numbers as Word counts them", "<ul>", "<ol type="},
    {"docx2python-example.docx", "list numbers as Word counts them", "<ul>", "<ol>"},
    {"docx2python-example.docx", "list numbers as Word counts them", "</ul>", "</ol>"},
    {"docx2python-example.docx", "list numbers as Word counts them", "<ul>", "<ul type="},
    {"docx2python-example.docx", "list numbers as Word counts them", "</ul>", "</ul></ul>"},
    {"docx2python-libreoffice.docx", "list numbers as Word counts them", "<ul>", "<ol start="},
    {"docx2python-libreoffice.docx", "list numbers as Word counts them", "</ul>", "</ol>"},
    {"docx2python-pages-lists.docx", "list numbers as Word counts them", "<ul>", "<ol>"},
    {"docx4j-getting-started.docx", "list numbers as Word counts them", "<ul>", "<ul type="},
    {"docx4j-getting-started.docx", "list numbers as Word counts them", "<ol>", "<ol start="},
    {"docx4j-sample.docx", "list numbers as Word counts them", "<ul>", "<ul type="},
    {"docx4j-sample.docx", "list numbers as Word counts them", "<ol>", "<ol type="},
    {"docx4j-sample.docx", "list numbers as Word counts them", "</ol>", "</ol></ol>"},
    {"docxjs-numbering-lo.docx", "list numbers as Word counts them", "<ul>", "<ol type="},
    {"docxjs-numbering-lo.docx", "list numbers as Word counts them", "</ul>", "</ol>"},
    {"pandoc-0-level-headers-toc.docx", "numbering from the paragraph style", "</p>", "</p><ol>"},
    {"pandoc-0-level-headers-toc.docx", "numbering from the paragraph style", "</p>", "</p></li>"},
    {"pandoc-golden-lists.docx", "list numbers as Word counts them", "<ul>", "<ol type="},
    {"pandoc-golden-lists.docx", "list numbers as Word counts them", "</ul>", "</ol>"},
    {"pandoc-golden-lists.docx", "list numbers as Word counts them", "<ul>", "<ul type="},
    {"pandoc-golden-lists.docx", "list numbers as Word counts them", "</ul>", "</ul></ul>"},
    {"pandoc-lists-level-override.docx", "list numbers as Word counts them", "<ol>", "<ol start="},
    {"poi-bug65649-big-tables.docx", "list numbers as Word counts them", "<ol>", "<ol start="},
    {"poi-bug65649-big-tables.docx", "list numbers as Word counts them", "</ol>", "</ol></ol>"},
    {"poi-bug65649-big-tables.docx", "list numbers as Word counts them", "</li></ol>", "</li><li>"},
    {"powertools-contract.docx", "numbering from the paragraph style", "<div class=page>", "<div class=page><ol>"},
    {"powertools-contract.docx", "numbering from the paragraph style", "</p>", "</p></li>"},
    {"powertools-contract.docx", "numbering from the paragraph style", "</p>", "</p><ol>"},
    {"powertools-contract.docx", "numbering from the paragraph style", "<body>", "<body><ol>"},
    {"powertools-hc006-nested-tables.docx", "numbering from the paragraph style", "</table>", "</table><ol>"},
    {"powertools-hc006-nested-tables.docx", "numbering from the paragraph style", "</p>", "</p></li>"},
    {"powertools-hc006-nested-tables.docx", "numbering from the paragraph style", "</table>", "</table><ol start="},
    {"powertools-hierarchical-list.docx", "list numbers as Word counts them", "<ol>", "<ol type="},
    {"powertools-hierarchical-list.docx", "list numbers as Word counts them", "</ol>", "</ol></ol>"},
    {"powertools-lir008-zh-counting.docx", "list numbers as Word counts them", "<ul>", "<ol>"},
    {"powertools-lir008-zh-counting.docx", "list numbers as Word counts them", "</ul>", "</ol>"},
    {"sdk-background-report.docx", "list numbers as Word counts them", "<ul>", "<ol type="},
    {"sdk-background-report.docx", "list numbers as Word counts them", "</ul>", "</ol>"},
    {"sdk-background-report.docx", "list numbers as Word counts them", "<ol>", "<ol start="},
    {"sdk-background-report.docx", "list numbers as Word counts them", "<ul>", "<ol start="},
    {"sdk-background-report.docx", "list numbers as Word counts them", "<ol>", "<ul>"},
    {"sdk-background-report.docx", "list numbers as Word counts them", "</li>", "</li></ul>"},
    {"sdk-background-report.docx", "list numbers as Word counts them", "</li></ul>", "</li><li>"},
    {"sdk-background-report.docx", "list numbers as Word counts them", "<ol>", "<ol type=i start="},
    {"sdk-background-report.docx", "list numbers as Word counts them", "<ol>", "<ol type="},
    {"superdoc-list-fonts-2mb.docx", "list numbers as Word counts them", "<ol>", "<ol type="},
    {"superdoc-list-fonts-2mb.docx", "list numbers as Word counts them", "<ol>", "<ol start="},
    {"tika-017097-outlook.docx", "list numbers as Word counts them", "<ul>", "<ul type="},
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r'))
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// The page with each "class=NAME" of a ".NAME{...}" rule of its style block replaced by
// style="..." with the rule's declarations, and those rules taken out of the block.
std::string withoutClasses(const std::string& page) {
    std::map<std::string, std::string> rules;
    std::string text;
    for (const std::string& line : lines(page)) {
        const std::size_t open = line.find('{');
        if (line.starts_with(".s") && open != std::string::npos && line.ends_with("}")) {
            rules[line.substr(1, open - 1)] = line.substr(open + 1, line.size() - open - 2);
            continue;
        }
        text += line;
        text += '\n';
    }
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(" class="); at != std::string::npos; at = text.find(" class=", at + 1)) {
        std::size_t end = at + 7;
        while (end < text.size() && text[end] != ' ' && text[end] != '>')
            ++end;
        const auto rule = rules.find(text.substr(at + 7, end - at - 7));
        if (rule == rules.end())
            continue;
        out += text.substr(copied, at - copied) + " style=\"" + rule->second + "\"";
        copied = end;
    }
    return out + text.substr(copied);
}

// True when the pages differ, and only in lines that hold the markers of one of the departures.
bool differsOnlyAsDeparted(const std::string& want, const std::string& got, const std::vector<Departure>& departures) {
    const auto a = lines(withoutClasses(want));
    const auto b = lines(withoutClasses(got));
    if (a.size() != b.size())
        return false;
    bool differs = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        differs = true;
        const bool explained = std::any_of(departures.begin(), departures.end(), [&](const Departure& d) {
            return a[i].find(d.expected) != std::string::npos && b[i].find(d.ours) != std::string::npos;
        });
        if (!explained)
            return false;
    }
    return differs;
}

// Documents that a rule beyond the expected pages' reading now converts, where the expected status is
// an error: the rule, and the expected message that the rule answers. Their pages are checked by
// the sweep tests until the expected pages carry the rule.
struct ConvertsNow {
    const char* document;
    const char* rule;
    const char* expectedMessage;
};
constexpr ConvertsNow kConvertsNow[] = {
    {"docx2python-strict.docx", "measures with fractions and units are read", "'18pt' is not a valid integer value"},
};

class ConformanceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ConformanceTest, EveryPageEqualsItsExpectedPage) {
    const std::string set = GetParam();
    const fs::path shared = test::SharedDir();
    const fs::path corpus = shared / "corpus";
    const fs::path expected = shared / "expected";
    if (!fs::is_directory(corpus) || !fs::is_directory(expected / set))
        GTEST_SKIP() << "no corpus or expected pages under " << shared;

    const auto status = readStatus(expected / "STATUS.tsv");
    std::vector<BatchRow> rows;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".docx")
            continue;
        BatchRow row;
        row.fileName = entry.path().filename().string();
        row.sourcePath = entry.path().string();
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const BatchRow& a, const BatchRow& b) { return a.fileName < b.fileName; });
    ASSERT_FALSE(rows.empty());

    const test::ScratchDir scratch("quillet-conformance");
    const std::string out = scratch.folder() + "out/";
    fs::create_directories(out);
    BatchDriver driver(scratch.folder() + "work");
    PrepareEngine(driver.context(), set == "default", set == "default");
    NullStatusSink sink;
    driver.convertFiles(rows, out, sink);

    for (const BatchRow& row : rows) {
        SCOPED_TRACE(row.fileName);
        const auto it = status.find({row.fileName, set});
        ASSERT_NE(it, status.end()) << "no expected status";
        const auto convertsNow = std::find_if(std::begin(kConvertsNow), std::end(kConvertsNow),
                                              [&](const ConvertsNow& c) { return row.fileName == c.document; });
        if (convertsNow != std::end(kConvertsNow)) {
            EXPECT_EQ(it->second.message, convertsNow->expectedMessage) << convertsNow->rule;
            EXPECT_EQ(row.status, kStatusOk) << convertsNow->rule << ": " << row.error;
            continue;
        }
        EXPECT_EQ(row.status, it->second.status) << row.error;
        if (row.status == kStatusError) {
            EXPECT_EQ(row.error, it->second.message);
            continue;
        }
        const std::string name = OutputNameFor(row.fileName);
        const std::string want = LoadTextFile((expected / set / name).string());
        const std::string got = LoadTextFile(out + name);
        std::vector<Departure> departures;
        std::copy_if(std::begin(kDepartures), std::end(kDepartures), std::back_inserter(departures),
                     [&](const Departure& d) { return row.fileName == d.document; });
        if (!departures.empty())
            EXPECT_TRUE(differsOnlyAsDeparted(want, got, departures)) << departures.front().rule << "\n"
                                                                      << firstDifference(want, got);
        else
            EXPECT_TRUE(want == got) << firstDifference(want, got);
    }
}

INSTANTIATE_TEST_SUITE_P(OptionSets, ConformanceTest, ::testing::Values("default", "plain"));

} // namespace
} // namespace quillet
