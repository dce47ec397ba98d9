// Hyperlinks, bookmarks, pictures, drop caps and fields, each pass on the text as it receives it.

#include "engine/Passes.h"
#include "text/Errors.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// rId5 is written as packaging libraries write it: Type and Target before Id.
constexpr const char* kRels =
    R"(<Relationships><Relationship Id="rId1" Type="t" Target="https://one.example/"/>)"
    R"(<Relationship Id="rId10" Type="t" Target="https://ten.example/?a=1&amp;b=2" TargetMode="External"/>)"
    R"(<Relationship Type="image" Target="media/image1.png" Id="rId5"/>)"
    R"(<Relationship Id="rId6" Type="t" Target="https://x.example/$1\0\\$$"/>)"
    R"(<Relationship Id="rId7" Type="image" Target="https://cdn.example/media/p.png" TargetMode="External"/>)"
    R"(<Relationship Id="rId8" Type="t"/><Relationship Id="rId9" Type="image" Target="/word/media/image2.png"/>)"
    R"(</Relationships>)";

ConversionContext contextWith(const std::string& text) {
    ConversionContext ctx;
    ctx.relsText = kRels;
    ctx.outputBaseName = "report";
    ctx.workText = text;
    return ctx;
}

using Case = std::pair<std::string, std::string>;

template <typename Pass>
void expectCases(const std::vector<Case>& cases, Pass pass) {
    for (const auto& [input, expected] : cases) {
        ConversionContext ctx = contextWith(input);
        pass(ctx);
        EXPECT_EQ(ctx.workText, expected) << "input: " << input;
    }
}

TEST(RelTargetTest, IdentifierMatchesWholeWhereverItStands) {
    ConversionContext ctx = contextWith("");
    const std::pair<const char*, const char*> cases[] = {
        {"rId1", "https://one.example/"},
        {"rId10", "https://ten.example/?a=1&amp;b=2"},
        {"rId5", "media/image1.png"},
        {"rId", ""},
        {"rId8", ""},
        {"", ""},
    };
    for (const auto& [id, target] : cases)
        EXPECT_EQ(RelTarget(ctx, id), target) << id;
}

