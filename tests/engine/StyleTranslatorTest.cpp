// The style table built from styles.xml: slots per style, inheritance along the chain of base
// styles, the document defaults, look-ups by identifier.

#include "engine/StyleTranslator.h"

#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Units.h"
#include "text/Errors.h"
#include "text/TQvRegEx.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace quillet {
namespace {

// Builds the table the way a conversion does: defaults first, then the styles text, then
// BuildStyleTable. The tests below read ctx.styleTable and the default font, size and spacing
// fields these steps leave.
ConversionContext withStyles(std::string styles) {
    ConversionContext ctx;
    SetDocumentDefaults(ctx);
    ctx.stylesText = std::move(styles);
    BuildStyleTable(ctx);
    return ctx;
}

// A missing style fails the test here. The -1 index then becomes a huge size_t, so at() throws
// instead of reading outside the table.
const styleEntry& entry(const ConversionContext& ctx, std::string_view id) {
    // The last argument limits the search to the first n entries; passing the table size searches
    // all of it.
    const int index = FindStyle(ctx.styleTable, id, ctx.styleTable.size());
    EXPECT_GE(index, 0) << id;
    return ctx.styleTable.at(static_cast<std::size_t>(index));
}

// Each style stands before its base, so one forward pass could not fill in the inherited slots.
// The expected slots are Normal's copied, with only what each heading sets overwritten.
TEST(StyleTranslatorTest, EverySlotComesFromTheNearestStyleOfTheWholeChain) {
    // Defined in reverse: each style stands before the style it is based on.
    const ConversionContext ctx = withStyles(
        R"(<styles><docDefaults><rPrDefault><rPr><sz val="99"/></rPr></rPrDefault></docDefaults>)"
        R"(<latentStyles><lsdException name="Normal"/></latentStyles>)"
        R"(<style type="paragraph" styleId="Heading2"><basedOn val="Heading1"/><rPr><color val="222222"/></rPr></style>)"
        R"(<style type="paragraph" styleId="Heading1"><basedOn val="Normal"/><pPr><spacing before="240"/></pPr>)"
        R"(<rPr><sz val="32"/></rPr></style>)"
        R"(<style type="paragraph" default="1" styleId="Normal"><pPr><spacing after="160"/><jc val="both"/>)"
        R"(<ind left="720"/><shd val="clear" fill="DDDDDD"/></pPr><tblPr><tblBorders><top val="single" sz="4")"
        R"( color="000000"/></tblBorders></tblPr><rPr><rFonts ascii="Calibri"/><b/><color val="111111"/><sz val="22"/>)"
        R"(</rPr></style></styles>)");
    // docDefaults and latentStyles are not style elements, so only the three styles make entries.
    ASSERT_EQ(ctx.styleTable.size(), 3u);
    const DeclarationSlots& normal = entry(ctx, "Normal").slots;
    // Normal sets a property for every slot kind, so the comparisons below cover each slot.
    for (std::size_t k = 0; k < normal.size(); ++k)
        EXPECT_NE(normal[k], "") << "Normal's slot " << k;
    DeclarationSlots heading1 = normal;
    // before 240 gives 16px, and the heading's spacing slot replaces Normal's whole, so Normal's
    // after 160 does not carry over.
    heading1[kSlotSpacing] = "margin-top:16px;";
    // sz 32 is 16pt, which gives 21px; the docDefaults size of 99 never shows because Normal sets
    // its own.
    heading1[kSlotFontSize] = "font-size:21px;";
    EXPECT_EQ(entry(ctx, "Heading1").slots, heading1);
    DeclarationSlots heading2 = heading1;
    // Heading2 keeps everything Heading1 resolved and overrides only the colour.
    heading2[kSlotColor] = "color:#222222;";
    EXPECT_EQ(entry(ctx, "Heading2").slots, heading2);
}

TEST(StyleTranslatorTest, ALoopingChainStopsWhereItComesBack) {
    // A -> B -> C -> A, and D -> B: each style takes what the loop from it onwards gives first.
    const ConversionContext ctx =
        withStyles(R"(<style styleId="A"><basedOn val="B"/><rPr><sz val="24"/></rPr></style>)"
                   R"(<style styleId="B"><basedOn val="C"/><rPr><color val="BBBBBB"/></rPr></style>)"
                   R"(<style styleId="C"><basedOn val="A"/><rPr><color val="CCCCCC"/><sz val="30"/></rPr></style>)"
                   R"(<style styleId="D"><basedOn val="B"/></style>)"
                   R"(<style styleId="Self"><basedOn val="Self"/><pPr><jc val="center"/></pPr></style>)");
    // Joins the colour and size slots so each style checks both in one comparison.
    const auto colourAndSize = [&](std::string_view id) {
        const DeclarationSlots& slots = entry(ctx, id).slots;
        return slots[kSlotColor] + slots[kSlotFontSize];
    };
    // A has its own size (24 gives 16px) and takes its colour from B, the nearest base with one;
    // the walk stops before A comes round again, so C's values are not reached for the colour.
    EXPECT_EQ(colourAndSize("A"), "color:#BBBBBB;font-size:16px;");
    // B takes its size from C (30 gives 20px); A's 24 lies past C, where the loop returns to B.
    EXPECT_EQ(colourAndSize("B"), "color:#BBBBBB;font-size:20px;");
    // C sets both itself, so nothing comes from A.
    EXPECT_EQ(colourAndSize("C"), "color:#CCCCCC;font-size:20px;");
    // D sets nothing and enters the loop at B, so it resolves exactly as B does.
    EXPECT_EQ(colourAndSize("D"), colourAndSize("B"));
    // A style based on itself keeps its own slots, and the build finishes.
    EXPECT_EQ(entry(ctx, "Self").slots[kSlotAlign], "text-align:center;");
}

// Each case is the body of docDefaults. The expectations are context fields, not slot text, and an
// empty expectation means the field stays empty.
TEST(StyleTranslatorTest, DocumentDefaultsGiveFontSizeAndSpacing) {
    struct Case {
        const char* defaults;
        const char* font;
        const char* size;
        const char* spacing;
    };
    const Case cases[] = {
        {R"(<rPrDefault><rPr><rFonts ascii="Calibri" hAnsi="Calibri"/><sz val="22"/><szCs val="22"/></rPr>)"
         R"(</rPrDefault><pPrDefault><pPr><spacing after="160" line="259" lineRule="auto"/></pPr></pPrDefault>)",
         "Calibri", "15px", "margin-top:0px;margin-bottom:11px;line-height:17px;"},
        {R"(<pPrDefault><pPr><spacing before="120"/></pPr></pPrDefault>)", "", "", "margin-top:8px;margin-bottom:0px;"},
        // Values that are no measures count as absent; they do not fail the document.
        {R"(<rPrDefault><rPr><sz val="big"/></rPr></rPrDefault><pPrDefault><pPr><spacing after="x" line="12pt"/>)"
         R"(</pPr></pPrDefault>)",
         "", "", "margin-top:0px;margin-bottom:0px;line-height:16px;"},
        {R"(<rPrDefault><rPr><sz val="24"/></rPr></rPrDefault><pPrDefault><pPr><spacing after="x"/></pPr></pPrDefault>)",
         "", "16px", ""},
        {"", "", "", ""},
    };
    // Each case gets a fresh context, so no default leaks into the next case.
    for (const Case& c : cases) {
        const ConversionContext ctx =
            withStyles(std::string("<styles><docDefaults>") + c.defaults + "</docDefaults></styles>");
        EXPECT_EQ(ctx.defaultFont, c.font) << c.defaults;
        EXPECT_EQ(ctx.defaultFontSize, c.size) << c.defaults;
        EXPECT_EQ(ctx.defaultSpacing, c.spacing) << c.defaults;
    }
}

// Identifiers compare with case, and a look-up returns the first entry with that identifier, so
// the second A, with sz 48, is never found.
TEST(StyleTranslatorTest, TheFirstOfTwoEqualIdentifiersWins) {
    ConversionContext ctx = withStyles(R"(<style type="paragraph" styleId="A"><rPr><sz val="24"/></rPr></style>)"
                                       R"(<style type="paragraph" styleId="A"><rPr><sz val="48"/></rPr></style>)"
                                       R"(<style type="paragraph" styleId="B"><basedOn val="A"/></style>)"
                                       R"(<style type="paragraph" styleId="a"><rPr><sz val="12"/></rPr></style>)");
    EXPECT_EQ(FindStyle(ctx.styleTable, "A", 4), 0);
    EXPECT_EQ(FindStyle(ctx.styleTable, "a", 4), 3);
    // A limit of 3 covers indices 0 to 2, so the lowercase a at index 3 lies outside it.
    EXPECT_EQ(FindStyle(ctx.styleTable, "a", 3), -1);
    // A limit of 0 searches nothing.
    EXPECT_EQ(FindStyle(ctx.styleTable, "A", 0), -1);
    // StyleLookup gives the same first-wins answer as FindStyle over the whole table.
    EXPECT_EQ(StyleLookup(ctx.styleTable).find("A"), 0);
    EXPECT_EQ(StyleLookup(ctx.styleTable).find("C"), -1);
    // B inherits from the first A: 24 half-points give 16px, not the 32px of the second A's 48.
    EXPECT_EQ(ctx.styleTable[2].slots[kSlotFontSize], "font-size:16px;");

    // ParseStyle gives a style's own slots; what it inherits comes with the whole table.
    ctx.styleTable.resize(5);
    // ParseStyle writes into an entry that must already exist, hence the resize. It records the
    // identifier and the style's own slots; a style with only basedOn gets none.
    ParseStyle(ctx, R"(<style styleId="C"><basedOn val="a"/></style>)", 4);
    EXPECT_EQ(ctx.styleTable[4].styleId, "C");
    EXPECT_EQ(ctx.styleTable[4].slots, DeclarationSlots{});
}

TEST(StyleTranslatorTest, TableStyleBordersAndSelfClosedStyles) {
    const ConversionContext ctx =
        withStyles(R"(<style type="table" styleId="Grid"><tblPr><tblBorders><top val="single" sz="4" color="000000"/>)"
                   R"(<left val="single" sz="4" color="000000"/><bottom val="single" sz="4" color="000000"/>)"
                   R"(<right val="single" sz="4" color="000000"/></tblBorders></tblPr></style>)"
                   R"(<style type="character" styleId="Empty"/>)"
                   R"(<style type="character" styleId="Next"><rPr><color val="00FF00"/></rPr></style>)");
    // The self-closed Empty style counts as an entry: three style elements, three entries.
    ASSERT_EQ(ctx.styleTable.size(), 3u);
    // Four equal sides with sz 4 collapse into a 1px shorthand.
    EXPECT_EQ(ctx.styleTable[0].slots[kSlotBorders], "border:1px solid #000000;");
    // A self-closed style element is an entry of its own and does not swallow the next style.
    EXPECT_EQ(ctx.styleTable[1].styleId, "Empty");
    EXPECT_EQ(ctx.styleTable[1].slots, DeclarationSlots{});
    EXPECT_EQ(ctx.styleTable[2].slots[kSlotColor], "color:#00FF00;");
}

TEST(StyleTranslatorTest, EmptyOrBrokenStylePartsAndBadValues) {
    // Text with no style elements gives an empty table, not an error, whether it is empty or not.
    EXPECT_TRUE(withStyles("").styleTable.empty());
    EXPECT_TRUE(withStyles("R").styleTable.empty());
    // A style without styleId still makes an entry, with an empty identifier.
    EXPECT_EQ(withStyles(R"(<style type="paragraph"><rPr><sz val="24"/></rPr></style>)").styleTable.at(0).styleId, "");
    // Unlike in docDefaults, a bad measure inside a style throws EConvertError and stops the
    // build; the message names the first bad value, before's 18px.
    try {
        withStyles(R"(<style type="paragraph" styleId="H"><pPr><spacing before="18px" after="4pt"/></pPr></style>)");
        // Reached only when the build did not throw.
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'18px' is not a valid integer value");
    }
}

// The style elements are found by a literal scan that must find what the search
// "<style [^>]*?(?:/>|(?<!/)>.*?</style>)" finds on any text: closed, self-closed and unclosed
// elements, letter case, "/" inside a start tag.
TEST(StyleTranslatorTest, ElementScanFindsWhatThePatternFinds) {
    // Upper-case tags, starts without a trailing space, self-closed and unclosed elements, and
    // stray "/" and ">" make the random texts meet every branch of the pattern.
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
        "<basedOn val=\"B\"/>",
        "<rPr><b/><rFonts ascii=\"Arial\"/></rPr>",
        "<rPr><sz val=\"24\"/></rPr>",
        "<rPr><color val=\"00FF00\"/></rPr>",
        "<pPr><jc val=\"center\"/></pPr>",
        "x",
        "<styles>",
    };
    // The fixed seed makes every run test the same texts, so a failure reproduces from the printed
    // text.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    // Zero pieces gives empty text, which must give an empty table.
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int k = length(random); k > 0; --k)
            text += kFragments[pick(random)];
        const ConversionContext got = withStyles(text);

        // The expected table starts from the same defaults that withStyles sets.
        ConversionContext want;
        SetDocumentDefaults(want);
        // The lazy start tag ends at the first ">". The lookbehind (?<!/) keeps a ">" that closes
        // "/>" from opening content, and the lazy .*? ends each element at the first end tag after
        // it.
        SharedRegex().SetPattern("<style [^>]*?(?:/>|(?<!/)>.*?</style>)");
        const StringList elements = SharedRegex().AllMatches(text);
        // Entries are reset before ParseStyle fills each by index, since it writes into an
        // existing entry.
        want.styleTable.assign(elements.size(), styleEntry{});
        for (std::size_t i = 0; i < elements.size(); ++i)
            ParseStyle(want, elements[i], i);
        // Each style's empty slots from its bases, nearest first, up to the first base seen before.
        const std::vector<styleEntry> own = want.styleTable;
        // Bases are read from the copy of own slots, so each base contributes only what it set
        // itself; every style walks its whole chain on its own.
        for (std::size_t i = 0; i < own.size(); ++i) {
            // The style itself starts the seen list, so a chain stops when it returns to the style
            // or to any base already passed.
            std::vector<int> seen{static_cast<int>(i)};
            for (std::string at = own[i].definition;;) {
                // A definition without basedOn ends the chain.
                if (at.find("<basedOn") == std::string::npos)
                    break;
                // The base is looked up over every entry, the first match winning, as in the
                // build.
                const int base = FindStyle(own, AttrValue(at, "basedOn val"), own.size());
                // An unknown base or one already visited ends the walk, the same rule the
                // looping-chain test checks.
                if (base < 0 || std::find(seen.begin(), seen.end(), base) != seen.end())
                    break;
                seen.push_back(base);
                // Nearest first: a slot filled by a nearer base stays as it is when farther bases
                // come.
                InheritSlots(want.styleTable[i].slots, own[static_cast<std::size_t>(base)], true);
                at = own[static_cast<std::size_t>(base)].definition;
            }
        }

        // Sizes are compared before entries, so a miscount stops the round with the text that
        // caused it.
        ASSERT_EQ(got.styleTable.size(), want.styleTable.size()) << "text: " << text;
        for (std::size_t i = 0; i < want.styleTable.size(); ++i) {
            ASSERT_EQ(got.styleTable[i].styleId, want.styleTable[i].styleId) << "text: " << text;
            ASSERT_EQ(got.styleTable[i].slots, want.styleTable[i].slots) << "text: " << text;
        }
    }
}

