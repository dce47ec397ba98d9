// The table and list passes against their former implementations (reference/*.inc) on many random
// texts made of the passes' own tags and of broken pieces of them: the fused sweeps must leave the
// very same bytes, and fail with the very same error, whatever the input.

#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/TextEdits.h"
#include "engine/Units.h"
#include "text/Errors.h"
#include "text/StrUtils.h"
#include "text/TQvRegEx.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <vector>

// The former passes, each in a namespace of its own; they need the headers above.
// clang-format off
#include "reference/TablesBefore.inc"
#include "reference/ListsBefore.inc"
// clang-format on

namespace quillet {
namespace {

constexpr const char* kTableStyles =
    R"(<style type="table" styleId="Grid"><tblPr><tblBorders><top val="single" sz="4"/>)"
    R"(<insideH val="single" sz="8"/></tblBorders></tblPr></style>)";

constexpr const char* kNumbering =
    R"(<abstractNum abstractNumId="0"><lvl ilvl="0"><numFmt val="decimal"/></lvl></abstractNum>)"
    R"(<abstractNum abstractNumId="1"><lvl ilvl="0"><numFmt val="bullet"/></lvl></abstractNum>)"
    R"(<num numId="1"><abstractNumId val="0"/></num><num numId="2"><abstractNumId val="1"/></num>)"
    R"(<num numId="10"><abstractNumId val="1"/></num>)";

ConversionContext contextFor(std::string text) {
    ConversionContext ctx;
    ctx.twipsPerPixel = 15;
    ctx.autoShadeColor = "#eeeeee";
    ctx.stylesText = kTableStyles;
    ctx.numberingText = kNumbering;
    ctx.workText = std::move(text);
    return ctx;
}

// The text a pass leaves, or the error it raises, as one comparable text.
template <typename Pass>
std::string outcome(std::string text, Pass pass, bool listsPresent = false) {
    ConversionContext ctx = contextFor(std::move(text));
    ctx.listsPresent = listsPresent;
    try {
        pass(ctx);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
    return ctx.workText + (ctx.listsPresent ? "|lists" : "|none");
}

std::string randomText(std::mt19937& random, const std::vector<std::string_view>& fragments, int maxPieces) {
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::uniform_int_distribution<int> length(0, maxPieces);
    std::string text;
    for (int k = length(random); k > 0; --k)
        text += fragments[pick(random)];
    return text;
}

const std::vector<std::string_view> kTableFragments = {
    "<tbl>",
    "<tbl>",
    "</tbl>",
    "</tbl>",
    "<tbl a=\"1\">",
    "<tbl/>",
    "<table>",
    "</table>",
    "<tblPr>",
    "</tblPr>",
    "<tblPr/>",
    "<tblStyle val=\"Grid\"/>",
    "<tblW w=\"5000\" type=\"pct\"/>",
    "<tblW w=\"2880\" type=\"dxa\"/>",
    "<jc val=\"center\"/>",
    "<shd val=\"solid\" fill=\"auto\"/>",
    "<tblCellSpacing w=\"20\"/>",
    "<tblBorders>",
    "</tblBorders>",
    "<top val=\"single\" sz=\"4\"/>",
    "<insideH sz=\"12\"/>",
    "<tblPrChange>",
    "</tblPrChange>",
    "<tblGrid>",
    "</tblGrid>",
    "<gridCol w=\"1440\"/>",
    "<GRIDCOL W=\"30\"/>",
    "<gridCol w=\"\"/>",
    "<gridCol w=\"7",
    "\"/>",
    "<tr>",
    "<tr>",
    "</tr>",
    "</tr>",
    "<tr a=\"1\">",
    "<trPr>",
    "</trPr>",
    "<trPr/>",
    "<trHeight val=\"567\"/>",
    "<trHeight val=\"x\"/>",
    "<trHeight hRule=\"exact\"/>",
    "<cantSplit/>",
    "<tblPrEx>",
    "</tblPrEx>",
    "<tc>",
    "<tc>",
    "<tc>",
    "</tc>",
    "</tc>",
    "</tc>",
    "<tc a=\"1\">",
    "<tc/>",
    "<tcPr>",
    "<tcPr>",
    "</tcPr>",
    "</tcPr>",
    "<tcPr/>",
    "<tcW w=\"2880\" type=\"dxa\"/>",
    "<tcW w=\"0\"/>",
    "<vMerge/>",
    "<vMerge val=\"restart\"/>",
    "<vMerge val=\"continue\"/>",
    "<vMerge>",
    "</vMerge>",
    "<gridSpan val=\"2\"/>",
    "<gridSpan val=\"3\"/>",
    "<gridSpan val=\"\"/>",
    "<gridSpan  val=\"2\"/>",
    "<vAlign val=\"center\"/>",
    "<vAlign/>",
    "<shd val=\"clear\" fill=\"FF0000\"/>",
    "<tcBorders>",
    "</tcBorders>",
    "<tcMar><top w=\"100\"/><left w=\"50\"/></tcMar>",
    "<p>",
    "</p>",
    "<p>x</p>",
    "<r>",
    "</r>",
    "x",
    "etc>",
    "tc>",
    "tbl>",
    "<tc ",
    "<tc",
    "<tbl",
    "</tbl",
    "<tblGri",
    "d>",
    "Grid>",
    "</tblGri",
    "<tr",
    "<rowspan=2>",
    "><rowspan",
    "<td>",
    "<",
    ">",
    "/",
    "\"",
    " ",
    "\n",
    "/>",
    "<>",
    "</",
    "0",
    "12",
};

const std::vector<std::string_view> kListFragments = {
    "<p>",
    "<p>",
    "<p>",
    "</p>",
    "</p>",
    "</p>",
    "<numPr>",
    "<numPr>",
    "</numPr>",
    "</numPr>",
    "<ilvl val=\"0\"/>",
    "<ilvl val=\"1\"/>",
    "<ilvl val=\"2\"/>",
    "<ilvl val=\"1\"/>",
    "<ilvl/>",
    "<ilvl val=\"x\"/>",
    "<ilvl>",
    "<numId val=\"1\"/>",
    "<numId val=\"1\"/>",
    "<numId val=\"2\"/>",
    "<numId val=\"0\"/>",
    "<numId val=\"00\"/>",
    "<numId val=\"\"/>",
    "<numId val=\"3\"/>",
    "<li>",
    "</li>",
    "<LI>",
    "</Li>",
    "<ol>",
    "</ol>",
    "<ul>",
    "</ul>",
    "<OL>",
    "</UL>",
    "<pPr>",
    "</pPr>",
    "<r>",
    "</r>",
    "x",
    "text",
    " ",
    "\n",
    "\t",
    "<",
    ">",
    "<>",
    "/",
    "\"",
    "<b/>",
};

TEST(TablesListsSweepTest, TablePassMatchesItsFormerStepsOnRandomTexts) {
    std::mt19937 random(20240612);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, kTableFragments, round < 20000 ? 30 : 120);
        const std::string want = outcome(text, [](ConversionContext& c) { tables_before::TablePass(c); });
        const std::string got = outcome(text, [](ConversionContext& c) { TablePass(c); });
        ASSERT_EQ(got, want) << "text: " << text;
    }
}

// Small pieces of the tags the closing steps rewrite, so that they meet in every order: a grid
// end tag made whole by deleting a grid start tag between its halves, grid columns in odd case.
TEST(TablesListsSweepTest, ClosingTagStepsMatchTheirFormerStepsOnPiecesOfTags) {
    const std::vector<std::string_view> pieces = {
        "</",
        "<",
        ">",
        "/",
        "t",
        "c",
        "tc>",
        "tbl",
        "tbl>",
        "Grid>",
        "<tblGrid>",
        "<tblGrid>",
        "</tblGrid>",
        "</tbl",
        "<tbl",
        "Gri",
        "d>",
        "<tblGri",
        "</tblGri",
        "<gridCol w=\"",
        "<GridCOL W=\"",
        "12",
        "7",
        "\"/>",
        "><rowspan",
        "<tc",
        "<tc ",
        " ",
        "<tr>",
        "<trPr>",
        "</trPr>",
        "<trHeight val=\"30\"/>",
    };
    std::mt19937 random(7);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, pieces, 24);
        ASSERT_EQ(outcome(text, [](ConversionContext& c) { TablePass(c); }),
                  outcome(text, [](ConversionContext& c) { tables_before::TablePass(c); }))
            << "text: " << text;
    }
}