TEST(LinkPassTest, HyperlinksBecomeAnchors) {
    expectCases(
        {
            {R"(<hyperlink anchor="_Toc1" history="1"><span>Intro</span></hyperlink>)",
             R"(<a href="#_Toc1"><span>Intro</span></a>)"},
            {R"(<hyperlink r:id="rId1" history="1">one</hyperlink>)", R"(<a href="https://one.example/">one</a>)"},
            {R"(<hyperlink r:id="rId10">ten</hyperlink>)", R"(<a href="https://ten.example/?a=1&amp;b=2">ten</a>)"},
            {R"(<hyperlink r:id="rId99">gone</hyperlink>)", R"(<a href="">gone</a>)"},
            // White space right after the start tag is left out of the anchor.
            {"<hyperlink r:id=\"rId1\">\r\n  <p>text </p></hyperlink>",
             R"(<a href="https://one.example/"><p>text </p></a>)"},
            // An empty element between two with content: all three converted.
            {R"(<hyperlink r:id="rId1">a</hyperlink><hyperlink anchor="x"/><hyperlink r:id="rId10">b</hyperlink>)",
             R"(<a href="https://one.example/">a</a><a href="#x"></a><a href="https://ten.example/?a=1&amp;b=2">b</a>)"},
            // A hyperlink without content stays one anchor instead of reaching on to the next one's end.
            {R"(<hyperlink r:id="rId1"></hyperlink> mid <hyperlink anchor="y"> </hyperlink><hyperlink r:id="rId10">b</hyperlink>)",
             R"(<a href="https://one.example/"></a> mid <a href="#y"></a><a href="https://ten.example/?a=1&amp;b=2">b</a>)"},
            // A target is data: "$" and "\" reach the page as they are, and so does the content.
            {R"(<hyperlink r:id="rId6">$1 \1</hyperlink>)", R"(<a href="https://x.example/$1\0\\$$">$1 \1</a>)"},
            {"no links", "no links"},
        },
        LinkPass);
}

TEST(LinkPassTest, BookmarkStartsBecomeNamedAnchorsAndOtherMarksGo) {
    expectCases(
        {
            {R"(<bookmarkStart id="0" name="_GoBack"/>x<bookmarkEnd id="0"/>)", R"(<a name="_GoBack"/>x)"},
            // A name with other characters, or followed by more attributes, keeps everything after
            // the bookmark.
            {R"(<bookmarkStart id="1" name="Figure1-6"/>keep this<bookmarkEnd id="1"/><bookmarkStart id="2" name="ok"/>)",
             R"(<a name="Figure1-6"/>keep this<a name="ok"/>)"},
            {R"(<bookmarkStart id="1" name="dsource" colFirst="0" colLast="0"/>text<bookmarkEnd id="1"/>)",
             R"(<a name="dsource"/>text)"},
            {R"(<bookmarkStart id="3"/>no name)", "no name"},
            {R"(<bookmarkStart id="4" name="a$1\b"/>)", R"(<a name="a$1\b"/>)"},
        },
        LinkPass);
}

// A drawing as the image pass finds it.
std::string drawing(const std::string& inner) {
    return "<drawing>" + inner + "</drawing>";
}
std::string inlinePicture(const std::string& relId, const std::string& extent) {
    return drawing(R"(<wp:inline distT="0">)" + extent + R"(<wp:docPr id="1" name="Picture 1"/><a:graphic>)" +
                   R"(<a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=")" + relId +
                   R"("/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline>)");
}

void imagePass(ConversionContext& ctx) {
    ImagePass(ctx, "media");
}

TEST(ImagePassTest, DrawingsBecomeImagesInTheMediaFolder) {
    const std::string extent = R"(<wp:extent cx="5486400" cy="3200400"/>)";
    const std::string floating =
        drawing(R"(<wp:anchor><wp:positionH relativeFrom="column"><wp:align>right</wp:align></wp:positionH>)"
                R"(<wp:extent cx="4762" cy="4763"/><a:blip r:embed="rId5"/></wp:anchor>)");
    expectCases(
        {
            {"<p>" + inlinePicture("rId5", extent) + "</p>",
             R"(<p><img src="report.media/image1.png" width=576 height=336/></p>)"},
            {floating, R"(<img src="report.media/image1.png" align=right width=0 height=1/>)"},
            // A picture whose relationship is unknown gives no image.
            {inlinePicture("rId99", ""), ""},
            // A target written as the absolute part name points into the media folder too.
            {inlinePicture("rId9", ""), R"(<img src="report.media/image2.png"/>)"},
            // A picture linked from outside the package keeps its address.
            {inlinePicture("rId7", ""), R"(<img src="https://cdn.example/media/p.png"/>)"},
            // An empty drawing element ends at its own end tag, and gives no image.
            {drawing("") + "<p>text</p>" + inlinePicture("rId5", extent),
             R"(<p>text</p><img src="report.media/image1.png" width=576 height=336/>)"},
            // A shape, a chart or a drawn text box: no picture, no image. The picture element may
            // carry other attributes first, and a linked picture is found by its link.
            {drawing(R"(<wp:inline><wps:wsp><wps:txbx>t</wps:txbx></wps:wsp></wp:inline>)"), ""},
            {drawing(R"(<a:blipFill><a:blip cstate="print" r:embed="rId5"/></a:blipFill>)"),
             R"(<img src="report.media/image1.png"/>)"},
            {drawing(R"(<a:blip r:link="rId7"/>)"), R"(<img src="https://cdn.example/media/p.png"/>)"},
            // A drawing's text boxes stay, from the first text box to the last, after its picture
            // or in the place of a drawing without one; the drawing markup around them goes.
            {drawing(R"(<wp:anchor><wp:extent cx="9525" cy="9525"/><wps:txbx><txbxContent><p>Boxed</p>)"
                     R"(</txbxContent></wps:txbx><wps:bodyPr/></wp:anchor>)"),
             "<txbxContent><p>Boxed</p></txbxContent>"},
            {drawing(R"(<wpg:wgp><txbxContent><p>one</p></txbxContent><wps:wsp/><txbxContent><p>two</p>)"
                     R"(</txbxContent><a:blip r:embed="rId5"/></wpg:wgp>)"),
             R"(<img src="report.media/image1.png"/><txbxContent><p>one</p></txbxContent><wps:wsp/><txbxContent>)"
             "<p>two</p></txbxContent>"},
            // A text box whose end tag is missing runs to the drawing's end.
            {drawing("<txbxContent><p>open</p><wps:bodyPr/>"), "<txbxContent><p>open</p><wps:bodyPr/>"},
        },
        imagePass);

    // The page's name goes into the source as it is, "$" and "\" included.
    ConversionContext ctx = contextWith(inlinePicture("rId5", ""));
    ctx.outputBaseName = R"(a$1\0 b)";
    ImagePass(ctx, "media");
    EXPECT_EQ(ctx.workText, R"(<img src="a$1\0 b.media/image1.png"/>)");

    // Without a folder word the target is the source.
    ctx = contextWith(inlinePicture("rId5", ""));
    ImagePass(ctx, "");
    EXPECT_EQ(ctx.workText, R"(<img src="media/image1.png"/>)");
}

TEST(ImagePassTest, ExtentMustBeAMeasure) {
    ConversionContext ctx = contextWith(inlinePicture("rId5", R"(<wp:extent cx="12.5x" cy="1"/>)"));
    EXPECT_THROW(ImagePass(ctx, "media"), EConvertError);
}

TEST(ImagePassTest, EmuToPxRoundsToTheNearestPixel) {
    const std::pair<const char*, const char*> cases[] = {
        {"5486400", "576"}, {"3200400", "336"}, {"4762", "0"},   {"4763", "1"},
        {"9525", "1"},      {"0", "0"},         {"-4763", "-1"},
    };
    for (const auto& [emu, px] : cases)
        EXPECT_EQ(EmuToPx(emu), px) << emu;
    EXPECT_THROW(EmuToPx(""), EConvertError);
}

TEST(DropCapPassTest, EachDropCapParagraphFloatsLeft) {
    const std::string first = R"(<p><pPr><framePr dropCap="drop" lines="3" wrap="around"/></pPr><r>T</r></p>)";
    const std::string second = R"(<p><pPr><framePr dropCap="margin"/></pPr><r>A</r></p>)";
    const std::string rest = "<p><r>he rest</r></p>";
    const std::string div = R"(<div style="float:left">)";
    expectCases(
        {
            {first + rest, div + first + "</div>" + rest},
            {first + second + rest, div + first + "</div>" + div + second + "</div>" + rest},
            {"<li>" + first + "</li>", "<li>" + div + first + "</div></li>"},
            {R"(<p><pPr><framePr w="1"/></pPr></p>)", R"(<p><pPr><framePr w="1"/></pPr></p>)"},
        },
        DropCapPass);
}

const std::string kBegin = R"(<fldChar fldCharType="begin"/>)";
const std::string kSeparate = R"(<fldChar fldCharType="separate"/>)";
const std::string kEnd = R"(<fldChar fldCharType="end"/>)";

TEST(FieldPassTest, FieldsFormOneRegionWithNestedBeginsFloatedRight) {
    const std::string toc =
        "<p>before</p><p>" + kBegin + R"(<instrText xml:space="preserve"> TOC \o "1-3" </instrText>)" + kSeparate +
        R"(<a href="#_Toc1">Intro <b class=tab></b>)" + kBegin + "<instrText> PAGEREF _Toc1 \\h </instrText>" +
        kSeparate + "1" + kEnd + "</a></p><p>" + R"(<a href="#_Toc2">Next <b class=tab></b>)" + kBegin +
        "<instrText> PAGEREF _Toc2 \\h </instrText>" + kSeparate + "2" + kEnd + "</a></p><p>" + kEnd +
        "</p><p>after</p>";
    const std::string tocPage = R"(<p>before</p><p><a href="#_Toc1">Intro <span style="float:right">1)" + kEnd +
                                R"(</a></p><p><a href="#_Toc2">Next <span style="float:right">2)" + kEnd +
                                "</a></p><p></p><p>after</p>";
    const std::string twoFields = "<p>Page " + kBegin + "<instrText> PAGE </instrText>" + kSeparate + "3" + kEnd +
                                  R"(</p><p>middle <span class="x"></span>text</p><p>)" + kBegin +
                                  "<instrText> DATE </instrText>" + kSeparate + "today" + kEnd + "</p>";
    const std::string twoFieldsPage =
        "<p>Page 3" + kEnd + R"(</p><p>middle text</p><p><span style="float:right">today</p>)";
    expectCases(
        {
            {toc, tocPage},
            {twoFields, twoFieldsPage},
            {"a" + kBegin + kEnd + "b", "ab"},
            {"no fields <instrText>kept</instrText>", "no fields <instrText>kept</instrText>"},
        },
        FieldPass);
}

TEST(FieldPassTest, WithoutBothMarkersOnlyInstructionsGo) {
    const std::string dirtyBegin = R"(<fldChar fldCharType="begin" dirty="true"/>)";
    expectCases(
        {
            {dirtyBegin + "<instrText>X</instrText>r" + kEnd, dirtyBegin + "r" + kEnd},
            {kEnd + "a" + kBegin + "<instrText>X</instrText>b", kEnd + "a" + kBegin + "b"},
            // Empty instructions end at their own tag, not at the next instruction's end.
            {R"(<fldChar fldCharType="x"/><instrText></instrText>keep<instrText/> this<instrText>Y</instrText>)",
             R"(<fldChar fldCharType="x"/>keep this)"},
        },
        FieldPass);
}

} // namespace
} // namespace quillet
