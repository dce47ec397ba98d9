// Footnotes and endnotes: references numbered in the order the body first refers to each note and
// linked both ways with the notes, which follow the body's last block after a rule and are
// converted like the body (formatting, links and pictures through their own part's relationships).

#include "common/PathologicalDocuments.h"
#include "common/ScratchDir.h"
#include "engine/Passes.h"
#include "engine/Pipeline.h"
#include "text/FileIO.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace quillet {
namespace {

using test::PackageTexts;

std::string run(const std::string& inner) {
    return "<w:r>" + inner + "</w:r>";
}

std::string text(const std::string& t) {
    return run("<w:t xml:space=\"preserve\">" + t + "</w:t>");
}

std::string reference(const std::string& kind, const std::string& id, const std::string& more = "") {
    return R"(<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:)" + kind + R"(Reference w:id=")" + id +
           "\"" + more + "/></w:r>";
}

std::string paragraph(const std::string& runs) {
    return R"(<w:p w:rsidR="00DA2473">)" + runs + "</w:p>";
}

std::string note(const std::string& kind, const std::string& id, const std::string& content,
                 const std::string& type = "") {
    return "<w:" + kind + (type.empty() ? "" : " w:type=\"" + type + "\"") + " w:id=\"" + id + "\">" + content +
           "</w:" + kind + ">";
}

std::string notesPart(const std::string& kind, const std::string& notes) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:)" + kind + R"(s xmlns:w="x">)" + notes +
           "</w:" + kind + "s>";
}

std::string noteParagraph(const std::string& kind, const std::string& runs) {
    return paragraph(R"(<w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr>)" + run("<w:" + kind + "Ref/>") + runs);
}

// The separator notes that every notes part begins with.
std::string separators(const std::string& kind) {
    return note(kind, "-1", paragraph(run("<w:separator/>")), "separator") +
           note(kind, "0", paragraph(run("<w:continuationSeparator/>")), "continuationSeparator");
}

constexpr const char* kBodyRels = R"(<Relationships><Relationship Id="rId1" Target="http://example.org/body"/>)"
                                  R"(</Relationships>)";
// The footnotes' own relationships use the same identifiers as the body's.
constexpr const char* kFootnoteRels =
    R"(<Relationships><Relationship Id="rId1" Target="http://example.org/note" TargetMode="External"/>)"
    R"(<Relationship Id="rId2" Target="media/image9.png"/></Relationships>)";

const std::string kDrawing = R"(<w:drawing><wp:inline><wp:extent cx="952500" cy="476250"/><a:graphic><a:graphicData>)"
                             R"(<pic:pic><pic:blipFill><a:blip r:embed="rId2"/></pic:blipFill></pic:pic>)"
                             R"(</a:graphicData></a:graphic></wp:inline></w:drawing>)";

// A body that refers to footnote 2, then footnote 1 (so numbers do not follow identifiers), then
// endnote 1, and holds a link through the body's own rId1.
PackageTexts notesDocument() {
    PackageTexts texts;
    texts.document = test::WrapBody(paragraph(text("Ouch") + reference("footnote", "2") + text(".") +
                                              reference("footnote", "1") + reference("endnote", "1")) +
                                    paragraph(R"(<w:hyperlink r:id="rId1">)" + text("body link") + "</w:hyperlink>"));
    texts.relationships = kBodyRels;
    texts.footnotes = notesPart(
        "footnote", separators("footnote") +
                        note("footnote", "1",
                             noteParagraph("footnote", text(" A ") + run("<w:rPr><w:b/></w:rPr><w:t>bold</w:t>") +
                                                           R"(<w:hyperlink r:id="rId1">)" + text("link") +
                                                           "</w:hyperlink>" + run(kDrawing))) +
                        note("footnote", "2", noteParagraph("footnote", text(" Second."))) +
                        note("footnote", "3", noteParagraph("footnote", text(" Never referred to."))));
    texts.footnotesRelationships = kFootnoteRels;
    texts.endnotes =
        notesPart("endnote", separators("endnote") + note("endnote", "1", noteParagraph("endnote", text(" The end."))));
    return texts;
}

// The body of a page: from the body's start tag through its end.
std::string bodyOf(const std::string& page) {
    const std::size_t at = page.find("<body>");
    return at == std::string::npos ? page : page.substr(at);
}