TEST(TablesListsSweepTest, ListPassesMatchTheirFormerStepsOnRandomTexts) {
    std::mt19937 random(61224);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, kListFragments, round < 20000 ? 30 : 120);
        ASSERT_EQ(outcome(text, [](ConversionContext& c) { ListItemPass(c); }),
                  outcome(text, [](ConversionContext& c) { lists_before::ListItemPass(c); }))
            << "text: " << text;
        ASSERT_EQ(outcome(
                      text, [](ConversionContext& c) { ListBuildPass(c); }, true),
                  outcome(
                      text, [](ConversionContext& c) { lists_before::ListBuildPass(c); }, true))
            << "text: " << text;
        const auto both = [](auto item, auto build) {
            return [=](ConversionContext& c) {
                item(c);
                build(c);
            };
        };
        ASSERT_EQ(outcome(text, both([](ConversionContext& c) { ListItemPass(c); },
                                     [](ConversionContext& c) { ListBuildPass(c); })),
                  outcome(text, both([](ConversionContext& c) { lists_before::ListItemPass(c); },
                                     [](ConversionContext& c) { lists_before::ListBuildPass(c); })))
            << "text: " << text;
    }
}

// Lists whose text holds no list tag of its own, which the list build nests where the runs stand
// without wrapping them first, and pieces that come close to such a tag or to a level element.
TEST(TablesListsSweepTest, ListBuildMatchesItsFormerStepsOnItemsWithoutListTags) {
    const std::vector<std::string_view> fragments = {
        "<li>",
        "<li>",
        "<li>",
        "</li>",
        "</li>",
        "</li>",
        "<LI>",
        "</lI>",
        "</li></li>",
        "<ilvl val=\"0\"/>",
        "<ilvl val=\"1\"/>",
        "<ilvl val=\"2\"/>",
        "<ilvl val=\"3\"/>",
        "<ilvl val=\" 1\"/>",
        "<ilvl val=\"-1\"/>",
        "<ilvl val=\"x\"/>",
        "<ilvl/>",
        "<ilvl",
        "<ilvl val=\"",
        "\"/>",
        "<numId val=\"1\"/>",
        "<numId val=\"2\"/>",
        "<numId val=\"10\"/>",
        "<numId val=\"",
        "<p>",
        "</p>",
        "<tbl>",
        "</tbl>",
        "<o",
        "<u",
        "</",
        "l>",
        "L>",
        "x",
        " ",
        "\n",
        "<",
        ">",
    };
    std::mt19937 random(90210);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, fragments, round < 20000 ? 24 : 100);
        ASSERT_EQ(outcome(
                      text, [](ConversionContext& c) { ListBuildPass(c); }, true),
                  outcome(
                      text, [](ConversionContext& c) { lists_before::ListBuildPass(c); }, true))
            << "text: " << text;
    }
}

} // namespace
} // namespace quillet
