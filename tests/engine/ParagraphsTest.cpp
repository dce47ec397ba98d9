// Paragraphs and runs: whole paragraphs through the three passes of the text stage, and the steps
// whose edge cases do not show through a whole paragraph.

#include "engine/Paragraphs.h"

#include "engine/Passes.h"
#include "text/Errors.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Holds the document defaults and nothing else. No styles part is read unless a test sets
// stylesText and calls BuildStyleTable itself, as withStyles does.
ConversionContext loadedContext() {
    ConversionContext ctx;
    SetDocumentDefaults(ctx);
    return ctx;
}

// The text stage as the pipeline runs it, on text the pre-clean pass has already seen.
std::string textStage(ConversionContext& ctx, std::string text) {
    // The passes work in place on ctx.workText, and their order matters. The paragraph pass needs
    // the run tags and run properties to build inline tags and spans. The cleanup then deletes
    // what is left of them and merges equal neighbouring spans. The tab pass turns each "<tab/>"
    // into a space and an empty "b" of class tab.
    ctx.workText = std::move(text);
    ParagraphPass(ctx);
    RunMarkupCleanup(ctx);
    TabPass(ctx);
    return ctx.workText;
}

// One expected result. The name is only streamed with a failing expectation to tell cases apart,
// in is the raw text handed to the stage, and out is the exact bytes it must give back.
struct Case {
    const char* name;
    const char* in;
    const char* out;
};