TEST(NotesTest, ReferencesAndNotesLinkBothWaysAfterTheBody) {
    const std::string body =
        "<body>"
        "\r\n<p>Ouch<sup><a href=\"#fn-2\" name=\"fnref-2\">1</a></sup>.<sup><a href=\"#fn-1\" name=\"fnref-1\">2</a>"
        "</sup><sup><a href=\"#en-1\" name=\"enref-1\">1</a></sup></p>"
        "\r\n<p><a href=\"http://example.org/body\">body link</a></p><hr/>"
        "\r\n<p><sup><a name=\"fn-2\" href=\"#fnref-2\">1</a></sup> Second.</p>"
        "\r\n<p><sup><a name=\"fn-1\" href=\"#fnref-1\">2</a></sup> A <b>bold</b><a href=\"http://example.org/note\">"
        "link</a><img src=\"doc.media/image9.png\" width=100 height=50/></p>"
        "\r\n<p><sup><a name=\"en-1\" href=\"#enref-1\">1</a></sup> The end.</p></body></html>";
    for (const bool optimize : {false, true}) {
        SCOPED_TRACE(optimize ? "optimized" : "plain");
        const std::string page = test::ConvertTexts(notesDocument(), optimize, false);
        EXPECT_EQ(bodyOf(page), body);
    }
}

TEST(NotesTest, NotesGoBeforeTheFinalSectionPropertiesOrTheBodyEnd) {
    const std::string notes = notesPart("footnote", note("footnote", "1", paragraph(text("N"))));
    const std::string ref = "<w:footnoteReference w:id=\"1\"/>";
    const std::string mark = R"(<sup><a href="#fn-1" name="fnref-1">1</a></sup>)";
    const std::string spliced =
        R"(<hr/><sup><a name="fn-1" href="#fnref-1">1</a></sup><w:p w:rsidR="00DA2473"><w:r><w:t )"
        R"(xml:space="preserve">N</w:t></w:r></w:p>)";
    const std::pair<std::string, std::string> cases[] = {
        // A paragraph's own section properties are not the body's.
        {"<w:body><w:p><w:pPr><w:sectPr/></w:pPr>" + ref + "</w:p><w:sectPr><w:pgSz/></w:sectPr>\r\n</w:body>",
         "<w:body><w:p><w:pPr><w:sectPr/></w:pPr>" + mark + "</w:p>" + spliced +
             "<w:sectPr><w:pgSz/></w:sectPr>\r\n</w:body>"},
        {"<w:body><w:p>" + ref + "</w:p><w:sectPr w:rsidR=\"1\"/></w:body>",
         "<w:body><w:p>" + mark + "</w:p>" + spliced + "<w:sectPr w:rsidR=\"1\"/></w:body>"},
        {"<body><p>" + ref + "</p></body>", "<body><p>" + mark + "</p>" + spliced + "</body>"},
        // No body end: the notes close the text; a reference after the body is no reference.
        {"<w:p>" + ref + "</w:p>", "<w:p>" + mark + "</w:p>" + spliced},
        {"<w:body></w:body>" + ref, "<w:body></w:body>" + ref},
    };
    for (const auto& [in, out] : cases) {
        ConversionContext ctx;
        ctx.workText = in;
        AddNotesPart(ctx, NoteKind::Footnote, notes, "");
        NotesPass(ctx);
        EXPECT_EQ(ctx.workText, out) << in;
    }
}

TEST(NotesTest, ANoteReferredToTwiceOrByACustomMark) {
    PackageTexts texts;
    texts.document =
        test::WrapBody(paragraph(reference("footnote", "7", R"( w:customMarkFollows="1")") + text("*") +
                                 reference("footnote", "5") + reference("footnote", "5") + reference("footnote", "7")));
    texts.footnotes = notesPart("footnote", note("footnote", "5", noteParagraph("footnote", text(" Five."))) +
                                                note("footnote", "7", paragraph(text("* Seven."))));
    const std::string page = test::ConvertTexts(texts, false, false);
    // The custom mark takes no number: the first numbered note is 5, and 7 gets the next number
    // where a plain reference reaches it. Its note has no mark of its own, so one is put before it.
    EXPECT_EQ(bodyOf(page), "<body>"
                            "\r\n<p><a href=\"#fn-7\" name=\"fnref-7\"></a>*"
                            "<sup><a href=\"#fn-5\" name=\"fnref-5\">1</a></sup>"
                            "<sup><a href=\"#fn-5\" name=\"fnref-5\">1</a></sup>"
                            "<sup><a href=\"#fn-7\" name=\"fnref-7\">2</a></sup></p><hr/>"
                            "<sup><a name=\"fn-7\" href=\"#fnref-7\">2</a></sup>"
                            "\r\n<p>* Seven.</p>"
                            "\r\n<p><sup><a name=\"fn-5\" href=\"#fnref-5\">1</a></sup> Five.</p></body></html>");
}

