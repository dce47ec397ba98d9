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

// A theme as Word writes it, with the elements in their own order and scripts beyond the three.
constexpr const char* kTheme =
    R"(<?xml version="1.0"?><a:theme xmlns:a="x" name="T"><a:themeElements><a:clrScheme name="C"><a:dk1>)"
    R"(<a:sysClr val="windowText"/></a:dk1></a:clrScheme><a:fontScheme name="Office"><a:majorFont>)"
    R"(<a:latin typeface="Calibri Light" panose="020F0302020204030204"/><a:ea typeface=""/><a:cs typeface=""/>)"
    R"(<a:font script="Jpan" typeface="Yu Gothic Light"/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/>)"
    R"(<a:ea typeface="SimSun"/><a:cs typeface="Arial"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>)";

TEST(ThemeFontsTest, RolesNameTheThemesTypefaces) {
    const ThemeFonts fonts = ReadThemeFonts(kTheme);
    const std::pair<const char*, const char*> roles[] = {
        {"majorHAnsi", "Calibri Light"},
        {"majorAscii", "Calibri Light"},
        {"minorHAnsi", "Calibri"},
        {"minorAscii", "Calibri"},
        {"majorEastAsia", ""},
        {"minorEastAsia", "SimSun"},
        {"majorBidi", ""},
        {"minorBidi", "Arial"},
        {"minorhansi", ""},
        {"", ""},
    };
    for (const auto& [role, typeface] : roles)
        EXPECT_EQ(ThemeFontFor(fonts, role), typeface) << role;

    // Another prefix, or none, reads the same; a theme that is missing, cut short or no theme at all
    // names no font.
    std::string unprefixed = kTheme;
    for (std::size_t at; (at = unprefixed.find("a:")) != std::string::npos;)
        unprefixed.erase(at, 2);
    EXPECT_EQ(ReadThemeFonts(unprefixed).minorLatin, "Calibri");
    const std::string theme = kTheme;
    for (const std::string& broken : {std::string(), theme.substr(0, theme.find("</a:minorFont>")),
                                      theme.substr(0, theme.find("<a:minorFont>") + 5), std::string("<a:latin"),
                                      std::string("<a:fontScheme><a:minorFont/></a:fontScheme>")}) {
        const ThemeFonts none = ReadThemeFonts(broken);
        EXPECT_EQ(none.minorLatin + none.minorEastAsia + none.minorBidi, "") << broken;
    }
}

TEST(ThemeFontsTest, ThemeRolesBecomeTheFontThePassesRead) {
    const ThemeFonts fonts = ReadThemeFonts(kTheme);
    const std::pair<const char*, const char*> cases[] = {
        {R"(<rFonts asciiTheme="minorHAnsi" hAnsiTheme="minorHAnsi"/>)",
         R"(<rFonts ascii="Calibri" hAnsiTheme="minorHAnsi"/>)"},
        // The theme wins over a font named beside it, wherever the two stand.
        {R"(<rFonts hAnsi="Arial" ascii="Arial" asciiTheme="majorHAnsi" cs="Arial"/>)",
         R"(<rFonts ascii="Calibri Light" hAnsi="Arial" cs="Arial"/>)"},
        {R"(<rFonts asciiTheme='minorBidi'>)", R"(<rFonts ascii="Arial">)"},
        // A role the theme has no typeface for, or no role, leaves the element as it is.
        {R"(<rFonts ascii="Arial" asciiTheme="majorEastAsia"/>)",
         R"(<rFonts ascii="Arial" asciiTheme="majorEastAsia"/>)"},
        {R"(<rFonts asciiTheme="minorHAnsi/>)", R"(<rFonts asciiTheme="minorHAnsi/>)"},
        {R"(<rFonts ascii="Arial" eastAsiaTheme="minorEastAsia"/>)",
         R"(<rFonts ascii="Arial" eastAsiaTheme="minorEastAsia"/>)"},
        {R"(<rFontsX asciiTheme="minorHAnsi"/><rFonts asciiTheme="minorHAnsi")",
         R"(<rFontsX asciiTheme="minorHAnsi"/><rFonts asciiTheme="minorHAnsi")"},
    };
    for (const auto& [text, want] : cases) {
        std::string got = text;
        ResolveThemeFonts(got, fonts);
        EXPECT_EQ(got, want) << text;
    }
    std::string unchanged = R"(<rFonts asciiTheme="minorHAnsi"/>)";
    ResolveThemeFonts(unchanged, ThemeFonts{});
    EXPECT_EQ(unchanged, R"(<rFonts asciiTheme="minorHAnsi"/>)");
}

} // namespace
} // namespace quillet
