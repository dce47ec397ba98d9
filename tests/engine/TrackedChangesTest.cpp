// The pre-clean pass reads a document with its tracked changes accepted.

#include "engine/Passes.h"
#include "text/TQvRegEx.h"

#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace quillet {
namespace {

// Each case runs the whole pre-clean pass, so the expected text also shows its other work on these
// inputs, such as dropping the "w:" prefixes; every case compares the complete output, not only
// the change markup.
TEST(TrackedChangesTest, PreCleanAcceptsEveryChange) {
    const struct {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"deleted runs go with their text",
         R"(<w:r><w:t>the </w:t></w:r><w:del w:id="1" w:author="a" w:date="d"><w:r><w:delText>frog</w:delText>)"
         R"(</w:r></w:del><w:ins w:id="2" w:author="a"><w:r><w:t>toad</w:t></w:r></w:ins>)",
         "<r>the </r><r>toad</r>"},
        {"moved text is read at its new place",
         R"(<w:moveFromRangeStart w:id="3"/><w:moveFrom w:id="4"><w:r><w:t>a</w:t></w:r></w:moveFrom>)"
         R"(<w:moveTo w:id="5"><w:r><w:t>b</w:t></w:r></w:moveTo>)",
         R"(<moveFromRangeStart id="3"/><r>b</r>)"},
        {"old paragraph properties, numbering included, go",
         R"(<w:pPr><w:jc w:val="center"/><w:pPrChange w:id="6" w:author="a"><w:pPr><w:numPr><w:ilvl w:val="0"/>)"
         R"(</w:numPr><w:jc w:val="left"/></w:pPr></w:pPrChange></w:pPr>)",
         R"(<pPr><jc val="center"/></pPr>)"},
        {"old run properties, a deleted paragraph mark stays",
         R"(<w:rPr><w:del w:id="7" w:author="a"/><w:b/><w:rPrChange w:id="8"><w:rPr/></w:rPrChange></w:rPr>)"
         R"(<w:rPr><w:ins w:id="9" w:author="a"/><w:rPrChange w:id="10"/></w:rPr>)",
         R"(<rPr><del id="7" author="a"/><b/></rPr><rPr></rPr>)"},
        {"table, section and numbering changes",
         R"(<w:tblPr><w:tblPrChange w:id="1"><w:tblPr/></w:tblPrChange></w:tblPr>)"
         R"(<w:tblGridChange w:id="2"><w:tblGrid/></w:tblGridChange><w:tcPrChange w:id="3"/><w:trPrChange w:id="4"/>)"
         R"(<w:tblPrExChange w:id="5"><w:tblPrEx/></w:tblPrExChange><w:sectPrChange w:id="6"><w:sectPr/></w:sectPrChange>)"
         R"(<w:numberingChange w:id="7" w:original="1."/>)",
         "<tblPr></tblPr>"},
        {"deleted text outside a deletion, field code included",
         R"(<w:r><w:delText xml:space="preserve">x</w:delText><w:delInstrText>PAGE</w:delInstrText><w:delText/></w:r>)",
         "<r></r>"},
        {"names that only begin like a change stay",
         R"(<w:insideH w:val="nil"/><w:delTextX/><w:moveToRangeEnd w:id="5"/><w:deleted/>)",
         R"(<insideH val="nil"/><delTextX/><moveToRangeEnd id="5"/><deleted/>)"},
    };
    // A fresh context for each case keeps anything the pass leaves in it from reaching the next
    // case.
    for (const auto& c : cases) {
        ConversionContext ctx;
        ctx.workText = c.in;
        PreCleanPass(ctx);
        // The case name is printed with a failure, so the broken case can be told from the others.
        EXPECT_EQ(ctx.workText, c.out) << c.name;
    }
}

