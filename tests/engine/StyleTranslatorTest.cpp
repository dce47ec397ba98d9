// The style table built from styles.xml: slots per style, inheritance from earlier base styles,
// look-ups by identifier.

#include "engine/StyleTranslator.h"

#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "text/Errors.h"
#include "text/TQvRegEx.h"

#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace quillet {
namespace {

ConversionContext withStyles(std::string styles) {
    ConversionContext ctx;
    SetDocumentDefaults(ctx);
    ctx.stylesText = std::move(styles);
    BuildStyleTable(ctx);
    return ctx;
}

const styleEntry& entry(const ConversionContext& ctx, std::string_view id) {
    const int index = FindStyle(ctx.styleTable, id, ctx.styleTable.size());
    EXPECT_GE(index, 0) << id;
    return ctx.styleTable.at(static_cast<std::size_t>(index));
}

TEST(StyleTranslatorTest, OnlyFontFamilyAndSizeComeFromAnEarlierBase) {
    const ConversionContext ctx = withStyles(
        R"(<styles><docDefaults><rPrDefault><rPr><sz val="99"/></rPr></rPrDefault></docDefaults>)"
        R"(<latentStyles><lsdException name="Normal"/></latentStyles>)"
        R"(<style type="paragraph" default="1" styleId="Normal"><pPr><spacing after="160"/><jc val="both"/></pPr>)"
        R"(<rPr><rFonts ascii="Calibri"/><color val="111111"/><sz val="22"/><b/></rPr></style>)"
        R"(<style type="paragraph" styleId="Heading1"><basedOn val="Normal"/><rPr><sz val="32"/></rPr></style>)"
        R"(<style type="paragraph" styleId="Heading2"><basedOn val="Heading1"/></style>)"
        R"(<style type="paragraph" styleId="Early"><basedOn val="Late"/></style>)"
        R"(<style type="paragraph" styleId="Late"><rPr><rFonts ascii="Arial"/></rPr></style></styles>)");
    ASSERT_EQ(ctx.styleTable.size(), 5u);
    EXPECT_EQ(ctx.styleTable[0].styleId, "Normal");
    EXPECT_EQ(ctx.styleTable[0].slots[kSlotBold], "font-weight:bold;");

    const DeclarationSlots& heading1 = entry(ctx, "Heading1").slots;
    EXPECT_EQ(heading1[kSlotFontFamily], "font-family:'Calibri';");
    EXPECT_EQ(heading1[kSlotFontSize], "font-size:21px;");
    for (Slot slot : {kSlotColor, kSlotSpacing, kSlotAlign, kSlotBold})
        EXPECT_EQ(heading1[slot], "") << slot;
    // Cumulative: the base already holds what it got from its own base.
    EXPECT_EQ(entry(ctx, "Heading2").slots, heading1);
    // A base that comes later in the file gives nothing.
    EXPECT_EQ(entry(ctx, "Early").slots, DeclarationSlots{});
}

TEST(StyleTranslatorTest, TheFirstOfTwoEqualIdentifiersWins) {
    ConversionContext ctx = withStyles(R"(<style type="paragraph" styleId="A"><rPr><sz val="24"/></rPr></style>)"
                                       R"(<style type="paragraph" styleId="A"><rPr><sz val="48"/></rPr></style>)"
                                       R"(<style type="paragraph" styleId="B"><basedOn val="A"/></style>)"
                                       R"(<style type="paragraph" styleId="a"><rPr><sz val="12"/></rPr></style>)");
    EXPECT_EQ(FindStyle(ctx.styleTable, "A", 4), 0);
    EXPECT_EQ(FindStyle(ctx.styleTable, "a", 4), 3);
    EXPECT_EQ(FindStyle(ctx.styleTable, "a", 3), -1);
    EXPECT_EQ(FindStyle(ctx.styleTable, "A", 0), -1);
    EXPECT_EQ(StyleLookup(ctx.styleTable).find("A"), 0);
    EXPECT_EQ(StyleLookup(ctx.styleTable).find("C"), -1);
    EXPECT_EQ(ctx.styleTable[2].slots[kSlotFontSize], "font-size:16px;");

    // ParseStyle looks a base up among the entries before its own only.
    ctx.styleTable.resize(5);
    ParseStyle(ctx, R"(<style styleId="C"><basedOn val="C"/></style>)", 4);
    EXPECT_EQ(ctx.styleTable[4].styleId, "C");
    EXPECT_EQ(ctx.styleTable[4].slots, DeclarationSlots{});
    ParseStyle(ctx, R"(<style styleId="C"><basedOn val="a"/></style>)", 4);
    EXPECT_EQ(ctx.styleTable[4].slots[kSlotFontSize], "font-size:8px;");
}

TEST(StyleTranslatorTest, TableStyleBordersAndSelfClosedStyles) {
    const ConversionContext ctx =
        withStyles(R"(<style type="table" styleId="Grid"><tblPr><tblBorders><top val="single" sz="4" color="000000"/>)"
                   R"(<left val="single" sz="4" color="000000"/><bottom val="single" sz="4" color="000000"/>)"
                   R"(<right val="single" sz="4" color="000000"/></tblBorders></tblPr></style>)"
                   R"(<style type="character" styleId="Empty"/>)"
                   R"(<style type="character" styleId="Next"><rPr><color val="00FF00"/></rPr></style>)");
    ASSERT_EQ(ctx.styleTable.size(), 3u);
    EXPECT_EQ(ctx.styleTable[0].slots[kSlotBorders], "border:1px solid #000000;");
    // A self-closed style element is an entry of its own and does not swallow the next style.
    EXPECT_EQ(ctx.styleTable[1].styleId, "Empty");
    EXPECT_EQ(ctx.styleTable[1].slots, DeclarationSlots{});
    EXPECT_EQ(ctx.styleTable[2].slots[kSlotColor], "color:#00FF00;");
}

TEST(StyleTranslatorTest, EmptyOrBrokenStylePartsAndBadValues) {
    EXPECT_TRUE(withStyles("").styleTable.empty());
    EXPECT_TRUE(withStyles("R").styleTable.empty());
    EXPECT_EQ(withStyles(R"(<style type="paragraph"><rPr><sz val="24"/></rPr></style>)").styleTable.at(0).styleId, "");
    try {
        withStyles(R"(<style type="paragraph" styleId="H"><pPr><spacing before="18px" after="4pt"/></pPr></style>)");
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'18px' is not a valid integer value");
    }
}

// The style elements are found by a literal scan that must find what the search
// "<style [^>]*?(?:/>|(?<!/)>.*?</style>)" finds on any text: closed, self-closed and unclosed
// elements, letter case, "/" inside a start tag.
TEST(StyleTranslatorTest, ElementScanFindsWhatThePatternFinds) {
    static constexpr const char* kFragments[] = {
        "<style ",
        "<STYLE ",
        "<style",
        "<style>",
        "<style/>",
        "styleId=\"A\"",
        "styleId=\"B\"",
        " ",
        ">",
        "/>",
        "/",
        "</style>",
        "</STYLE>",
        "</style",
        "<basedOn val=\"A\"/>",
        "<rPr><sz val=\"24\"/></rPr>",
        "<rPr><color val=\"00FF00\"/></rPr>",
        "<pPr><jc val=\"center\"/></pPr>",
        "x",
        "<styles>",
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int k = length(random); k > 0; --k)
            text += kFragments[pick(random)];
        const ConversionContext got = withStyles(text);

        ConversionContext want;
        SetDocumentDefaults(want);
        SharedRegex().SetPattern("<style [^>]*?(?:/>|(?<!/)>.*?</style>)");
        const StringList elements = SharedRegex().AllMatches(text);
        want.styleTable.assign(elements.size(), styleEntry{});
        for (std::size_t i = 0; i < elements.size(); ++i)
            ParseStyle(want, elements[i], i);

        ASSERT_EQ(got.styleTable.size(), want.styleTable.size()) << "text: " << text;
        for (std::size_t i = 0; i < want.styleTable.size(); ++i) {
            ASSERT_EQ(got.styleTable[i].styleId, want.styleTable[i].styleId) << "text: " << text;
            ASSERT_EQ(got.styleTable[i].slots, want.styleTable[i].slots) << "text: " << text;
        }
    }
}

