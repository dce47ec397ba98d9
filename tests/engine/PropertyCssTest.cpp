/*
 * Checks how Word property markup becomes CSS declarations. PropertiesToCss fills a fixed array of
 * slots, one per kind of declaration, and BorderCss turns a border group into border text;
 * IndentToCss and ElementVal are tested directly. Each test reads from its own context, prepared
 * by SetDocumentDefaults. Expected texts are compared exactly, so any change to unit conversion or
 * to the wording of a slot shows up here.
 */
#include "engine/PropertyCss.h"

#include "text/Errors.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// A fresh context with document defaults and nothing else loaded; each test builds its own, so no
// state carries over from one test to the next.
ConversionContext loadedContext() {
    ConversionContext ctx;
    SetDocumentDefaults(ctx);
    return ctx;
}

// Slots joined in their fixed order, so a case reads as one CSS text.
std::string joined(const DeclarationSlots& slots) {
    std::string all;
    // Empty slots add nothing, so a case that expects no CSS compares equal to an empty string.
    for (const std::string& slot : slots)
        all += slot;
    return all;
}

// Units in these cases: twips divide by 15 for pixels (720 gives 48px, 1440 gives 96px, 120 gives
// 8px), and sz counts half-points (24 is 12pt, which gives 16px).
TEST(PropertyCssTest, ParagraphPropertiesTable) {
    const ConversionContext ctx = loadedContext();
    // When hanging and firstLine are both given, hanging wins and gives a negative indent.
    // Elements with no declaration in paragraph mode, such as b and keepNext, give empty text, and
    // so does empty input.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<ind left="720" hanging="360"/>)", "margin-left:48px;text-indent:-24px;"},
        {R"(<ind left="0" right="1440" firstLine="720"/>)", "margin-left:0px;margin-right:96px;text-indent:48px;"},
        {R"(<ind hanging="7" firstLine="720"/>)", "text-indent:-1px;"},
        {R"(<jc val="both"/>)", "text-align:justify;"},
        {R"(<jc val="center"/>)", "text-align:center;"},
        // Shading paints its fill; a clear or missing pattern over an automatic fill paints nothing;
        // a solid pattern paints the pattern colour, "auto" the automatic shade.
        {R"(<shd val="clear" color="auto" fill="FF0000"/>)", "background-color:FF0000;"},
        {R"(<shd val="clear" color="auto" fill="auto"/>)", ""},
        {R"(<shd val="clear" color="FF0000"/>)", ""},
        {R"(<shd val="nil" fill="FF0000"/>)", ""},
        {R"(<shd color="auto" fill="00FF00"/>)", "background-color:00FF00;"},
        {R"(<shd val="solid" color="00FF00" fill="auto"/>)", "background-color:00FF00;"},
        {R"(<shd val="solid" color="auto" fill="FF0000"/>)", "background-color:#eeeeee;"},
        {R"(<shd val="pct10" color="auto" fill="auto"/>)", "background-color:#eeeeee;"},
        {R"(<shd val="pct10" color="auto" fill="0000FF"/>)", "background-color:0000FF;"},
        {R"(<spacing before="240" after="120" line="240" lineRule="auto"/>)",
         "margin-top:16px;margin-bottom:8px;line-height:16px;"},
        {R"(<spacing line="360" lineRule="exact"/>)", "line-height:24px;"},
        {R"(<rFonts ascii="Arial" hAnsi="Arial"/><sz val="24"/><color val="FF0000"/>)",
         "font-family:'Arial';font-size:16px;color:#FF0000;"},
        {R"(<b/><keepNext/>)", ""},
        {"", ""},
    };
    // The input is streamed after a failure, so the report names the case that failed.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(joined(PropertiesToCss(ctx, in, false)), out) << in;
}

// Slots are indexed by kind, not by the order of elements in the source, so a reordered source
// still puts each declaration in its named slot.
TEST(PropertyCssTest, SlotsKeepTheirPlaceWhateverTheSourceOrder) {
    const ConversionContext ctx = loadedContext();
    const DeclarationSlots slots = PropertiesToCss(
        ctx, R"(<shd val="solid" color="auto"/><jc val="right"/><sz val="20"/><rFonts ascii="X"/>)", false);
    EXPECT_EQ(slots[kSlotFontFamily], "font-family:'X';");
    // sz 20 is 10pt, which gives 13px.
    EXPECT_EQ(slots[kSlotFontSize], "font-size:13px;");
    EXPECT_EQ(slots[kSlotAlign], "text-align:right;");
    // A solid pattern with an automatic colour and no fill paints the automatic shade.
    EXPECT_EQ(slots[kSlotShading], "background-color:#eeeeee;");
    // No color element is given, so the colour slot stays empty.
    EXPECT_TRUE(slots[kSlotColor].empty());
}

