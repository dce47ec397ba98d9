#include "engine/Passes.h"
#include "engine/Pipeline.h"
#include "engine/PropertyCss.h"
#include "text/Errors.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace quillet {
namespace {

std::string normalized(std::string text) {
    NormalizeMarkup(text);
    return text;
}

TEST(NormalizeMarkupTest, OnOffValuesInEachSpelling) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<b val="1"/>)", "<b/>"},
        {R"(<b val="true"/>)", "<b/>"},
        {R"(<i val="on"/>)", "<i/>"},
        {R"(<caps val='true'/>)", "<caps/>"},
        {R"(<b val="0"/>)", R"(<b val="0"/>)"},
        {R"(<b val="false"/>)", R"(<b val="false"/>)"},
        {R"(<i val="off"/>)", R"(<i val="off"/>)"},
        {"<b/>", "<b/>"},
        // Only on/off elements: a level or a size of 1 is a number.
        {R"(<ilvl val="1"/><sz val="1"/>)", R"(<ilvl val="1"/><sz val="1"/>)"},
        // An end tag, or a start tag with content, is left alone.
        {R"(<b val="1">x</b>)", R"(<b val="1">x</b>)"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalized(in), out) << in;
}

TEST(NormalizeMarkupTest, PropertyElementsWithAttributesAreReadLikeBareOnes) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<pPr pt14:Unid="x"><jc val="center"/></pPr>)", R"(<pPr><jc val="center"/></pPr>)"},
        {R"(<rPr rsidR="00A1"><b/></rPr>)", "<rPr><b/></rPr>"},
        {R"(<tblGrid x="1"><gridCol w="9634.0" pt14:a="b"/></tblGrid>)", R"(<tblGrid><gridCol w="9634"/></tblGrid>)"},
        {R"(<gridCol w="1in"/>)", R"(<gridCol w="1440"/>)"},
        {R"(<gridCol w="720"/>)", R"(<gridCol w="720"/>)"},
        {R"(<rPr/>)", "<rPr/>"},
        {"<pPrChange>", "<pPrChange>"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalized(in), out) << in;
    EXPECT_THROW(normalized(R"(<gridCol w="wide"/>)"), EConvertError);
}

TEST(NormalizeMarkupTest, CharactersStoredAsElementsBecomeCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"a<noBreakHyphen/>b", "a&#8209;b"},
        {"a<softHyphen/>b", "a&shy;b"},
        {"a<cr/>b", "a<br/>b"},
        {R"(<sym font="Symbol" char="F0B7"/>)", R"(<span style="font-family:'Symbol';">&#x2022;</span>)"},
        {R"(<sym font="Symbol" char="f061"/>)", R"(<span style="font-family:'Symbol';">&#x03B1;</span>)"},
        // A Symbol character without a Unicode equivalent, and another font's, stay as they are.
        {R"(<sym font="Symbol" char="F060"/>)", R"(<span style="font-family:'Symbol';">&#xF060;</span>)"},
        {R"(<sym font="Wingdings" char="F0E0"/>)", R"(<span style="font-family:'Wingdings';">&#xF0E0;</span>)"},
        {R"(<sym font="Symbol" char="zz"/>)", R"(<sym font="Symbol" char="zz"/>)"},
        {"<symbol/><crx/>", "<symbol/><crx/>"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalized(in), out) << in;
}

TEST(NormalizeMarkupTest, TextWithoutSuchMarkupIsUnchanged) {
    for (const char* text : {"", "<", "<p>x</p>", "<b", "a < b", "<r><t>x</t></r><noBreakHyphen"})
        EXPECT_EQ(normalized(text), text);
}

// Through the passes: the formatting and widths written in other spellings reach the page.
TEST(NormalizeMarkupTest, OtherSpellingsReachThePage) {
    ConversionContext ctx;
    ctx.twipsPerPixel = 15;
    ctx.autoShadeColor = "#eeeeee";
    ctx.stylesText =
        R"(<styles><style type="paragraph" styleId="S"><rPr rsidR="1"><b val="on"/></rPr></style></styles>)";
    NormalizeMarkup(ctx.stylesText);
    BuildStyleTable(ctx);
    ctx.workText =
        R"(<document><body><p><pPr w14:paraId="1"><jc val="center"/></pPr>)"
        R"(<r><rPr rsidR="2"><b val="true"/><i val="1"/></rPr><t>x</t></r></p>)"
        R"(<tbl><tblPr/><tblGrid><gridCol w="1440.0" w14:x="y"/></tblGrid><tr><tc><p><r><t>y</t></r></p></tc>)"
        R"(</tr></tbl></body></document>)";
    RunPassesThrough(ctx, "TabPass");
    EXPECT_NE(ctx.workText.find("text-align:center;"), std::string::npos) << ctx.workText;
    EXPECT_NE(ctx.workText.find("<i><b>x</b></i>"), std::string::npos) << ctx.workText;
    EXPECT_NE(ctx.workText.find("<col width=96>"), std::string::npos) << ctx.workText;
    EXPECT_EQ(ctx.styleTable.at(0).slots[kSlotBold], "font-weight:bold;");
}

} // namespace
} // namespace quillet
