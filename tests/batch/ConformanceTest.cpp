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

// One row of the expected status table for a document under one option set. The status is always
// compared with the converted row's status, and the message only matters when that status is the
// error status or when a kConvertsNow row names the document.
struct Expected {
    std::string status;
    std::string message;
};

// STATUS.tsv: document, options, status, message; keyed by document and options.
std::map<std::pair<std::string, std::string>, Expected> readStatus(const fs::path& file) {
    // The table is keyed by the pair (document file name, option set name). Assigning through
    // operator[] means a later row with the same pair replaces an earlier one.
    std::map<std::pair<std::string, std::string>, Expected> table;
    std::ifstream in(file);
    std::string line;
    // The first line is dropped as the header. A missing or header-only file leaves the table
    // empty, and then every document fails its "no expected status" assertion.
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string doc, options;
        Expected e;
        // The first three fields are cut at tabs and the message takes the rest of the line, so a
        // message may itself hold tabs. A line with fewer fields leaves the later strings empty.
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
    // The four-iterator mismatch stops at the end of the shorter page. If one page is a prefix of
    // the other, the difference is reported at the shorter length, and equal pages report
    // want.size().
    const auto [w, g] = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    // `at` never exceeds either page's length, so `from` is always a valid start for both substr
    // calls below and neither throws.
    const std::size_t at = static_cast<std::size_t>(w - want.begin());
    // Shows up to 60 bytes of context before the difference and 160 bytes in all. For example, a
    // difference at byte 100 prints bytes 40 to 199 of each page, and one at byte 30 prints bytes
    // 0 to 159.
    const std::size_t from = at < 60 ? 0 : at - 60;
    std::ostringstream out;
    out << "first difference at byte " << at << " (expected " << want.size() << " bytes, got " << got.size()
        << ")\n  expected: ..." << want.substr(from, 160) << "\n  got:      ..." << got.substr(from, 160);
    (void)g;
    // Both excerpts start at the same offset, so they line up when read one above the other in the
    // failure output.
    return out.str();
}