// The changes are found by literal scans that must delete exactly what these patterns delete, on
// any text: well-formed changes, unclosed and stray tags, letter case, white space and "/" in tags.
TEST(TrackedChangesTest, ScansDeleteWhatThePatternsDelete) {
    // Whole tags stand beside pieces that make a tag only when drawn next to each other ("<d" then
    // "el>" gives "<del>"), beside other letter cases, tab, newline and vertical tab, stray "/",
    // ">" and "<", and names that only start like a change, such as delTextX and deleted.
    static constexpr const char* kFragments[] = {
        "<del>",
        "</del>",
        "<DEL>",
        "</Del>",
        "<del ",
        "<del a=\"1\">",
        "<del a=\"1\"/>",
        "<del/>",
        "<del />",
        "<del\t>",
        "<del\n/>",
        "<del\v>",
        "<del a/ b>",
        "</del ",
        "<del x=\"/\">",
        "<moveFrom>",
        "</moveFrom>",
        "</movefrom>",
        "<moveFrom x/>",
        "<moveFrom/>",
        "<delText>",
        "</delText>",
        "<delText/>",
        "<DelText />",
        "<delInstrText>",
        "</delInstrText>",
        "<delText a>",
        "<deleted>",
        "<delTextX>",
        "<pPrChange>",
        "</pPrChange>",
        "<pPrChange a=\"b\"/>",
        "<tblPrExChange>",
        "</tblPrExChange>",
        "<tblPrChange>",
        "</tblPrChange>",
        "<rPrChange/>",
        "<RPRCHANGE >",
        "</rprchange>",
        "<numberingChange/>",
        "<sectPrChange",
        "<ins>",
        "</ins>",
        "<INS\t",
        "</ins\n>",
        "<instrText>",
        "<moveTo a>",
        "</MoveTo\r>",
        "<tblGridChange/>",
        "<d",
        "el>",
        "<de",
        "l ",
        "ins",
        "<r>",
        "</r>",
        "x",
        "y/",
        ">",
        "/",
        "/>",
        "<",
        " ",
        "\v",
        "\n",
    };
    // A fixed seed draws the same 30000 texts on every run, so a failing text comes back the same
    // way.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    // Up to 24 fragments per text; a draw of 0 checks the empty text.
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        for (int k = length(random); k > 0; --k)
            text += kFragments[pick(random)];
        std::string want = text;
        // The four patterns run in this order, each on what the one before left, and the order
        // changes the result: "<pPrChange><del>a</pPrChange></del>" loses
        // "<pPrChange><del>a</pPrChange>" to this first pattern and keeps "</del>", while running
        // the del pattern first would leave "<pPrChange>".
        RegexDeleteAll(want, R"(<((?:pPr|rPr|tblPr|tblPrEx|tcPr|trPr|sectPr|tblGrid|numbering)Change))"
                             R"((?:\s[^>]*)?(?:/>|(?<!/)>.*?</\1>))");
        // "(?<!/)>" keeps a self-closing "<del/>" or "<del a/>" from opening a deletion, while
        // "<del a/ b>" and "<del x=\"/\">" still open one; the lazy ".*?" stops at the nearest
        // closing tag of the name in group 1, and the name must be followed by white space or ">",
        // so "<delText>" is not taken here.
        RegexDeleteAll(want, R"(<(del|moveFrom)(?:\s[^>]*)?(?<!/)>.*?</\1>)");
        RegexDeleteAll(want, R"(<(delText|delInstrText)(?:\s[^>]*)?(?:/>|(?<!/)>.*?</\1>))");
        // Insertions and moves are accepted by deleting only their own tags, so the text between
        // them stays.
        RegexDeleteAll(want, R"(</?(?:ins|moveTo)(?:\s[^>]*)?>)");
        std::string got = text;
        AcceptTrackedChanges(got);
        // ASSERT ends the loop at the first mismatch and prints the input that caused it.
        ASSERT_EQ(got, want) << "text: " << text;
    }
}

} // namespace
} // namespace quillet
