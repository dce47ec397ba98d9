// The link, picture, drop-cap and field passes against their former implementations
// (reference/LinksBefore.inc) on many random texts made of the passes' own tags and of broken
// pieces of them: the hand-written sweeps must leave the very same bytes whatever the input.

#include "engine/Passes.h"
#include "engine/TextEdits.h"
#include "engine/Units.h"
#include "text/StrUtils.h"
#include "text/TQvRegEx.h"

#include <cmath>
#include <exception>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// clang-format off
#include "reference/LinksBefore.inc"
// clang-format on

namespace quillet {
namespace {

constexpr const char* kRels =
    R"(<Relationships><Relationship Id="rId1" Type="x" Target="https://example.org/a"/>)"
    R"(<Relationship TargetMode="External" Id="rId2" Target="media/image1.png"/>)"
    R"(<Relationship Id="rId3" Target="/word/media/b.jpeg"/><Relationship Id="rId1" Target="second"/>)"
    R"(<Relationship Id="rId4" Target="<hyperlink r:id=&quot;x&quot;>"/></Relationships>)";

std::string randomText(std::mt19937& random, const std::vector<std::string_view>& pieces, int maxPieces) {
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, maxPieces);
    std::string text;
    for (int k = length(random); k > 0; --k)
        text += pieces[pick(random)];
    return text;
}

// The text a pass leaves, or the error it raises, as one comparable text.
template <typename Pass>
std::string outcome(const std::string& text, Pass pass) {
    ConversionContext ctx;
    ctx.relsText = kRels;
    ctx.outputBaseName = "page";
    ctx.workText = text;
    try {
        pass(ctx);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
    return ctx.workText;
}

template <typename Pass, typename Before>
void compareOnRandomTexts(const std::vector<std::string_view>& pieces, unsigned seed, Pass pass, Before before) {
    std::mt19937 random(seed);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, pieces, round < 20000 ? 20 : 120);
        ASSERT_EQ(outcome(text, pass), outcome(text, before)) << "text: " << text;
    }
}

const std::vector<std::string_view> kLinkPieces = {
    "<hyperlink",
    "<hyperlink",
    "<HyperLink",
    "<hyperlink r:id=\"rId1\">",
    "<hyperlink r:id=\"rId2\" history=\"1\">",
    "<hyperlink r:id=\"rId4\">",
    "<hyperlink anchor=\"_Toc1\">",
    "<hyperlink w:anchor=\"x\"/>",
    "<hyperlink r:id=\"rId9\"/>",
    "</hyperlink>",
    "</hyperlink>",
    "</HYPERLINK>",
    "</hyperlink",
    " r:id=\"rId1\"",
    " anchor=\"",
    "anchor=\"a\"",
    "<bookmarkStart",
    "<bookmarkStart id=\"0\" name=\"_Toc1\"/>",
    "<bookmarkStart name=\"b\" id=\"1\"/>",
    "<BOOKMARKSTART NAME=\"c\"/>",
    "<bookmarkEnd id=\"0\"/>",
    "<bookMark/>",
    "<bookmark",
    " name=\"",
    " NAME=\"x",
    "name=\"",
    "\"",
    "\"",
    "/>",
    "/",
    ">",
    ">",
    "<",
    " ",
    "\n",
    "\t\r\v\f",
    "text",
    "<p>",
    "</p>",
    "<r><t>x</t></r>",
};

TEST(LinksImagesFieldsEquivalenceTest, LinkPassMatchesItsFormerStepsOnRandomTexts) {
    compareOnRandomTexts(
        kLinkPieces, 17, [](ConversionContext& c) { LinkPass(c); },
        [](ConversionContext& c) { links_before::LinkPass(c); });
}

const std::vector<std::string_view> kImagePieces = {
    "<drawing>",
    "<drawing>",
    "<DRAWING>",
    "</drawing>",
    "</drawing>",
    "</Drawing>",
    "<drawing/>",
    "<a:blip r:embed=\"rId2\"/>",
    "<a:blip r:embed=\"rId3\">",
    "<a:blip r:embed=\"rId1\"/>",
    "<a:blip r:embed=\"",
    "<wp:align>center</wp:align>",
    "<wp:align>",
    "</wp:align>",
    "<wp:extent cx=\"952500\" cy=\"1905000\"/>",
    "<wp:extent cy=\"4762\"/>",
    "<wp:extent cx=\"x\"/>",
    "<wp:extent",
    " cx=\"",
    "12",
    "\"",
    "/>",
    ">",
    "<",
    "\n",
    "text",
};