// The last argument selects style mode, in which the rPr bold of a style becomes a declaration.
TEST(PropertyCssTest, StyleModeAddsBoldAndTableBorders) {
    const ConversionContext ctx = loadedContext();
    const char* style = R"(<style type="table" styleId="Grid"><rPr><b/></rPr><tblPr><tblBorders>)"
                        R"(<top val="single" sz="4" color="000000"/><left val="single" sz="4" color="000000"/>)"
                        R"(<bottom val="single" sz="4" color="000000"/><right val="single" sz="4" color="000000"/>)"
                        R"(<insideH val="single" sz="4" color="000000"/></tblBorders></tblPr></style>)";
    const DeclarationSlots slots = PropertiesToCss(ctx, style, true);
    EXPECT_EQ(slots[kSlotBold], "font-weight:bold;");
    // With all four outer sides alike, the group collapses to one border shorthand, and insideH
    // does not prevent that.
    EXPECT_EQ(slots[kSlotBorders], "border:1px solid #000000;");
    // The same style text outside style mode gives no bold.
    EXPECT_EQ(PropertiesToCss(ctx, style, false)[kSlotBold], "");
}

// All four sides nil give border:none, and so does a group with only insideH. Empty input gives
// nothing. Otherwise each side that yields CSS gets its own border-side declaration: the dashed
// top with no sz gives none, while the dotted bottom does.
TEST(PropertyCssTest, BorderGroupsTable) {
    const ConversionContext ctx = loadedContext();
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {R"(<top val="nil"/><left val="nil"/><bottom val="nil"/><right val="nil"/>)", "border:none;"},
        {R"(<top val="single" sz="8" space="0" color="FF0000"/>)", "border-top:1px solid #FF0000;"},
        {R"(<top val="double" sz="4" color="00FF00"/>)", "border-top:3px double #00FF00;"},
        {R"(<top val="double" sz="72" color="00FF00"/>)", "border-top:5px double #00FF00;"},
        {R"(<top val="single" sz="4"/>)", "border-top:1px solid #;"},
        {R"(<top val="single" sz="4" color="auto"/>)", "border-top:1px solid auto;"},
        {R"(<top val="dashed" color="000000"/><bottom val="dotted" sz="12" color="000000"/>)",
         "border-bottom:1px dotted #000000;"},
        {R"(<top val="thick" sz="30" color="1"/><left val="nil"/><right val="nil"/><bottom val="nil"/>)",
         "border-top:2px thick #1;border-left:none;border-right:none;border-bottom:none;"},
        {R"(<insideH val="single" sz="4" color="000000"/>)", "border:none;"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(BorderCss(ctx, in), out) << in;
}

// Measures must be whole numbers. A unit suffix, an inner space or letters make each of the three
// entry points throw EConvertError instead of returning partial CSS.
TEST(PropertyCssTest, NonIntegerMeasuresRaise) {
    const ConversionContext ctx = loadedContext();
    EXPECT_THROW(PropertiesToCss(ctx, R"(<sz val="18px"/>)", false), EConvertError);
    EXPECT_THROW(IndentToCss(ctx, R"( left="1 in")"), EConvertError);
    EXPECT_THROW(BorderCss(ctx, R"(<top val="single" sz="x" color="0"/>)"), EConvertError);
}

// The value runs from after val=" up to the quote before "/>", so a later attribute is carried
// along. An element ended by a bare ">", or one with a different name, gives empty text.
TEST(PropertyCssTest, ElementValReadsUpToTheEmptyElementEnd) {
    EXPECT_EQ(ElementVal(R"(<color val="FF0000"/>)", "color"), "FF0000");
    EXPECT_EQ(ElementVal(R"(<color val="FF0000" themeColor="accent1"/>)", "color"), "FF0000\" themeColor=\"accent1");
    EXPECT_EQ(ElementVal(R"(<color val="FF0000">)", "color"), "");
    EXPECT_EQ(ElementVal(R"(<sz val="24"/>)", "color"), "");
}

} // namespace
} // namespace quillet
