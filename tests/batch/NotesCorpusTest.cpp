// Every footnote and endnote that a real document's body refers to is on its page, after the rule
// that ends the body, with its text, and linked both ways with each reference to it. Skipped when
// the corpus is not beside the checkout.

#include "batch/Batch.h"
#include "common/Corpus.h"
#include "common/PageText.h"
#include "common/ScratchDir.h"
#include "text/FileIO.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillet {
namespace {

namespace fs = std::filesystem;

// The value of attribute name ("w:id") in a tag's text, or empty.
std::string attribute(std::string_view tag, const std::string& name) {
    const std::string opener = " " + name + "=\"";
    const std::size_t at = tag.find(opener);
    if (at == std::string_view::npos)
        return {};
    const std::size_t end = tag.find('"', at + opener.size());
    return std::string(tag.substr(at + opener.size(), end - at - opener.size()));
}

// The decoded text of the text elements ("<w:t>" or "<w:t ...>" up to "</w:t>") of some markup.
std::string textOf(std::string_view xml) {
    std::string text;
    for (std::size_t at = xml.find("<w:t"); at != std::string_view::npos; at = xml.find("<w:t", at + 1)) {
        const char after = at + 4 < xml.size() ? xml[at + 4] : '\0';
        if (after != '>' && after != ' ')
            continue;
        const std::size_t gt = xml.find('>', at);
        if (gt == std::string_view::npos || xml[gt - 1] == '/')
            continue;
        const std::size_t end = xml.find("</w:t>", gt);
        if (end == std::string_view::npos)
            break;
        text += test::DecodeEntities(xml.substr(gt + 1, end - gt - 1));
    }
    return text;
}

// The notes of a part that are shown: identifier to text, for the notes without a type.
std::map<std::string, std::string> shownNotes(std::string_view part, const std::string& kind) {
    std::map<std::string, std::string> notes;
    const std::string open = "<w:" + kind + " ";
    const std::string close = "</w:" + kind + ">";
    for (std::size_t at = part.find(open); at != std::string_view::npos; at = part.find(open, at + 1)) {
        const std::size_t gt = part.find('>', at);
        const std::size_t end = part.find(close, gt);
        if (gt == std::string_view::npos || end == std::string_view::npos)
            break;
        const std::string_view tag = part.substr(at, gt - at);
        if (!attribute(tag, "w:type").empty())
            continue;
        notes.emplace(attribute(tag, "w:id"), textOf(part.substr(gt, end - gt)));
    }
    return notes;
}

// The identifiers of the body's references of a kind, in order of their first reference.
std::vector<std::string> referencedIds(std::string_view document, const std::string& kind) {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    const std::string open = "<w:" + kind + "Reference ";
    for (std::size_t at = document.find(open); at != std::string_view::npos; at = document.find(open, at + 1)) {
        const std::string id = attribute(document.substr(at, document.find('>', at) - at), "w:id");
        if (seen.insert(id).second)
            ids.push_back(id);
    }
    return ids;
}

class NotesCorpusTest : public ::testing::TestWithParam<bool> {};

TEST_P(NotesCorpusTest, EveryReferencedNoteIsOnThePageLinkedBothWays) {
    const std::vector<fs::path> documents = test::CorpusDocuments();
    if (documents.empty())
        GTEST_SKIP() << "no corpus at " << test::CorpusDir();

    const test::ScratchDir scratch("quillet-notes-corpus");
    fs::create_directories(scratch.path() / "out");
    BatchDriver driver(scratch.file("work"));
    PrepareEngine(driver.context(), GetParam(), GetParam());
    NullStatusSink sink;
    std::size_t notesSeen = 0;
    for (const fs::path& doc : documents) {
        const std::string name = doc.filename().string();
        SCOPED_TRACE(name);
        const std::string pagePath = scratch.file("out/" + OutputNameFor(name));
        try {
            driver.convFile(doc.string(), pagePath, sink);
        } catch (const std::exception&) {
            continue; // the sweep's business
        }
        const ConversionContext& ctx = driver.context();
        const std::string page = LoadTextFile(pagePath);
        const std::size_t rule = page.find("<hr/>");
        const std::size_t bodyEnd = page.rfind("</body>");
        struct Kind {
            std::string element;
            std::string anchor;
            const std::string& part;
        };
        const Kind kinds[] = {{"footnote", "fn", ctx.footnotesXml}, {"endnote", "en", ctx.endnotesXml}};
        // The notes section in page order: each note's mark, then its text up to the next mark.
        std::vector<std::size_t> marks;
        std::vector<std::pair<std::string, std::string>> expected; // mark, text
        for (const Kind& kind : kinds) {
            const auto notes = shownNotes(kind.part, kind.element);
            for (const std::string& id : referencedIds(ctx.documentXml, kind.element)) {
                const auto note = notes.find(id);
                if (note == notes.end())
                    continue;
                ++notesSeen;
                const std::string self = kind.anchor + "-" + id;
                const std::string back = kind.anchor + "ref-" + id;
                const std::size_t ref = page.find("<a href=\"#" + self + "\" name=\"" + back + "\">");
                EXPECT_LT(ref, rule) << "reference to " << self;
                const std::size_t mark = page.find("<a name=\"" + self + "\" href=\"#" + back + "\">", rule);
                ASSERT_NE(rule, std::string::npos) << "no rule before the notes";
                ASSERT_LT(mark, bodyEnd) << "note " << self;
                marks.push_back(mark);
                expected.emplace_back(self, note->second);
            }
        }
        if (marks.empty()) {
            EXPECT_EQ(rule, std::string::npos) << "a rule without notes";
            continue;
        }
        // The notes stand in the order they were listed, footnotes first.
        EXPECT_TRUE(std::is_sorted(marks.begin(), marks.end()));
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const std::size_t end = i + 1 < marks.size() ? marks[i + 1] : bodyEnd;
            const std::string shown = test::TextOfPage(page.substr(marks[i], end - marks[i]));
            EXPECT_EQ(test::MissingCharacters(expected[i].second, shown), "") << expected[i].first;
        }
    }
    if (notesSeen == 0)
        GTEST_SKIP() << "no document of the corpus refers to a note";
}

INSTANTIATE_TEST_SUITE_P(OptionSets, NotesCorpusTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Default" : "Plain"; });

} // namespace
} // namespace quillet