// StyleChain lists the style itself, then its bases in order, each at most once, wherever a base
// stands in the text.
TEST(StyleTranslatorTest, ChainsFollowBasesWhereverTheyStandAndStopAtALoop) {
    const ConversionContext ctx =
        withStyles(R"(<styles><style type="paragraph" styleId="C"><basedOn val="B"/></style>)"
                   R"(<style type="paragraph" styleId="B"><basedOn val="A"/></style>)"
                   R"(<style type="paragraph" styleId="A"><pPr><outlineLvl val="1"/></pPr></style>)"
                   R"(<style type="paragraph" styleId="X"><basedOn val="Y"/></style>)"
                   R"(<style type="paragraph" styleId="Y"><basedOn val="X"/></style>)"
                   R"(<style type="paragraph" styleId="Self"><basedOn val="Self"/></style>)"
                   R"(<style type="paragraph" styleId="T"><basedOn val="X"/></style>)"
                   R"(<style type="paragraph" styleId="Q"><basedOn val="R"/></style>)"
                   R"(<style type="paragraph" styleId="R"><basedOn val="S"/></style>)"
                   R"(<style type="paragraph" styleId="S"><basedOn val="U"/></style>)"
                   R"(<style type="paragraph" styleId="U"><basedOn val="R"/></style></styles>)");
    const auto ids = [&](std::string_view id) {
        std::string out;
        for (const styleEntry* e : StyleChain(ctx, id))
            out += e->styleId;
        return out;
    };
    EXPECT_EQ(ids("C"), "CBA");
    // X and Y are based on each other; the chain stops before X would come again.
    EXPECT_EQ(ids("X"), "XY");
    EXPECT_EQ(ids("Self"), "Self");
    // A chain that runs into a loop holds the styles before it and the loop once round.
    EXPECT_EQ(ids("T"), "TXY");
    // Q enters the loop R, S, U at R, so each of the three appears once after Q.
    EXPECT_EQ(ids("Q"), "QRSU");
    // Starting inside the loop at U, the chain runs U, R, S and stops before U returns.
    EXPECT_EQ(ids("U"), "URS");
    // An unknown identifier gives an empty chain, not an error.
    EXPECT_EQ(ids("Missing"), "");
    // Entries carry their whole definitions, so a caller can read elements such as outlineLvl from
    // the root base A.
    EXPECT_NE(StyleChain(ctx, "C").back()->definition.find("<outlineLvl val=\"1\"/>"), std::string::npos);
}

} // namespace
} // namespace quillet