// Pages that a rule beyond the expected pages' reading changes, pinned until the expected pages
// carry the rule: every line that differs holds `expected` in the expected page and `ours` in
// ours, and every other line is equal. The pages are compared with each class of the cleaner's
// style block written back as the style attribute it stands for, so a rule that adds or removes a
// style does not count against the lines where only the class numbers moved. A row whose document
// is "*" holds for every document; a row whose expected marker is null stands for a line that only
// our page has, holding `ours`, where the expected page has no line holding it.
struct Departure {
    // A corpus file name compared with BatchRow::fileName, or "*" to apply to every document.
    const char* document;
    // Printed in the failure message, but only for the first departure selected for a document.
    // The explaining check itself ignores it, so any row of the document can explain any line.
    const char* rule;
    // Substring searched for in the expected side of a differing line or stretch. Null marks the
    // row as an added-line row, which differsOnlyAsDeparted handles before the stretches are
    // compared.
    const char* expected;
    // Substring that must also appear in our side of the same line or stretch for the row to
    // explain it. For a null-expected row, it is the substring that identifies our lines to set
    // aside.
    const char* ours;
};
// Several rows may share a document and rule with different marker pairs, because each pair
// explains only lines that hold both of its markers. A line is explained when any single row of
// its document matches it; markers from two rows are never combined.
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
    {"docx2python-example.docx", "footnotes and endnotes", "<footnoteReference id=", "<sup><a href=\"#fn-"},
    {"docx2python-example.docx", "footnotes and endnotes", "<endnoteReference id=", "<sup><a href=\"#en-"},
    {"docx4j-getting-started.docx", "footnotes and endnotes", "<footnoteReference id=", "<sup><a href=\"#fn-"},
    {"mammoth-footnotes.docx", "footnotes and endnotes", "<footnoteReference id=", "<sup><a href=\"#fn-"},
    {"poi-bug65649-big-tables.docx", "footnotes and endnotes", "<footnoteReference id=", "<sup><a href=\"#fn-"},
    {"poi-stress008-footnotes.docx", "footnotes and endnotes", "<footnoteReference id=", "<sup><a href=\"#fn-"},
    {"sdk-background-report.docx", "footnotes and endnotes", "<footnoteReference id=", "<sup><a href=\"#fn-"},
    {"tika-2006ml-kitchen-sink.docx", "footnotes and endnotes", "<footnoteReference id=", "<sup><a href=\"#fn-"},
    {"tika-2006ml-kitchen-sink.docx", "footnotes and endnotes", "<endnoteReference id=", "<sup><a href=\"#en-"},
    {"*", "headings as headings", nullptr, "h1,h2,h3,h4,h5,h6{"},
    {"*", "the document's own default font", "p{margin-top:0px;margin-bottom:0px;font-family:'Times New Roman'}",
     "p{margin-top:"},
    {"*", "the document's own default font", " div.page{width:", " div.page{width:"},
    {"bokuweb-toc1-cjk.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"docx2python-example.docx", "the document's own default font", "", "font-family:'"},
    {"docx2python-libreoffice.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"docx4j-getting-started.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"docx4j-getting-started.docx", "the document's own default font", "", "font-family:'"},
    {"docx4j-sample.docx", "the document's own default font", "", "font-family:'"},
    {"docx4j-toc.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"docx4j-toc.docx", "the document's own default font", "", "font-family:'"},
    {"pandoc-0-level-headers-toc.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"pandoc-golden-lists.docx", "the document's own default font", "", "font-family:'"},
    {"pandoc-image-vml-lo.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"pandoc-links.docx", "the document's own default font", "", "font-family:'"},
    {"pandoc-table-header-rowspan.docx", "the document's own default font", "", "font-family:'"},
    {"pandoc-table-header-rowspan.docx", "the document's own default font", "font-size:", "font:normal "},
    {"poi-bug57031-tables.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"poi-stress008-footnotes.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"poi-stress008-footnotes.docx", "the document's own default font", "", "font-family:'"},
    {"powertools-contract.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"powertools-coverpage.docx", "the document's own default font", "font-size:", "font:normal "},
    {"powertools-hc006-nested-tables.docx", "the document's own default font", "", "font-family:'"},
    {"powertools-lir008-zh-counting.docx", "the document's own default font", "", "font-family:'"},
    {"powertools-toc.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"powertools-toc.docx", "the document's own default font", "", "font-family:'"},
    {"sdk-complex2005-rtm.docx", "the document's own default font", "", "font-family:'"},
    {"sdk-complex2005-rtm.docx", "the document's own default font", "font-size:", "font:normal "},
    {"superdoc-advanced-text.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"superdoc-advanced-text.docx", "the document's own default font", "", "font-family:'"},
    {"superdoc-python-docx-proposal.docx", "the document's own default font", "", "font-family:'"},
    {"tika-2006ml-kitchen-sink.docx", "styles inherit from their whole chain", "<p", "<p style=\""},
    {"tika-2006ml-kitchen-sink.docx", "the document's own default font", "", "font-family:'"},
    {"tika-2006ml-kitchen-sink.docx", "the document's own default font", "font-size:", "font:normal "},
    {"bokuweb-toc1-cjk.docx", "headings as headings", "<p", "<h1"},
    {"bokuweb-toc1-cjk.docx", "headings as headings", "<p", "<h2"},
    {"docx2python-checked-boxes-form.docx", "headings as headings", "</p>", "</h3>"},
    {"docx2python-checked-boxes-form.docx", "headings as headings", "<p", "<h2"},
    {"docx2python-checked-boxes-form.docx", "headings as headings", "<p", "<h3"},
    {"docx2python-example.docx", "headings as headings", "<p", "<h1"},
    {"docx2python-example.docx", "headings as headings", "<p", "<h2"},
    {"docx2python-libreoffice.docx", "headings as headings", "<p", "<h1"},
    {"docx2python-libreoffice.docx", "headings as headings", "<p", "<h2"},
    {"docx4j-getting-started.docx", "headings as headings", "<p", "<h1"},
    {"docx4j-getting-started.docx", "headings as headings", "<p", "<h2"},
    {"docx4j-sample.docx", "headings as headings", "<p", "<h1"},
    {"docx4j-toc.docx", "headings as headings", "</p>", "</h1>"},
    {"docx4j-toc.docx", "headings as headings", "<p", "<h1"},
    {"pandoc-0-level-headers-toc.docx", "headings as headings", "<p", "<h1"},
    {"pandoc-golden-lists.docx", "headings as headings", "<p", "<h2"},
    {"pandoc-image-vml-lo.docx", "headings as headings", "<p", "<h1"},
    {"pandoc-links.docx", "headings as headings", "<p", "<h2"},
    {"pandoc-lists-level-override.docx", "headings as headings", "<p", "<h3"},
    {"poi-bug65649-big-tables.docx", "headings as headings", "<p", "<h1"},
    {"poi-bug65649-big-tables.docx", "headings as headings", "<p", "<h2"},
    {"poi-bug65649-big-tables.docx", "headings as headings", "<p", "<h3"},
    {"poi-stress008-footnotes.docx", "headings as headings", "<p", "<h1"},
    {"poi-stress008-footnotes.docx", "headings as headings", "<p", "<h2"},
    {"poi-stress008-footnotes.docx", "headings as headings", "<p", "<h3"},
    {"powertools-hc006-nested-tables.docx", "headings as headings", "<p", "<h1"},
    {"powertools-lir008-zh-counting.docx", "headings as headings", "<p", "<h2"},
    {"powertools-toc.docx", "headings as headings", "<p", "<h1"},
    {"powertools-toc.docx", "headings as headings", "<p", "<h2"},
    {"sdk-background-report.docx", "headings as headings", "<p", "<h1"},
    {"sdk-background-report.docx", "headings as headings", "<p", "<h2"},
    {"sdk-background-report.docx", "headings as headings", "<p", "<h3"},
    {"sdk-background-report.docx", "headings as headings", "<p", "<h4"},
    {"sdk-background-report.docx", "headings as headings", "<p", "<h5"},
    {"sdk-background-report.docx", "headings as headings", "<p", "<h6"},
    {"sdk-complex2005-rtm.docx", "headings as headings", "<p", "<h3"},
    {"superdoc-advanced-text.docx", "headings as headings", "<p", "<h1"},
    {"superdoc-advanced-text.docx", "headings as headings", "<p", "<h2"},
    {"superdoc-advanced-text.docx", "headings as headings", "<p", "<h3"},
    {"superdoc-python-docx-proposal.docx", "headings as headings", "<p", "<h1"},
    {"tika-2006ml-kitchen-sink.docx", "headings as headings", "<p", "<h1"},
    {"docx4j-arabic-align.docx", "right-to-left", "<p", "<p dir=rtl"},
    {"powertools-hebrew-02.docx", "right-to-left", "<p", "<p dir=rtl"},
    {"poi-bug57031-tables.docx", "character formatting", "", "background-color:#"},
    {"poi-bug65649-big-tables.docx", "character formatting", "", "text-transform:uppercase;"},
    {"powertools-contract.docx", "character formatting", "", "text-transform:uppercase;"},
    {"sdk-background-report.docx", "character formatting", "", "font-variant:small-caps;"},
    {"superdoc-advanced-text.docx", "character formatting", "", "<s>"},
    {"bokuweb-toc1-cjk.docx", "only HTML on the page", "<sdt", ""},
    {"docx2python-checked-boxes-form.docx", "only HTML on the page", "<fldChar", ""},
    {"docx2python-example.docx", "only HTML on the page", "<footnoteReference", ""},
    {"docx2python-example.docx", "only HTML on the page", "<endnoteReference", ""},
    {"docx2python-example.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"docx2python-libreoffice.docx", "only HTML on the page", "</txbxContent", ""},
    {"docx4j-getting-started.docx", "only HTML on the page", "<sdt", ""},
    {"docx4j-getting-started.docx", "only HTML on the page", "<footnoteReference", ""},
    {"docx4j-getting-started.docx", "only HTML on the page", "<fldChar", ""},
    {"docx4j-sample.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"docx4j-tables.docx", "only HTML on the page", "<tblPrEx", ""},
    {"docx4j-toc.docx", "only HTML on the page", "<sdt", ""},
    {"docx4j-toc.docx", "only HTML on the page", "<fldChar", ""},
    {"docx4j-toc.docx", "only HTML on the page", "</sdtContent", ""},
    {"docx4j-toc.docx", "only HTML on the page", "</sdt", ""},
    {"docx4j-toc.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"mammoth-footnotes.docx", "only HTML on the page", "<footnoteReference", ""},
    {"mammoth-text-box.docx", "only HTML on the page", "</txbxContent", ""},
    {"pandoc-0-level-headers-toc.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"pandoc-0-level-headers-toc.docx", "only HTML on the page", "<fldChar", ""},
    {"poi-bug57031-tables.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"poi-bug57031-tables.docx", "only HTML on the page", "<pict", ""},
    {"poi-bug65649-big-tables.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"poi-bug65649-big-tables.docx", "only HTML on the page", "<footnoteReference", ""},
    {"poi-checkboxes-form.docx", "only HTML on the page", "<fldChar", ""},
    {"poi-chernigovka-ru.docx", "only HTML on the page", "</txbxContent", ""},
    {"poi-chernigovka-ru.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"poi-delins.docx", "only HTML on the page", "<fldChar", ""},
    {"poi-stress008-footnotes.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"poi-stress008-footnotes.docx", "only HTML on the page", "<footnoteReference", ""},
    {"powertools-contract.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"powertools-hc006-nested-tables.docx", "only HTML on the page", "<sdt", ""},
    {"powertools-toc.docx", "only HTML on the page", "<sdt", ""},
    {"sdk-background-report.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"sdk-background-report.docx", "only HTML on the page", "<footnoteReference", ""},
    {"sdk-background-report.docx", "only HTML on the page", "<tblPrEx", ""},
    {"sdk-complex2005-rtm.docx", "only HTML on the page", "<sdt", ""},
    {"sdk-complex2005-rtm.docx", "only HTML on the page", "</txbxContent", ""},
    {"sdk-complex2005-rtm.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"sdk-table-2007-cjk.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"sdk-table-2007-cjk.docx", "only HTML on the page", "<attr", ""},
    {"sdk-table-2007-cjk.docx", "only HTML on the page", "<pict", ""},
    {"superdoc-advanced-text.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"superdoc-advanced-text.docx", "only HTML on the page", "<fldChar", ""},
    {"superdoc-advanced-text.docx", "only HTML on the page", "<commentRangeStart", ""},
    {"superdoc-image-wrapping.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"superdoc-table-width-issue.docx", "only HTML on the page", "</txbxContent", ""},
    {"tika-017097-outlook.docx", "only HTML on the page", "<pict", ""},
    {"tika-2006ml-kitchen-sink.docx", "only HTML on the page", "<commentRangeStart", ""},
    {"tika-2006ml-kitchen-sink.docx", "only HTML on the page", "<lastRenderedPageBreak", ""},
    {"tika-2006ml-kitchen-sink.docx", "only HTML on the page", "</txbxContent", ""},
    {"tika-2006ml-kitchen-sink.docx", "only HTML on the page", "<sdt", ""},
    {"tika-2006ml-kitchen-sink.docx", "only HTML on the page", "<fldChar", ""},
    {"tika-2006ml-kitchen-sink.docx", "only HTML on the page", "<endnoteReference", ""},
    {"tika-wps-instrlink.docx", "only HTML on the page", "<tblPrEx", ""},
    {"superdoc-image-wrapping.docx", "only HTML on the page", "<img src=", "/>&nbsp;</p>"},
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
    // The table that starts a text box keeps its start tags there; the expected page has them only
    // in the fallback copy further on (the cells' paragraphs and end tags were there already).
    {"docx2python-libreoffice.docx", "tables in text boxes stay tables", "",
     "<table width=341px align=left><col width=341>\n<tr height=\"323\">\n<td style=\"width:341px;border:1px dashed "
     "#000000;\">\n"},
};

// Pages to which a rule adds a stretch that the expected pages lack: our page's text from the first
// `from` up to the last `to` is set aside before the pages are compared (and must be there), and
// the document's departures explain the lines that still differ. Its content is checked by the
// rule's own corpus test.
struct AddedStretch {
    // Corpus file name that this row applies to, compared exactly; there is no "*" form here.
    const char* document;
    // Shown only when the stretch cannot be found in our page.
    const char* rule;
    // Searched from the start of our page: the stretch begins at the first occurrence.
    const char* from;
    // Searched from the end of our page: the stretch ends just before the last occurrence, which
    // itself is kept.
    const char* to;
};
// Every row for a document is applied to our page in table order before the departures are looked
// at. The expected page is never cut.
constexpr AddedStretch kAddedStretches[] = {
    {"docx2python-example.docx", "footnotes and endnotes", "<hr/>", "</body>"},
    {"docx4j-getting-started.docx", "footnotes and endnotes", "<hr/>", "</body>"},
    {"mammoth-footnotes.docx", "footnotes and endnotes", "<hr/>", "</body>"},
    {"poi-bug65649-big-tables.docx", "footnotes and endnotes", "<hr/>", "</body>"},
    {"poi-stress008-footnotes.docx", "footnotes and endnotes", "<hr/>", "</body>"},
    {"sdk-background-report.docx", "footnotes and endnotes", "<hr/>", "</body>"},
    {"tika-2006ml-kitchen-sink.docx", "footnotes and endnotes", "<hr/>", "</body>"},
};

// got without the stretch an added-stretch row names; false when the stretch is not there.
bool withoutAddedStretch(std::string& got, const AddedStretch& added) {
    // For example, in "a<hr/>notes</body></html>" the range runs from "<hr/>" up to "</body>". The
    // page becomes "a</body></html>", keeping the closing markup that the expected page also has.
    const std::size_t from = got.find(added.from);
    const std::size_t to = got.rfind(added.to);
    // A missing marker, or a last `to` that lies before the first `from`, leaves `got` unchanged
    // and reports false, which the caller turns into a failed expectation.
    if (from == std::string::npos || to == std::string::npos || to < from)
        return false;
    // The erased range is half-open [from, to), so the `to` marker itself stays in the page.
    got.erase(from, to - from);
    return true;
}

// Splits on '\n' and drops one trailing '\r' per line, so pages with either line ending compare
// alike. A final newline adds no empty last line, and empty text gives no lines.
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
    // Class name (without the dot) mapped to the declarations between the braces.
    std::map<std::string, std::string> rules;
    std::string text;
    for (const std::string& line : lines(page)) {
        const std::size_t open = line.find('{');
        // Only whole lines starting with ".s", holding '{' and ending in '}' count as class rules.
        // For example, ".s3{color:red}" gives rules["s3"] = "color:red", and that line is left out
        // of the text.
        if (line.starts_with(".s") && open != std::string::npos && line.ends_with("}")) {
            rules[line.substr(1, open - 1)] = line.substr(open + 1, line.size() - open - 2);
            continue;
        }
        // Every kept line gets a '\n' after it, even the last, and '\r' is already gone. Both
        // pages pass through here, so this does not create differences between them.
        text += line;
        text += '\n';
    }
    std::string out;
    std::size_t copied = 0;
    // Each search restarts one byte after the previous hit. A class that was not replaced
    // therefore stays in the text, and the copy position does not move past it.
    for (std::size_t at = text.find(" class="); at != std::string::npos; at = text.find(" class=", at + 1)) {
        std::size_t end = at + 7;
        // The class value is taken as unquoted: it runs up to the next space or '>', or to the end
        // of the text.
        while (end < text.size() && text[end] != ' ' && text[end] != '>')
            ++end;
        // For example, "<p class=s3>" with rules["s3"] = "color:red" becomes "<p
        // style=\"color:red\">". A name with no rule (including a quoted value, whose quotes are
        // part of the looked-up name) is left as written.
        const auto rule = rules.find(text.substr(at + 7, end - at - 7));
        if (rule == rules.end())
            continue;
        // The text from the previous copy point up to the space before "class=" is copied, then
        // the replacement attribute. Copying resumes at `end`, which is the space or '>' that
        // ended the class value.
        out += text.substr(copied, at - copied) + " style=\"" + rule->second + "\"";
        copied = end;
    }
    return out + text.substr(copied);
}

// A stretch where two pages differ: lines [a0, a1) of the one and [b0, b1) of the other.
struct Hunk {
    // Half-open line ranges: a0 to a1 in the expected page and b0 to b1 in ours. Either range may
    // be empty when lines exist on one side only.
    std::size_t a0, a1, b0, b1;
};

// The stretches where the lines of a and b differ. Equal lines pair off in order; after a
// difference the pages meet again at the nearest pair of lines (the fewest lines skipped on both
// sides together, the same number on each side first) from which four lines, or the rest of both
// pages, are equal. Rules that remove markup can join lines or remove them, so the stretches need
// not be of the same length.
std::vector<Hunk> hunks(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Largest total number of lines, counted on both sides together, that may be skipped while
    // looking for a meeting point. Beyond it, everything left on both pages becomes one final
    // stretch.
    constexpr std::size_t kReach = 400;
    // Number of equal lines needed, starting at a candidate pair, before the pages are taken to
    // have met again.
    constexpr std::size_t kAnchor = 4;
    const auto meets = [&](std::size_t i, std::size_t j) {
        // At the end of either page, the pages meet only if both have ended, so a trailing stretch
        // on one side is never hidden.
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        // Near the end of either page, fewer than four lines are compared. For example, with two
        // lines left in a, two equal lines are enough to meet.
        for (std::size_t k = 0; k < kAnchor && i + k < a.size() && j + k < b.size(); ++k)
            if (a[i + k] != b[j + k])
                return false;
        return true;
    };
    std::vector<Hunk> found;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // Equal lines at the current positions are consumed together without starting a stretch.
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            ++i;
            ++j;
            continue;
        }
        bool met = false;
        // `skipped` is the total skipped, with p lines taken from a and skipped - p from b. Trying
        // small totals first finds the nearest meeting point.
        for (std::size_t skipped = 1; skipped <= kReach && !met; ++skipped) {
            for (std::size_t k = 0; k <= 2 * skipped + 1 && !met; ++k) {
                // skipped / 2, then outwards: skipped / 2 + 1, skipped / 2 - 1, ...
                const std::size_t p = k % 2 == 0 ? skipped / 2 + k / 2 : skipped / 2 - (k + 1) / 2;
                // Positions equal to a page's size are allowed, because meets treats the end of
                // both pages as a meeting point.
                if (p > skipped || i + p > a.size() || j + (skipped - p) > b.size())
                    continue;
                if (meets(i + p, j + skipped - p)) {
                    // The stretch records exactly the skipped lines. The pages then continue from
                    // the meeting pair, whose equal lines the next pass consumes.
                    found.push_back({i, i + p, j, j + skipped - p});
                    i += p;
                    j += skipped - p;
                    met = true;
                }
            }
        }
        if (!met) {
            // With no meeting point within kReach, the rest of both pages forms a single stretch
            // and the search stops.
            found.push_back({i, a.size(), j, b.size()});
            break;
        }
    }
    return found;
}

// True when the pages differ, and only where the markers of one of the departures explain it: in
// a stretch of as many lines on each side, every differing line holds `expected` in the expected
// page and `ours` in ours; in a stretch whose lengths differ, its lines taken together do.
// why, when given, is set to the first stretch that no departure explains.
bool differsOnlyAsDeparted(const std::string& want, const std::string& got, const std::vector<Departure>& departures,
                           std::string* why = nullptr) {
    // Both pages have their style classes turned back into style attributes first. This way, a
    // rule that adds or removes a class rule shifts no class numbers between the pages.
    const auto a = lines(withoutClasses(want));
    auto b = lines(withoutClasses(got));
    // Lines only ours has (rows without an expected marker) are set aside when the expected page
    // has no line with the marker.
    bool added = false;
    // Only rows with a null expected marker are used here, and only when no expected line holds
    // the row's `ours` marker. If the expected page already has such a line, our lines stay in
    // place and must be explained like any other.
    for (const Departure& d : departures) {
        if (d.expected != nullptr || std::any_of(a.begin(), a.end(), [&](const std::string& line) {
                return line.find(d.ours) != std::string::npos;
            }))
            continue;
        // Every one of our lines that holds the marker is removed, not just the first, and the
        // order of the remaining lines is kept.
        const auto extra = std::remove_if(
            b.begin(), b.end(), [&](const std::string& line) { return line.find(d.ours) != std::string::npos; });
        // Records whether anything was removed, so that pages differing only by removed lines
        // still count as differing at the end.
        added = added || extra != b.end();
        b.erase(extra, b.end());
    }
    // A single row must match both sides. The expected marker is searched in the expected text and
    // the `ours` marker in our text, with rows that have a null expected marker skipped.
    const auto explains = [&](const std::string& expectedText, const std::string& ourText) {
        return std::any_of(departures.begin(), departures.end(), [&](const Departure& d) {
            return d.expected != nullptr && expectedText.find(d.expected) != std::string::npos &&
                   ourText.find(d.ours) != std::string::npos;
        });
    };
    // The reported line is 1-based and counted in the expected page after classes were inlined.
    // Returning false lets each caller return this call's result directly.
    const auto unexplained = [why](std::size_t line, const std::string& expectedText, const std::string& ourText) {
        if (why)
            *why = "unexplained from expected line " + std::to_string(line + 1) + "\n  expected: " + expectedText +
                   "\n  got:      " + ourText;
        return false;
    };
    const std::vector<Hunk> differing = hunks(a, b);
    for (const Hunk& h : differing) {
        // In a stretch of equal length, lines pair off in order. Pairs that happen to be equal
        // need no explanation, and each unequal pair must be explained on its own.
        if (h.a1 - h.a0 == h.b1 - h.b0) {
            for (std::size_t k = 0; k < h.a1 - h.a0; ++k)
                if (a[h.a0 + k] != b[h.b0 + k] && !explains(a[h.a0 + k], b[h.b0 + k]))
                    return unexplained(h.a0 + k, a[h.a0 + k], b[h.b0 + k]);
            continue;
        }
        // In a stretch of unequal length, the lines are joined with newlines and checked as one
        // text. A marker pair may then be matched by lines in different positions within the
        // stretch.
        std::string expectedText;
        for (std::size_t k = h.a0; k < h.a1; ++k)
            expectedText += a[k] + "\n";
        std::string ourText;
        for (std::size_t k = h.b0; k < h.b1; ++k)
            ourText += b[k] + "\n";
        if (!explains(expectedText, ourText))
            return unexplained(h.a0, expectedText, ourText);
    }
    // Pages that match once classes are inlined, with no lines set aside, give false. A document
    // whose departures no longer show up therefore fails, and why stays empty, so the caller
    // prints the byte-level difference.
    return added || !differing.empty();
}

// Documents that a rule beyond the expected pages' reading now converts, where the expected status is
// an error: the rule, and the expected message that the rule answers. Their pages are checked by
// the sweep tests until the expected pages carry the rule.
struct ConvertsNow {
    // Corpus file name, matched exactly and under every option set.
    const char* document;
    // Printed alongside both expectations for the document.
    const char* rule;
    // Must equal the message in the status table for this document and option set. This confirms
    // that the expected error is the one the rule answers.
    const char* expectedMessage;
};
// A listed document is only required to convert without error; its page is not compared here.
constexpr ConvertsNow kConvertsNow[] = {
    {"docx2python-strict.docx", "measures with fractions and units are read", "'18pt' is not a valid integer value"},
};

// The parameter is an option set name. It selects the options column of the status table, the
// subdirectory of the expected pages and the engine flags.
class ConformanceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ConformanceTest, EveryPageEqualsItsExpectedPage) {
    const std::string set = GetParam();
    const fs::path shared = test::SharedDir();
    const fs::path corpus = shared / "corpus";
    const fs::path expected = shared / "expected";
    // Only the corpus directory and this set's expected directory are checked. A missing status
    // table makes every document fail its status lookup instead of skipping the test.
    if (!fs::is_directory(corpus) || !fs::is_directory(expected / set))
        GTEST_SKIP() << "no corpus or expected pages under " << shared;

    const auto status = readStatus(expected / "STATUS.tsv");
    std::vector<BatchRow> rows;
    // Lists the corpus directory without descending into subdirectories and keeps only ".docx"
    // files.
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() != ".docx")
            continue;
        BatchRow row;
        row.fileName = entry.path().filename().string();
        row.sourcePath = entry.path().string();
        rows.push_back(row);
    }
    // Directory iteration order is unspecified, so the rows are sorted by file name. This gives
    // each run the same order of conversion and failure messages.
    std::sort(rows.begin(), rows.end(), [](const BatchRow& a, const BatchRow& b) { return a.fileName < b.fileName; });
    // An empty corpus would otherwise pass without checking anything.
    ASSERT_FALSE(rows.empty());

    const test::ScratchDir scratch("quillet-conformance");
    // The trailing '/' lets output names be appended directly when our pages are loaded.
    const std::string out = scratch.folder() + "out/";
    fs::create_directories(out);
    BatchDriver driver(scratch.folder() + "work");
    // Both flags are on for "default" and both are off for any other set name, matching the two
    // option sets the suite is instantiated with.
    PrepareEngine(driver.context(), set == "default", set == "default");
    NullStatusSink sink;
    // All documents are converted in one call, and each row's status and error are read after it
    // returns.
    driver.convertFiles(rows, out, sink);

    for (const BatchRow& row : rows) {
        SCOPED_TRACE(row.fileName);
        // Every converted document must have a row for this option set; a missing row stops the
        // checks for the remaining documents.
        const auto it = status.find({row.fileName, set});
        ASSERT_NE(it, status.end()) << "no expected status";
        // These documents skip the normal status and page comparison entirely.
        const auto convertsNow = std::find_if(std::begin(kConvertsNow), std::end(kConvertsNow),
                                              [&](const ConvertsNow& c) { return row.fileName == c.document; });
        if (convertsNow != std::end(kConvertsNow)) {
            EXPECT_EQ(it->second.message, convertsNow->expectedMessage) << convertsNow->rule;
            EXPECT_EQ(row.status, kStatusOk) << convertsNow->rule << ": " << row.error;
            continue;
        }
        // The status is checked first. An error status then compares messages and skips the page,
        // since no page is expected.
        EXPECT_EQ(row.status, it->second.status) << row.error;
        if (row.status == kStatusError) {
            EXPECT_EQ(row.error, it->second.message);
            continue;
        }
        // The same output name is used to find both the expected page and ours.
        const std::string name = OutputNameFor(row.fileName);
        const std::string want = LoadTextFile((expected / set / name).string());
        std::string got = LoadTextFile(out + name);
        // Every added-stretch row for this document is applied before any comparison. A missing
        // stretch fails but does not stop the comparison.
        for (const AddedStretch& added : kAddedStretches) {
            if (row.fileName == added.document) {
                EXPECT_TRUE(withoutAddedStretch(got, added)) << added.rule << ": no " << added.from;
            }
        }
        // Rows for "*" are always selected, so every document compared here gets at least those
        // departures along with its own.
        std::vector<Departure> departures;
        std::copy_if(std::begin(kDepartures), std::end(kDepartures), std::back_inserter(departures),
                     [&](const Departure& d) { return row.fileName == d.document || d.document == std::string("*"); });
        std::string why;
        // Only the first selected departure's rule is named in the message. The unexplained
        // stretch is printed when one was found, and the first byte difference otherwise.
        if (!departures.empty())
            EXPECT_TRUE(differsOnlyAsDeparted(want, got, departures, &why))
                << departures.front().rule << "\n"
                << (why.empty() ? firstDifference(want, got) : why);
        else
            EXPECT_TRUE(want == got) << firstDifference(want, got);
    }
}

// Runs the whole test twice, once with set "default" and once with set "plain".
INSTANTIATE_TEST_SUITE_P(OptionSets, ConformanceTest, ::testing::Values("default", "plain"));

} // namespace
} // namespace quillet