// Every reference that reaches no note to show leaves the page as it is without notes parts.
TEST(NotesTest, ReferencesToNoShownNoteLeaveThePageAsItIs) {
    const std::string body = paragraph(text("a") + reference("footnote", "1") + reference("endnote", "x1") +
                                       reference("footnote", "-1") + reference("footnote", "99999999999"));
    const struct {
        const char* name;
        std::string footnotes;
    } cases[] = {
        {"no notes part", ""},
        {"only separators", notesPart("footnote", separators("footnote"))},
        {"a note without its end tag", notesPart("footnote", "<w:footnote w:id=\"1\"><w:p>" + text("lost"))},
        {"a note whose identifier is not a number",
         notesPart("footnote", note("footnote", "1a", paragraph(text("n"))))},
        {"another note", notesPart("footnote", note("footnote", "2", paragraph(text("n"))))},
        {"a start tag that never ends", "<w:footnote w:id=\"1\""},
    };
    PackageTexts without;
    without.document = test::WrapBody(body);
    for (const bool optimize : {false, true}) {
        const std::string plain = test::ConvertTexts(without, optimize, optimize);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            PackageTexts texts = without;
            texts.footnotes = c.footnotes;
            texts.endnotes = notesPart("endnote", note("endnote", "x1", paragraph(text("n"))));
            EXPECT_EQ(test::ConvertTexts(texts, optimize, optimize), plain);
        }
    }
}

TEST(NotesTest, PartsNamedByTheMainPartsRelationshipsAreLoaded) {
    const test::ScratchDir scratch("quillet-notes");
    const std::string dir = scratch.folder();
    std::filesystem::create_directories(dir + "word/_rels");
    std::filesystem::create_directories(dir + "word/notes/_rels");
    SaveTextFile(dir + "word/document.xml", test::WrapBody(paragraph(reference("footnote", "1"))));
    SaveTextFile(dir + "word/_rels/document.xml.rels",
                 R"(<Relationships><Relationship Id="rId3" Type="http://x/relationships/footnotes" )"
                 R"(Target="notes/fn.xml"/><Relationship Id="rId4" Type="http://x/relationships/endnotes" )"
                 R"(Target="../outside.xml"/></Relationships>)");
    SaveTextFile(dir + "word/notes/fn.xml", notesPart("footnote", note("footnote", "1", paragraph(text("n")))));
    SaveTextFile(dir + "word/notes/_rels/fn.xml.rels", R"(<Relationships><Relationship Id="rId1" Target="a"/>)"
                                                       R"(<Relationship Target="b" Id='rId2'/></Relationships>)");
    // Not named, not followed: the endnotes target leaves the package, so the usual part is read.
    SaveTextFile(dir + "word/endnotes.xml", "usual");
    ConversionContext ctx;
    ctx.packageDir = dir;
    LoadPackageTexts(ctx);
    EXPECT_NE(ctx.footnotesXml.find("<w:footnote w:id=\"1\">"), std::string::npos);
    EXPECT_EQ(ctx.endnotesXml, "usual");
    EXPECT_NE(ctx.relsText.find(R"(Id="rId3")"), std::string::npos);
    EXPECT_NE(ctx.relsText.find(R"(<Relationship Id="footnotes:rId1" Target="a"/>)"), std::string::npos);
    EXPECT_NE(ctx.relsText.find(R"(<Relationship Target="b" Id='footnotes:rId2'/>)"), std::string::npos);

    // A document that refers to no note does not read the parts.
    SaveTextFile(dir + "word/document.xml", test::WrapBody(paragraph(text("none"))));
    ResetDocumentState(ctx);
    LoadPackageTexts(ctx);
    EXPECT_TRUE(ctx.footnotesXml.empty());
    EXPECT_EQ(ctx.relsText.find("footnotes:"), std::string::npos);
}

} // namespace
} // namespace quillet