TEST(LinksImagesFieldsEquivalenceTest, ImagePassMatchesItsFormerStepOnRandomTexts) {
    compareOnRandomTexts(
        kImagePieces, 23, [](ConversionContext& c) { ImagePass(c, "media"); },
        [](ConversionContext& c) { links_before::ImagePass(c, "media"); });
}

const std::vector<std::string_view> kDropCapPieces = {
    "<framePr dropCap=\"drop\"/>",
    "<framePr dropCap=\"margin\" lines=\"3\"/>",
    "<framePr dropCap=",
    "<framePr ",
    "<p>",
    "<p>",
    "</p>",
    "</p>",
    "<p",
    "</p",
    "p>",
    "<",
    ">",
    "x",
};

TEST(LinksImagesFieldsEquivalenceTest, DropCapPassMatchesItsFormerSelfOnRandomTexts) {
    compareOnRandomTexts(
        kDropCapPieces, 29, [](ConversionContext& c) { DropCapPass(c); },
        [](ConversionContext& c) { links_before::DropCapPass(c); });
}

const std::vector<std::string_view> kFieldPieces = {
    "<fldChar fldCharType=\"begin\"/>",
    "<fldChar fldCharType=\"separate\"/>",
    "<fldChar fldCharType=\"end\"/>",
    "<fldChar fldCharType=\"begin\" dirty=\"true\"/>",
    "<fldChar",
    "<instrText>PAGE</instrText>",
    "<instrText xml:space=\"preserve\"/>",
    "<instrText>",
    "<instrText",
    "</instrText>",
    "<span a=\"1\"></span>",
    "<span",
    "></span>",
    "<b x=\"1\"></b>",
    "<b ",
    "</b>",
    "<span style=\"float:right\">",
    ">",
    "/>",
    "<",
    "x",
};

TEST(LinksImagesFieldsEquivalenceTest, FieldPassMatchesItsFormerSelfOnRandomTexts) {
    compareOnRandomTexts(
        kFieldPieces, 37, [](ConversionContext& c) { FieldPass(c); },
        [](ConversionContext& c) { links_before::FieldPass(c); });
}

// Relationship parts of odd shapes: identifiers inside other names, missing quotes, repeated
// identifiers, elements without an end.
TEST(LinksImagesFieldsEquivalenceTest, RelationshipTargetsMatchTheirFormerReadingOnRandomParts) {
    const std::vector<std::string_view> relsPieces = {
        "<Relationship ",
        "<Relationship ",
        "<Relationship\t",
        "<Relationships>",
        "<RelationshipX ",
        "Id=\"rId1\" ",
        "Id=\"rId2\"",
        " Id=\"rId1\"",
        "TargetId=\"rId2\" ",
        "xId=\"rId1\" ",
        "Id=\"",
        "Id=",
        "Target=\"https://example.org/a?b=c\" ",
        "Target=\"media/image1.png\"",
        "Target=\"",
        "TargetMode=\"External\" ",
        "=",
        "=\"",
        "\"",
        " ",
        "/>",
        ">",
        "rId1",
    };
    const std::string work =
        R"(<hyperlink r:id="rId1">a</hyperlink><hyperlink r:id="rId2"/>)"
        R"(<drawing><a:blip r:embed="rId1"/></drawing><drawing><a:blip r:embed="rId2"/></drawing>)";
    std::mt19937 random(41);
    for (int round = 0; round < 20000; ++round) {
        const std::string rels = randomText(random, relsPieces, round < 15000 ? 12 : 60);
        const auto run = [&](auto pass) {
            ConversionContext ctx;
            ctx.relsText = rels;
            ctx.outputBaseName = "page";
            ctx.workText = work;
            pass(ctx);
            return ctx.workText + "|" + RelTarget(ctx, "rId1") + "|" + RelTarget(ctx, "rId2");
        };
        const auto before = [&](auto pass) {
            ConversionContext ctx;
            ctx.relsText = rels;
            ctx.outputBaseName = "page";
            ctx.workText = work;
            pass(ctx);
            return ctx.workText + "|" + links_before::oldRelTarget(ctx, "rId1") + "|" +
                   links_before::oldRelTarget(ctx, "rId2");
        };
        ASSERT_EQ(run([](ConversionContext& c) { LinkPass(c); }),
                  before([](ConversionContext& c) { links_before::LinkPass(c); }))
            << "rels: " << rels;
        ASSERT_EQ(run([](ConversionContext& c) { ImagePass(c, "media"); }),
                  before([](ConversionContext& c) { links_before::ImagePass(c, "media"); }))
            << "rels: " << rels;
    }
}

} // namespace
} // namespace quillet