// In the shading case the paragraph's declarations come out as shading, then spacing, then
// alignment, although the input names alignment first. The shading slot always leads, the other
// slots follow in their fixed order, and borders come last. Indentation of 720 gives 48px, and a
// hanging indent of 360 gives -24px.
TEST(ParagraphsTest, WholeParagraphs) {
    // With a line break around its bookmark, the paragraph's inner text is not all blanks, and
    // deleting its tags leaves "\n\n", which is not empty, so it is converted and comes out
    // unchanged. With markup only, deleting the tags leaves nothing. The inner markup is then kept
    // unconverted with "&nbsp;" after it, and no style is computed; the cleanup deletes its run
    // tags and properties afterwards.
    const Case cases[] = {
        {"empty", "<p></p>", "<p>&nbsp;</p>"},
        {"self-closed with attributes", R"(<p rsidR="00B2"/>)", "<p>&nbsp;</p>"},
        {"white space only", "<p><pPr><jc val=\"center\"/></pPr> \r\n\t</p>", "<p>&nbsp;</p>"},
        {"markup only keeps its runs unconverted and gets no style",
         R"(<p><pPr><jc val="center"/></pPr><bookmarkStart id="0" name="x"/><r><rPr><b/></rPr><drawing/></r></p>)",
         R"(<p><bookmarkStart id="0" name="x"/><drawing/>&nbsp;</p>)"},
        {"markup with a line break between tags counts as text", "<p>\n<bookmarkEnd id=\"0\"/>\n</p>",
         "<p>\n<bookmarkEnd id=\"0\"/>\n</p>"},
        {"no properties", "<p><r>Hello</r><r> world</r></p>", "<p>Hello world</p>"},
        {"properties without declarations", "<p><pPr><keepNext/></pPr><r>x</r></p>", "<p>x</p>"},
        {"indentation", R"(<p><pPr><ind left="720" hanging="360"/></pPr><r>x</r></p>)",
         R"(<p style="margin-left:48px;text-indent:-24px;">x</p>)"},
        {"shading first, then the slots in order",
         R"(<p><pPr><jc val="both"/><shd val="clear" color="auto" fill="FFFF00"/><spacing after="0"/></pPr><r>x</r></p>)",
         R"(<p style="background-color:FFFF00;margin-bottom:0px;text-align:justify;">x</p>)"},
        {"borders last",
         R"(<p><pPr><pBdr><top val="single" sz="4" color="FF0000"/></pBdr><jc val="right"/></pPr>x</p>)",
         R"(<p style="text-align:right;border-top:1px solid #FF0000;">x</p>)"},
        {"the paragraph mark's run properties never count",
         R"(<p><pPr><jc val="left"/><rPr><b/><sz val="40"/></rPr></pPr><r>x</r></p>)",
         R"(<p style="text-align:left;">x</p>)"},
        {"only a paragraph mark's run properties",
         R"(<p><pPr><rPr><sz val="40"/></rPr></pPr><r><rPr><i/></rPr>x</r></p>)", "<p><i>x</i></p>"},
        {"font and size in one declaration",
         R"(<p><r><rPr><rFonts ascii="Arial" hAnsi="Arial"/><sz val="24"/></rPr>x</r></p>)",
         R"(<p><span style="font:normal 16px 'Arial';">x</span></p>)"},
        {"size alone, from szCs when sz is missing", R"(<p><r><rPr><szCs val="24"/></rPr>x</r></p>)",
         R"(<p><span style="font-size:16px;">x</span></p>)"},
        {"font alone, colour and highlight",
         R"(<p><r><rPr><rFonts ascii="Arial"/><color val="FF0000"/><highlight val="yellow"/></rPr>x</r></p>)",
         R"(<p><span style="font-family:'Arial';color:#FF0000;background-color:yellow;">x</span></p>)"},
        {"a colour with further attributes keeps them",
         R"(<p><r><rPr><color val="44546A" themeColor="text2"/></rPr>x</r></p>)",
         R"(<p><span style="color:#44546A" themeColor="text2;">x</span></p>)"},
        {"what the paragraph already declares is not repeated on its runs",
         R"(<p><pPr><rFonts ascii="Arial"/><color val="FF0000"/></pPr><r><rPr><rFonts ascii="Arial"/>)"
         R"(<color val="FF0000"/></rPr>x</r></p>)",
         R"(<p style="font-family:'Arial';color:#FF0000;">x</p>)"},
        {"bold, italic, underline and superscript nest from the outside in",
         R"(<p><r><rPr><b/><i/><u val="single"/><vertAlign val="superscript"/><sz val="24"/></rPr>x</r></p>)",
         R"(<p><span style="font-size:16px;"><sup><u><i><b>x</b></i></u></sup></span></p>)"},
        {"bold and italic alone give no span", "<p><r><rPr><b/><i/></rPr>x</r></p>", "<p><i><b>x</b></i></p>"},
        {"an underline of none still underlines, subscript",
         R"(<p><r><rPr><u val="none"/></rPr>a</r>)"
         R"(<r><rPr><vertAlign val="subscript"/></rPr>2</r></p>)",
         "<p><u>a</u><sub>2</sub></p>"},
        {"bold with a value and complex-script bold are not markers", R"(<p><r><rPr><b val="0"/><bCs/></rPr>x</r></p>)",
         "<p>x</p>"},
        {"empty run properties keep their run's text",
         "<p><r><rPr></rPr>Thank you for your interest in </r><r><rPr><b/></rPr>the offer</r></p>",
         "<p>Thank you for your interest in <b>the offer</b></p>"},
        {"a run with properties and no content keeps its formatting to itself",
         R"(<p><r><rPr><sz val="24"/></rPr></r><r><rPr><color val="FF0000"/></rPr>x</r><r><rPr><b/></rPr></r></p>)",
         R"(<p><span style="font-size:16px;"></span><span style="color:#FF0000;">x</span><b></b></p>)"},
        {"identical spans merge across a line break",
         R"(<p><r><rPr><sz val="24"/></rPr>a</r>)"
         "\r\n"
         R"(<r><rPr><sz val="24"/></rPr>b</r></p>)",
         R"(<p><span style="font-size:16px;">ab</span></p>)"},
        {"but not across a space", R"(<p><r><rPr><sz val="24"/></rPr>a</r> <r><rPr><sz val="24"/></rPr>b</r></p>)",
         R"(<p><span style="font-size:16px;">a</span> <span style="font-size:16px;">b</span></p>)"},
        {"tabs", "<p><r>a<tab/>b</r></p>", "<p>a <b class=tab></b>b</p>"},
        {"run attributes and runs without properties", R"(<p><r rsidR="1">a</r><r><rPr/>b</r></p>)", "<p>ab</p>"},
        {"a replacement's escapes stay literal in the run's content", R"(<p><r><rPr><b/></rPr>$1 \U0 $$</r></p>)",
         R"(<p><b>$1 \U0 $$</b></p>)"},
        {"strike-through, single or double or both, is one s around the other tags",
         R"(<p><r><rPr><strike/><b/></rPr>a</r><r><rPr><dstrike/><vertAlign val="superscript"/></rPr>b</r>)"
         R"(<r><rPr><dstrike/><strike/></rPr>c</r><r><rPr><strike val="0"/><dstrike val="false"/></rPr>d</r></p>)",
         "<p><s><b>a</b></s><s><sup>b</sup></s><s>c</s>d</p>"},
        {"capitals, small capitals and shading go into the span after the colour",
         R"(<p><r><rPr><smallCaps/><caps/><shd val="clear" color="auto" fill="FFFF00"/><color val="00FF00"/>)"
         R"(</rPr>x</r></p>)",
         R"(<p><span style="color:#00FF00;background-color:#FFFF00;text-transform:uppercase;)"
         R"(font-variant:small-caps;">x</span></p>)"},
        {"shading that paints nothing and capitals switched off give no span",
         R"(<p><r><rPr><shd val="clear" color="FF0000" fill="auto"/><caps val="0"/><smallCaps val="off"/></rPr>x</r>)"
         R"(<r><rPr><shd val="nil" fill="FF0000"/></rPr>y</r><r><rPr><shd/></rPr>z</r></p>)",
         "<p>xyz</p>"},
        {"a highlight is written after the shading, so it is the one that shows",
         R"(<p><r><rPr><highlight val="yellow"/><shd val="pct10" color="0000FF"/></rPr>x</r></p>)",
         R"(<p><span style="background-color:#0000FF;background-color:yellow;">x</span></p>)"},
    };
    for (const Case& c : cases) {
        // A fresh context per case keeps one case's working text from reaching the next.
        ConversionContext ctx = loadedContext();
        EXPECT_EQ(textStage(ctx, c.in), c.out) << c.name;
    }
}

// The scan moves from one "<p>", "<table" or "</table" to the next. It copies the text between a
// paragraph's end and the next token only when that text is longer than one character. So "\n"
// (one character) is dropped while "\r\n" (two) is kept, and a trailing "\n" survives because
// everything after the last token is copied as it stands.
TEST(ParagraphsTest, ParagraphTokenScan) {
    // In "end tags close the innermost paragraph", the depths counted from the first "<p>" run 1,
    // 2, 3, 2, 1 and never reach zero, so it is cut at the second "<p>". The second reaches zero
    // but holds the third, so only its text "b" before the box stays a paragraph. In the "</table"
    // case, that end tag falls before the paragraph's "</p>": "<r>a</r>" becomes "<p>a</p>", and
    // the rest up to that "</p>" is skipped.
    const Case cases[] = {
        {"text around paragraphs", "<body><p>a</p>xy<p>b</p></body>", "<body><p>a</p>xy<p>b</p></body>"},
        {"a single character between paragraphs is dropped", "<p>a</p>\n<p>b</p>\r\n<p>c</p>",
         "<p>a</p><p>b</p>\r\n<p>c</p>"},
        {"but kept at the end", "<p>a</p>\n", "<p>a</p>\n"},
        {"the outer paragraph of a text box is dropped, the rest after the inner one kept",
         "<p><r>outer<pict><txbxContent><p><r>inner</r></p></txbxContent></pict></r></p><p>after</p>",
         "<p>inner</p></txbxContent></pict></p><p>after</p>"},
        {"but its runs before the one holding the box are kept as a paragraph of their own",
         R"(<p><pPr><jc val="center"/></pPr><r>before </r><r rsidR="1"><pict><txbxContent><p><r>inner</r></p>)"
         "</txbxContent></pict></r></p>",
         R"(<p style="text-align:center;">before </p><p>inner</p></txbxContent></pict></p>)"},
        {"when they show some text", "<p><r><rPr><b/></rPr> </r><r><pict><p><r>inner</r></p></pict></r></p>",
         "<p>inner</p></pict></p>"},
        {"a paragraph whose end tag is missing ends where the next paragraph begins", "<p><r>a</r><p><r>b</r></p>",
         "<p>a</p><p>b</p>"},
        {"or where a table begins",
         R"(<p><pPr><jc val="center"/></pPr><r>a</r><table><tr><td><p>b</p></td></tr></table>)",
         R"(<p style="text-align:center;">a</p><table><tr><td><p>b</p></td></tr></table>)"},
        {"end tags close the innermost paragraph", "<p><r>a</r><p><r>b</r><pict><p><r>c</r></p></pict></p>",
         "<p>a</p><p>b</p><p>c</p></pict></p>"},
        {"a nested table that starts a cell is copied once",
         "<table><tr><td><table><tr><td><p>x</p></td></tr></table></td></tr></table>",
         "<table><tr><td><table><tr><td><p>x</p></td></tr></table></td></tr></table>"},
        {"a paragraph that never ends leaves the rest as it is", "<p><r>a</r></p><p><r><rPr><b/></rPr>b</r>",
         "<p>a</p><p>b"},
        {"no paragraphs", "<body>text</body>", "<body>text</body>"},
        {"a table that starts a text box keeps its tags",
         "<p><r>before </r><r><pict><txbxContent><table><tr><td><p><r>cell</r></p></td></tr></table>"
         "<p><r>after</r></p></txbxContent></pict></r></p>",
         "<p>before </p><table><tr><td><p>cell</p></td></tr></table><p>after</p></txbxContent></pict></p>"},
        {"and so does one after the box's first paragraph",
         "<p><r><pict><txbxContent><p><r>first</r></p><table><tr><td><p><r>cell</r></p></td></tr></table>"
         "</txbxContent></pict></r></p>",
         "<p>first</p><table><tr><td><p>cell</p></td></tr></table></txbxContent></pict></p>"},
        {"a table end tag inside a paragraph starts nothing", "<p><r>a</r></table><r>b</r></p><p>c</p>",
         "<p>a</p><p>c</p>"},
    };
    // Each token is told apart by the character after its "<": "p" for a paragraph start, "t" for
    // a table start and "/" for a table end. The last two switch the in-table flag on and off.
    for (const Case& c : cases) {
        ConversionContext ctx = loadedContext();
        EXPECT_EQ(textStage(ctx, c.in), c.out) << c.name;
    }
}

TEST(ParagraphsTest, ADiscardedEnclosingParagraphIsNotConverted) {
    // The enclosing paragraph's own value would fail the document although its result is never used.
    ConversionContext ctx = loadedContext();
    // The size "x" would raise an error if read. But the text before the box is only "<p>" and a
    // run start with no run end, whose tags leave no text, so nothing is converted from it.
    EXPECT_EQ(textStage(ctx, R"(<p><r><rPr><sz val="x"/></rPr><pict><p><r>in</r></p></pict></r></p>)"),
              "<p>in</p></pict></p>");
}

// A paragraph style adds its declarations only when the style named by pStyle is found. Inside a
// table, its colour, alignment and bold are left out while font and size stay. A size of 32
// half-points gives 21px, as 24 gives 16px elsewhere.
TEST(ParagraphsTest, StyleSlotsInsideAndOutsideTables) {
    ConversionContext ctx = loadedContext();
    ctx.stylesText = R"(<styles><style type="paragraph" styleId="Heading"><pPr><jc val="center"/></pPr>)"
                     R"(<rPr><rFonts ascii="Arial"/><b/><sz val="32"/><color val="FF0000"/></rPr></style></styles>)";
    BuildStyleTable(ctx);
    const std::string paragraph = R"(<p><pPr><pStyle val="Heading"/><spacing after="0"/></pPr><r>x</r></p>)";
    EXPECT_EQ(textStage(ctx, paragraph),
              R"(<p style="font-family:'Arial';font-size:21px;color:#FF0000;margin-bottom:0px;text-align:center;)"
              R"(font-weight:bold;">x</p>)");
    // Between "<table" and "</table" the paragraph counts as inside a table, so only the font
    // family, the size and the paragraph's own spacing remain.
    EXPECT_EQ(
        textStage(ctx, "<table><tr><td>" + paragraph + "</td></tr></table>"),
        R"(<table><tr><td><p style="font-family:'Arial';font-size:21px;margin-bottom:0px;">x</p></td></tr></table>)");
    // The end of an inner table ends the table for the scan, although the outer one goes on.
    EXPECT_EQ(textStage(ctx, "<table><tr><td><table></table>" + paragraph),
              R"(<table><tr><td><table></table><p style="font-family:'Arial';font-size:21px;color:#FF0000;)"
              R"(margin-bottom:0px;text-align:center;font-weight:bold;">x</p>)");
    // A style the table does not hold adds nothing.
    EXPECT_EQ(textStage(ctx, R"(<p><pPr><pStyle val="Missing"/></pPr><r>x</r></p>)"), "<p>x</p>");
}

// The text stage over text, with the given styles part.
std::string withStyles(const std::string& styles, const std::string& text) {
    // Builds the style table from styles before the stage runs, each call on a fresh context.
    ConversionContext ctx = loadedContext();
    ctx.stylesText = styles;
    BuildStyleTable(ctx);
    return textStage(ctx, text);
}

// A level counts only when the whole value matches "0*[0-5]"; the tag is then h followed by the
// last digit plus one, so "0005" gives h6. Any other value, including numbers too large for an
// integer, yields level 0 without being converted, which is why none of them raises an error.
TEST(ParagraphsTest, OutlineLevelsZeroToFiveMakeHeadings) {
    // Each level on its own, with the paragraph's attributes and style kept.
    for (int level = 0; level <= 9; ++level) {
        // Level 3 gives "h4"; levels 6 to 9 give a plain paragraph with the same style attribute.
        const std::string tag = level <= 5 ? "h" + std::to_string(level + 1) : "p";
        EXPECT_EQ(withStyles("", R"(<p><pPr><outlineLvl val=")" + std::to_string(level) +
                                     R"("/><jc val="center"/></pPr><r><rPr><b/></rPr>x</r></p>)"),
                  "<" + tag + R"( style="text-align:center;"><b>x</b></)" + tag + ">")
            << level;
    }
    // Values that are no level from 0 to 5 make no heading, and fail nothing.
    for (const char* value : {"", "x", "-1", "1.0", " 1", "6", "99999999999999999999", "100000000000000000001"})
        EXPECT_EQ(withStyles("", R"(<p><pPr><outlineLvl val=")" + std::string(value) + R"("/></pPr><r>x</r></p>)"),
                  "<p>x</p>")
            << value;
    EXPECT_EQ(withStyles("", R"(<p><pPr><outlineLvl val="0005"/></pPr><r>x</r></p>)"), "<h6>x</h6>");
}

// The paragraph's own properties are read first, then each style of its chain from the named one
// through its bases. The first that has the element at all decides, even when its value makes no
// heading. So Body, with level 9, gives a plain paragraph although its base Sub inherits level 1.
TEST(ParagraphsTest, HeadingsThroughTheStyleChain) {
    const std::string styles =
        R"(<styles><style type="paragraph" default="1" styleId="Normal"><name val="Normal"/></style>)"
        R"(<style type="paragraph" styleId="Heading2"><basedOn val="Normal"/><pPr><outlineLvl val="1"/></pPr></style>)"
        R"(<style type="paragraph" styleId="Sub"><basedOn val="Heading2"/><pPr><keepNext/></pPr></style>)"
        R"(<style type="paragraph" styleId="Body"><basedOn val="Sub"/><pPr><outlineLvl val="9"/></pPr></style>)"
        R"(<style type="paragraph" styleId="LoopA"><basedOn val="LoopB"/></style>)"
        R"(<style type="paragraph" styleId="LoopB"><basedOn val="LoopA"/></style>)"
        R"(<style type="paragraph" styleId="IntoLoop"><basedOn val="LoopA"/><pPr><outlineLvl val="2"/></pPr></style>)"
        "</styles>";
    // A chain is followed until an entry comes up twice: LoopA, LoopB, then LoopA again ends it
    // with no level. IntoLoop decides by its own level 2 before the loop is reached, giving h3.
    const Case cases[] = {
        {"the style's own level", R"(<p><pPr><pStyle val="Heading2"/></pPr><r>x</r></p>)", "<h2>x</h2>"},
        {"a base's level", R"(<p><pPr><pStyle val="Sub"/></pPr><r>x</r></p>)", "<h2>x</h2>"},
        {"the nearest style with a level decides", R"(<p><pPr><pStyle val="Body"/></pPr><r>x</r></p>)", "<p>x</p>"},
        {"the paragraph's own level decides", R"(<p><pPr><pStyle val="Sub"/><outlineLvl val="4"/></pPr>x</p>)",
         "<h5>x</h5>"},
        {"own body-text level", R"(<p><pPr><pStyle val="Heading2"/><outlineLvl val="9"/></pPr>x</p>)", "<p>x</p>"},
        {"a chain that loops", R"(<p><pPr><pStyle val="LoopA"/></pPr>x</p>)", "<p>x</p>"},
        {"a style based on a loop", R"(<p><pPr><pStyle val="IntoLoop"/></pPr>x</p>)", "<h3>x</h3>"},
        {"a style the table does not hold", R"(<p><pPr><pStyle val="Missing"/></pPr>x</p>)", "<p>x</p>"},
        {"inside a table", R"(<table><tr><td><p><pPr><pStyle val="Sub"/></pPr>x</p></td></tr></table>)",
         "<table><tr><td><h2>x</h2></td></tr></table>"},
        {"an empty heading is an empty paragraph", R"(<p><pPr><pStyle val="Heading2"/></pPr></p>)", "<p>&nbsp;</p>"},
        {"so is one with markup only", R"(<p><pPr><pStyle val="Heading2"/></pPr><bookmarkEnd id="0"/></p>)",
         R"(<p><bookmarkEnd id="0"/>&nbsp;</p>)"},
    };
    // Empty and markup-only headings return early as plain paragraphs, before any level is looked
    // up.
    for (const Case& c : cases)
        EXPECT_EQ(withStyles(styles, c.in), c.out) << c.name;
    // A level in the default paragraph style reaches paragraphs that name no style it holds.
    const std::string outlined =
        R"(<styles><style type="paragraph" default="true" styleId="Normal"><pPr><outlineLvl val="0"/></pPr></style>)"
        R"(<style type="paragraph" styleId="Other"/></styles>)";
    // The default paragraph style (here marked "true", which counts like "1") is used only when
    // the paragraph names no style or one the table lacks. So "a", "b" and "d" get level 0 and
    // become h1. "c" names Other, whose chain has no level and does not reach the default style.
    EXPECT_EQ(withStyles(outlined, "<p><r>a</r></p><p><pPr><keepNext/></pPr>b</p><p><pPr><pStyle val=\"Other\"/>"
                                   "</pPr>c</p><p><pPr><pStyle val=\"Missing\"/></pPr>d</p>"),
              "<h1>a</h1><h1>b</h1><p>c</p><h1>d</h1>");
}

// Direction is on only for a bare "<bidi/>"; any "=" in the tag, as in val="0", switches it off.
// The nearest answer from the paragraph or its chain wins. In a right-to-left paragraph, left and
// right alignment swap while center stays.
TEST(ParagraphsTest, RightToLeftParagraphs) {
    const std::string styles =
        R"(<styles><style type="paragraph" default="1" styleId="Normal"><pPr><bidi/></pPr></style>)"
        R"(<style type="paragraph" styleId="Latin"><basedOn val="Normal"/><pPr><bidi val="0"/></pPr></style>)"
        R"(<style type="paragraph" styleId="Title"><basedOn val="Normal"/><pPr><outlineLvl val="0"/></pPr></style>)"
        "</styles>";
    // Latin switches direction off although its base Normal switches it on, because Latin comes
    // first in its own chain.
    const Case cases[] = {
        {"from the default paragraph style", "<p><r>x</r></p>", "<p dir=rtl>x</p>"},
        {"switched off by the paragraph", R"(<p><pPr><bidi val="0"/></pPr>x</p>)", "<p>x</p>"},
        {"switched off by its style", R"(<p><pPr><pStyle val="Latin"/></pPr>x</p>)", "<p>x</p>"},
        {"switched on again by the paragraph", R"(<p><pPr><pStyle val="Latin"/><bidi/></pPr>x</p>)",
         "<p dir=rtl>x</p>"},
        {"left and right name the start and the end of its lines",
         R"(<p><pPr><jc val="left"/></pPr>a</p><p><pPr><jc val="right"/></pPr>b</p><p><pPr><jc val="center"/></pPr>c</p>)",
         R"(<p dir=rtl style="text-align:right;">a</p><p dir=rtl style="text-align:left;">b</p>)"
         R"(<p dir=rtl style="text-align:center;">c</p>)"},
        {"but not in a left-to-right paragraph", R"(<p><pPr><bidi val="0"/><jc val="left"/></pPr>x</p>)",
         R"(<p style="text-align:left;">x</p>)"},
        {"a heading", R"(<p><pPr><pStyle val="Title"/><ind left="720"/></pPr>x</p>)",
         R"(<h1 dir=rtl style="margin-left:48px;">x</h1>)"},
        {"inside a table", "<table><tr><td><p><r>x</r></p></td></tr></table>",
         "<table><tr><td><p dir=rtl>x</p></td></tr></table>"},
        {"an empty paragraph has no direction", "<p></p>", "<p>&nbsp;</p>"},
    };
    // The last check relies on the element name being followed by ">", "/", a space, tab or line
    // break. "<bidiVisual/>" starts with "<bidi" but goes on with a letter, so it is not read as
    // the direction element.
    for (const Case& c : cases)
        EXPECT_EQ(withStyles(styles, c.in), c.out) << c.name;
    // Without styles, only the paragraph's own "<bidi/>" counts; "<bidiVisual/>" is a table's.
    EXPECT_EQ(withStyles("", R"(<p><pPr><bidi/></pPr>a</p><p><pPr><bidiVisual/></pPr>b</p>)"),
              "<p dir=rtl>a</p><p>b</p>");
}

// Run properties of a paragraph style become declarations of the paragraph itself after its
// shading: bold, a double strike as line-through, capitals and small capitals. An element carrying
// a value such as val="0" counts as off.
TEST(ParagraphsTest, CharacterLooksThroughAParagraphStyle) {
    const std::string styles =
        R"(<styles><style type="paragraph" styleId="Marked"><rPr><b/><dstrike/><smallCaps/><caps/>)"
        R"(<shd val="clear" color="auto" fill="FFFF00"/></rPr></style>)"
        R"(<style type="paragraph" styleId="Off"><rPr><strike val="0"/><caps val="0"/></rPr></style></styles>)";
    // Outside a table all of them appear; the check after the next one shows that after a "<table"
    // token none is taken.
    EXPECT_EQ(withStyles(styles, R"(<p><pPr><pStyle val="Marked"/></pPr><r>x</r></p>)"),
              R"(<p style="background-color:FFFF00;font-weight:bold;text-decoration:line-through;)"
              R"(text-transform:uppercase;font-variant:small-caps;">x</p>)");
    // With strike-through and capitals both switched off by a value, the paragraph gets no style
    // attribute at all.
    EXPECT_EQ(withStyles(styles, R"(<p><pPr><pStyle val="Off"/></pPr><r>x</r></p>)"), "<p>x</p>");
    // Inside a table, as with bold, they stay with the style.
    EXPECT_EQ(withStyles(styles, R"(<table><p><pPr><pStyle val="Marked"/></pPr><r>x</r></p>)"), "<table><p>x</p>");
}

// A run's size, a paragraph's spacing and a border's width are each read as integers. "18px"
// raises an EConvertError whose message quotes the value.
TEST(ParagraphsTest, NonIntegerValuesFailNamingTheValue) {
    const char* paragraphs[] = {
        R"(<p><r><rPr><sz val="18px"/></rPr>x</r></p>)",
        R"(<p><pPr><spacing before="18px"/></pPr><r>x</r></p>)",
        R"(<p><pPr><pBdr><top val="single" sz="18px" color="0"/></pBdr></pPr><r>x</r></p>)",
    };
    for (const char* paragraph : paragraphs) {
        ConversionContext ctx = loadedContext();
        // Only EConvertError is caught, so any other error thrown by the stage fails the test as
        // an unexpected exception. Reaching ADD_FAILURE means nothing was thrown.
        try {
            textStage(ctx, paragraph);
            ADD_FAILURE() << "no error for " << paragraph;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "'18px' is not a valid integer value");
        }
    }
}

// The closing tag goes right before the run's "</r>". The opening tag goes right after the
// properties' "</rPr>", or after a "</pPr>" that directly follows it. That is why a paragraph
// mark's bold opens before "<r>a" and closes inside that run, giving "<b><r>a</b></r>".
TEST(ParagraphsTest, WrapRunsTable) {
    struct WrapCase {
        const char* name;
        const char* in;
        const char* marker; // empty: the flag "<b/>"
        const char* out;
    };
    const WrapCase cases[] = {
        {"each run with the marker", "<r><rPr><b/></rPr>a</r><r>b</r><r><rPr><b/></rPr>c</r>", "",
         "<r><rPr><b/></rPr><b>a</b></r><r>b</r><r><rPr><b/></rPr><b>c</b></r>"},
        {"a paragraph mark's marker opens after its properties", "<pPr><rPr><b/></rPr></pPr><r>a</r>", "",
         "<pPr><rPr><b/></rPr></pPr><b><r>a</b></r>"},
        {"no run end after the marker", "<r><rPr><b/></rPr>a", "", "<r><rPr><b/></rPr>a"},
        {"a marker outside run properties", "<r><b/>a</r><r><rPr></rPr>b</r>", "", "<r><b/>a</r><r><rPr></rPr>b</r>"},
        {"any underline value", R"(<r><rPr><u val="none"/></rPr>a</r>)", "<u val",
         R"(<r><rPr><u val="none"/></rPr><u>a</u></r>)"},
        {"absent marker", "<r><rPr></rPr>a</r>", "<u val", "<r><rPr></rPr>a</r>"},
    };
    // Each case works on its own copy of the input, since the wrapping inserts into holder in
    // place.
    for (const WrapCase& c : cases) {
        std::string holder = c.in;
        if (*c.marker == '\0')
            WrapFlagRuns(holder, "b");
        else
            WrapValueRuns(holder, c.marker, "u");
        EXPECT_EQ(holder, c.out) << c.name;
    }
    // A later call encloses the tags of an earlier one, also in a run without content.
    std::string holder = "<r><rPr><b/><i/></rPr>x</r><r><rPr><b/><i/></rPr></r>";
    // The first call puts "<b>" and "</b>" just inside the run. The second inserts at the same two
    // places, so its tags land outside: "<i><b>x</b></i>". A run with properties but no content
    // still gets both empty pairs.
    WrapFlagRuns(holder, "b");
    WrapFlagRuns(holder, "i");
    EXPECT_EQ(holder, "<r><rPr><b/><i/></rPr><i><b>x</b></i></r><r><rPr><b/><i/></rPr><i><b></b></i></r>");
}

// Two equal spans merge only when the first's end tag is followed by nothing but tabs, carriage
// returns and line feeds, then exactly the same start tag. Both tags in between are removed. A
// space, another end tag or different attributes stop the merge, and a start tag without its ">"
// or its end is left as it is.
TEST(ParagraphsTest, MergeAdjacentTagsTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"<span a>x</span>\r\n\t<span a>y</span>", "<span a>xy</span>"},
        {"<span a>x</span><span a>y</span><span a>z</span>!", "<span a>xyz</span>!"},
        {"<span a>x</span> <span a>y</span>", "<span a>x</span> <span a>y</span>"},
        {"<span a>x</span><span b>y</span>", "<span a>x</span><span b>y</span>"},
        {"<span a>x</span></p><span a>y</span>", "<span a>x</span></p><span a>y</span>"},
        // The inner span closes first: the outer one is not merged with its neighbour.
        {"<span a>x<span b>y</span></span><span a>z</span>", "<span a>x<span b>y</span></span><span a>z</span>"},
        {"<span a>x</span><span a", "<span a>x</span><span a"},
        {"<span a>x", "<span a>x"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MergeAdjacentTags(in, "span"), out) << in;
}

// The result is a replacement in which "$1" stands for the run's content. A declaration the
// paragraph's css already holds is left out, and when nothing remains the replacement is "$1"
// alone, as for bold, whose tag comes from the run wrapping.
TEST(ParagraphsTest, RunToSpanGivesTheReplacement) {
    const ConversionContext ctx = loadedContext();
    EXPECT_EQ(RunToSpan(ctx, R"(<r><rPr><b/></rPr>x</r>)", ""), "$1");
    EXPECT_EQ(RunToSpan(ctx, R"(<r><rPr><sz val="24"/></rPr>x</r>)", "font-size:16px;"), "$1");
    // Size 24 is already declared by the paragraph, so only the highlight is left.
    EXPECT_EQ(RunToSpan(ctx, R"(<r><rPr><sz val="24"/><highlight val="red"/></rPr>x</r>)", "font-size:16px;"),
              R"(<span style="background-color:red;">$1</span>)");
    // Font and size combine into one declaration, which is looked for in the css as a whole.
    // "font-family:'A B';" does not contain it, so it stays. Size 21 gives 14px.
    EXPECT_EQ(RunToSpan(ctx, R"(<r><rPr><rFonts ascii="A B"/><sz val="21"/></rPr>x</r>)", "font-family:'A B';"),
              R"(<span style="font:normal 14px 'A B';">$1</span>)");
    // Shading and capitals count in the properties only, not in the run's content.
    EXPECT_EQ(RunToSpan(ctx, R"(<r><rPr><caps/><shd val="solid" color="auto"/></rPr>x</r>)", ""),
              R"(<span style="background-color:#eeeeee;text-transform:uppercase;">$1</span>)");
    // Here the capitals and shading follow "</rPr>", so they are part of the content and add
    // nothing.
    EXPECT_EQ(RunToSpan(ctx, R"(<r><rPr></rPr><caps/><shd fill="FF0000"/>x</r>)", ""), "$1");
}

// Font names, colours and highlights are the document's text: a "$1" or "\U" in them is copied,
// not read as a reference to the run (which would put the run's text into its own style).
TEST(ParagraphsTest, ValuesFromTheDocumentStandForThemselves) {
    const ConversionContext ctx = loadedContext();
    // In the replacement each "$" and each "\" of the value is doubled, so the only reference to
    // the match is the "$1" added after the start tag.
    EXPECT_EQ(RunToSpan(ctx, R"(<r><rPr><highlight val="a$1\U"/></rPr>x</r>)", ""),
              R"(<span style="background-color:a$$1\\U;">$1</span>)");
    // ConvertRuns then shows the values copied literally: "A$1" and "$$" stay as written, and the
    // run's "<t>" content lands inside the span.
    std::string inner = R"(<r><rPr><rFonts ascii="A$1"/><color val="$$"/></rPr><t>text</t></r>)";
    ConvertRuns(ctx, inner, "");
    EXPECT_EQ(inner, R"(<span style="font-family:'A$1';color:#$$;"><t>text</t></span>)");
}

} // namespace
} // namespace quillet