TEST(StyleTranslatorTest, ChainsFollowBasesWhereverTheyStandAndStopAtALoop) {
    const ConversionContext ctx =
        withStyles(R"(<styles><style type="paragraph" styleId="C"><basedOn val="B"/></style>)"
                   R"(<style type="paragraph" styleId="B"><basedOn val="A"/></style>)"
                   R"(<style type="paragraph" styleId="A"><pPr><outlineLvl val="1"/></pPr></style>)"
                   R"(<style type="paragraph" styleId="X"><basedOn val="Y"/></style>)"
                   R"(<style type="paragraph" styleId="Y"><basedOn val="X"/></style>)"
                   R"(<style type="paragraph" styleId="Self"><basedOn val="Self"/></style></styles>)");
    const auto ids = [&](std::string_view id) {
        std::string out;
        for (const styleEntry* e : StyleChain(ctx, id))
            out += e->styleId;
        return out;
    };
    EXPECT_EQ(ids("C"), "CBA");
    EXPECT_EQ(ids("X"), "XY");
    EXPECT_EQ(ids("Self"), "Self");
    EXPECT_EQ(ids("Missing"), "");
    EXPECT_NE(StyleChain(ctx, "C").back()->definition.find("<outlineLvl val=\"1\"/>"), std::string::npos);
}

} // namespace
} // namespace quillet
