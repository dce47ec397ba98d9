// The table pass over WordprocessingML as the pre-clean pass leaves it (no "w:" prefixes, row
// start tags without attributes): whole tables in, HTML table markup out.

#include "engine/Passes.h"
#include "text/Errors.h"
#include "text/TQvRegEx.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The table style most documents use: four single borders and inside borders of size 4.
constexpr const char* kGridStyle =
    R"(<style type="table" styleId="TableGrid"><name val="Table Grid"/><basedOn val="TableNormal"/><tblPr>)"
    R"(<tblBorders><top val="single" sz="4" space="0" color="auto"/><left val="single" sz="4" space="0" color="auto"/>)"
    R"(<bottom val="single" sz="4" space="0" color="auto"/><right val="single" sz="4" space="0" color="auto"/>)"
    R"(<insideH val="single" sz="4" space="0" color="auto"/><insideV val="single" sz="4" space="0" color="auto"/>)"
    R"(</tblBorders></tblPr></style>)"
    R"(<style type="table" default="1" styleId="TableNormal"><name val="Normal Table"/><tblPr><tblInd w="0" type="dxa"/>)"
    R"(<tblCellMar><top w="0" type="dxa"/><left w="108" type="dxa"/><bottom w="0" type="dxa"/>)"
    R"(<right w="108" type="dxa"/></tblCellMar></tblPr></style>)";

// The two texts are assigned after SetDocumentDefaults, so they are the values the passes read.
// BuildStyleTable is not called here, so style-based direction is only resolved in the test that
// calls it itself.
ConversionContext loadedContext(std::string workText, std::string styles = kGridStyle) {
    ConversionContext ctx;
    SetDocumentDefaults(ctx);
    ctx.stylesText = std::move(styles);
    ctx.workText = std::move(workText);
    return ctx;
}

// Runs TablePass alone over the loaded context, with the default grid styles, and returns the
// rewritten work text.
std::string tablePass(std::string xml) {
    ConversionContext ctx = loadedContext(std::move(xml));
    TablePass(ctx);
    return ctx.workText;
}

// A one-cell table with the given table properties, through the whole pass; the start tag alone.
std::string tableStartTag(const std::string& properties) {
    // The one-cell table is followed by a second, empty table. Only the text up to the first '>'
    // is compared, so the second table's output never enters the comparison.
    const std::string page =
        tablePass("<tbl><tblPr>" + properties + "</tblPr><tr><tc><p>x</p></tc></tr></tbl><tbl><tr></tr></tbl>");
    // If the output holds no '>', find returns npos, npos + 1 wraps to 0, and the result is the
    // empty string.
    return page.substr(0, page.find('>') + 1);
}

// The style attribute a cell gets from the given cell properties, through the whole pass.
std::string cellStartTag(const std::string& properties) {
    // The whole td start tag is returned, attributes included, not only the style value.
    const std::string page = tablePass("<tbl><tr><tc><tcPr>" + properties + "</tcPr><p>x</p></tc></tr></tbl>");
    // If the pass leaves no "<td", td is npos and the substr call below throws std::out_of_range.
    const std::size_t td = page.find("<td");
    return page.substr(td, page.find('>', td) - td + 1);
}

// The numbers match 15 twips per pixel. gridCol 2880 becomes col width 192, and 1440 becomes 96.
// trHeight 567 is 37.8, which rounds to 38. tcW 4320 becomes 288. A pct table width of 5000
// fiftieths becomes 100%.
TEST(TablesTest, WholeTableBecomesHtml) {
    const std::string page = tablePass(
        R"(<body><p>before</p><tbl><tblPr><tblStyle val="TableGrid"/><tblW w="5000" type="pct"/><jc val="center"/>)"
        R"(<tblLook val="04A0"/></tblPr><tblGrid><gridCol w="2880"/><gridCol w="1440"/></tblGrid>)"
        R"(<tr><trPr><trHeight val="567"/></trPr><tc><tcPr><tcW w="2880" type="dxa"/></tcPr><p>a</p></tc>)"
        R"(<tc><tcPr><tcW w="1440" type="dxa"/><shd val="clear" color="auto" fill="ffffff"/></tcPr><p>b</p></tc></tr>)"
        R"(<tr><tc><tcPr><tcW w="4320" type="dxa"/><gridSpan val="2"/></tcPr><p>c</p></tc></tr></tbl><p>after</p></body>)");
    // The double blank after the width is the separator plus the blank that opens the border
    // group. tblLook and tblGrid leave no trace of their own beyond the col tags. The cell's
    // gridSpan 2 becomes colspan=2 after its style.
    EXPECT_EQ(page, R"(<body><p>before</p><table width=100%  border=1 style="border:1px solid auto;" align=center>)"
                    R"(<col width=192><col width=96>)"
                    R"(<tr height="38"><td style="width:192px;"><p>a</p></td>)"
                    R"(<td style="width:96px;background-color:#ffffff;"><p>b</p></td></tr>)"
                    R"(<tr><td style="width:288px;" colspan=2><p>c</p></td></tr></table><p>after</p></body>)");
}

// Worked numbers. 2500 pct / 50 = 50%. 75 pct / 50 = 1.5, which rounds to 2%. 9576 dxa / 15 =
// 638.4, giving 638px. Cell spacing 28 / 15 = 1.87, giving 2. An auto width that is not zero is
// written as the bare number.
TEST(TablesTest, TableStartTagAttributes) {
    const std::pair<const char*, const char*> cases[] = {
        // Widths: fiftieths of a percent, twips, or the bare number; the width always comes first.
        {R"(<jc val="left"/><tblW w="5000" type="pct"/>)", "<table width=100% align=left>"},
        {R"(<tblW w="2500" type="pct"/>)", "<table width=50%>"},
        {R"(<tblW w="75" type="pct"/>)", "<table width=2%>"},
        {R"(<tblW w="9576" type="dxa"/>)", "<table width=638px>"},
        {R"(<tblW w="0" type="auto"/>)", "<table>"},
        {R"(<tblW w="4000" type="auto"/>)", "<table width=4000>"},
        {R"(<tblW type="dxa"/>)", "<table>"},
        // Cell spacing without a width is 0.
        {R"(<tblCellSpacing type="dxa"/>)", "<table cellspacing=0>"},
        {R"(<tblCellSpacing w="28" type="dxa"/>)", "<table cellspacing=2>"},
        // Shading: "clear" gives nothing whatever the fill; "auto" is the automatic shade.
        {R"(<shd val="clear" color="auto" fill="FF0000"/>)", "<table>"},
        {R"(<shd val="solid" color="auto" fill="auto"/>)", "<table bgcolor=#eeeeee>"},
        {R"(<shd val="pct10" fill="00FF00"/>)", "<table bgcolor=00FF00>"},
        // Direct borders: the blank before the group, then border and style.
        {R"(<tblBorders><top val="single" sz="4" color="000000"/><left val="single" sz="4" color="000000"/>)"
         R"(<bottom val="single" sz="4" color="000000"/><right val="single" sz="4" color="000000"/>)"
         R"(<insideH val="single" sz="12" color="000000"/></tblBorders>)",
         R"(<table  border=1 style="border:1px solid #000000;">)"},
        {R"(<tblBorders><top val="double" sz="4" color="FF0000"/></tblBorders><jc val="right"/>)",
         R"(<table  style="border-top:3px double #FF0000;" align=right>)"},
        // A style without borders gives "border:none;"; a style that does not exist only its blank.
        {R"(<tblStyle val="TableNormal"/>)", R"(<table  style="border:none;">)"},
        {R"(<tblStyle val="Missing"/><jc val="center"/>)", "<table  align=center>"},
        {R"(<tblStyle val="TableGrid"/><tblBorders><top val="nil"/></tblBorders>)",
         R"(<table  border=1 style="border:1px solid auto;"  style="border-top:none;">)"},
        {R"(<tblLayout type="fixed"/><tblCellMar><top w="10" type="dxa"/></tblCellMar>)", "<table>"},
    };
    // Streaming the properties makes a failing case name its own input.
    for (const auto& [properties, tag] : cases)
        EXPECT_EQ(tableStartTag(properties), tag) << properties;
}

// Rtl sets bidiVisual on top of TableGrid, and RtlChild only names Rtl as its base. The cases show
// that direction is inherited through both basedOn levels. Borders are not: RtlChild gets
// "border:none;" rather than TableGrid's border.
TEST(TablesTest, RightToLeftTables) {
    const std::string styles = std::string(kGridStyle) +
                               R"(<style type="table" styleId="Rtl"><basedOn val="TableGrid"/><tblPr><bidiVisual/>)"
                               R"(</tblPr></style><style type="table" styleId="RtlChild"><basedOn val="Rtl"/></style>)";
    const std::pair<const char*, const char*> cases[] = {
        // The direction comes right after the tag name, before the width.
        {R"(<jc val="left"/><bidiVisual/><tblW w="5000" type="pct"/>)", "<table dir=rtl width=100% align=left>"},
        {R"(<bidiVisual val="0"/>)", "<table>"},
        {R"(<tblStyle val="RtlChild"/>)", R"(<table dir=rtl  style="border:none;">)"},
        {R"(<tblStyle val="RtlChild"/><bidiVisual val="false"/>)", R"(<table  style="border:none;">)"},
        {R"(<tblStyle val="TableGrid"/>)", R"(<table  border=1 style="border:1px solid auto;">)"},
    };
    for (const auto& [properties, tag] : cases) {
        // loadedContext is used directly because these cases need the extended style text instead
        // of the default.
        ConversionContext ctx = loadedContext(
            std::string("<tbl><tblPr>") + properties + "</tblPr><tr><tc><p>x</p></tc></tr></tbl>", styles);
        // BuildStyleTable must run before TablePass. Without it, a direction that comes only from
        // a style chain is not seen.
        BuildStyleTable(ctx);
        TablePass(ctx);
        // The start tag is cut out the same way as in tableStartTag.
        EXPECT_EQ(ctx.workText.substr(0, ctx.workText.find('>') + 1), tag) << properties;
    }
}

// The width set by the first table must not carry over into the second, which only has an
// alignment.
TEST(TablesTest, EachTableHasItsOwnWidth) {
    const std::string page = tablePass(R"(<tbl><tblPr><tblW w="2500" type="pct"/></tblPr></tbl>)"
                                       R"(<tbl><tblPr><jc val="left"/></tblPr></tbl>)");
    EXPECT_EQ(page, "<table width=50%></table><table align=left></table>");
}

// Widths as newer writers spell them: a percentage, a fraction, a universal measure.
TEST(TablesTest, WidthsWithPercentFractionsAndUnits) {
    // A bare context with only twipsPerPixel set to 15 is enough for TableWidth in these cases.
    const ConversionContext ctx = [] {
        ConversionContext c;
        c.twipsPerPixel = 15;
        return c;
    }();
    // 33.5% rounds up to 34%. 9634.0 dxa / 15 = 642.27, giving 642px. 6.5in is 6.5 × 1440 = 9360
    // twips, and 9360 / 15 = 624px. A zero width in any spelling gives the empty string.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<tblW w="50%" type="pct"/>)", "50%"},     {R"(<tblW w="33.5%" type="pct"/>)", "34%"},
        {R"(<tblW w="2500.0" type="pct"/>)", "50%"},  {R"(<tblW w="9634.0" type="dxa"/>)", "642px"},
        {R"(<tblW w="6.5in" type="dxa"/>)", "624px"}, {R"(<tblW w="0pt" type="auto"/>)", ""},
        {R"(<tblW w="0.0" type="dxa"/>)", ""},        {R"(<tblW w="0%" type="pct"/>)", ""},
    };
    for (const auto& [tag, width] : cases)
        EXPECT_EQ(TableWidth(ctx, tag), width) << tag;
    // A percentage whose number cannot be read fails with EConvertError instead of giving an empty
    // width.
    EXPECT_THROW(TableWidth(ctx, R"(<tblW w="half%" type="pct"/>)"), EConvertError);
}

// The 26 characters compared are exactly the name element that opens the TableNormal body.
TEST(TablesTest, StyleDefinitionIsTheBodyOfTheStyleElement) {
    const ConversionContext ctx = loadedContext("");
    EXPECT_EQ(StyleDefinition(ctx, "TableNormal").substr(0, 26), R"(<name val="Normal Table"/>)");
    // Both a missing id and "Table", which only starts two real ids, give an empty result, so the
    // id has to match whole.
    EXPECT_EQ(StyleDefinition(ctx, "Missing"), "");
    EXPECT_EQ(StyleDefinition(ctx, "Table"), "");
}

// Widths are divided by 15: 2880 → 192px, and 2500 → 166.67 → 167px. White fill is dropped only
// when spelled "FFFFFF"; "ffffff" is kept. vAlign with a value gets a leading blank, while an
// empty value gives "vertical-align:top;" with none.
TEST(TablesTest, CellStyle) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<tcW w="2880" type="dxa"/>)", R"(<td style="width:192px;">)"},
        {R"(<tcW w="0" type="auto"/>)", "<td>"},
        // The width type is not consulted: every width counts as twips.
        {R"(<tcW w="2500" type="pct"/>)", R"(<td style="width:167px;">)"},
        // A width element without a width gives no width.
        {R"(<tcW type="auto"/>)", "<td>"},
        {R"(<shd val="clear" color="auto" fill="FFFFFF"/>)", "<td>"},
        {R"(<shd val="clear" color="auto" fill="ffffff"/>)", R"(<td style="background-color:#ffffff;">)"},
        // An automatic fill under a clear pattern, or a nil pattern, paints nothing; a solid pattern
        // paints its pattern colour.
        {R"(<shd val="clear" color="auto" fill="auto"/>)", "<td>"},
        {R"(<shd val="nil" fill="FF0000"/>)", "<td>"},
        {R"(<shd val="solid" color="FF0000"/>)", R"(<td style="background-color:#FF0000;">)"},
        {R"(<shd val="solid" color="auto" fill="auto"/>)", R"(<td style="background-color:#eeeeee;">)"},
        {R"(<shd val="clear" fill="red"/>)", R"(<td style="background-color:red;">)"},
        {R"(<vAlign val="center"/>)", R"(<td style=" vertical-align:center;">)"},
        {R"(<vAlign val=""/>)", R"(<td style="vertical-align:top;">)"},
        {R"(<vAlign/>)", "<td>"},
        {R"(<tcMar><top w="0" type="dxa"/><left w="108" type="dxa"/><bottom w="15" type="dxa"/>)"
         R"(<right w="30" type="dxa"/></tcMar>)",
         R"(<td style="padding:0px 2px 1px 7px;">)"},
        {R"(<tcMar><right w="30" type="dxa"/><top w="150" type="dxa"/></tcMar>)",
         R"(<td style="padding-top:10px;padding-right:2px;">)"},
        {R"(<tcBorders><top val="single" sz="8" color="FF0000"/></tcBorders>)",
         R"(<td style="border-top:1px solid #FF0000;">)"},
        {R"(<tcBorders><top val="nil"/><left val="nil"/><bottom val="nil"/><right val="nil"/></tcBorders>)",
         R"(<td style="border:none;">)"},
        // Declarations follow the order of the elements.
        {R"(<vAlign val="bottom"/><tcW w="150" type="dxa"/><noWrap/><hideMark/>)",
         R"(<td style=" vertical-align:bottom;width:10px;">)"},
    };
    // Each case runs the whole pass and compares the td start tag only.
    for (const auto& [properties, tag] : cases)
        EXPECT_EQ(cellStartTag(properties), tag) << properties;
}

// The width 3000 and the fill inside the change record never reach the output. Only the widths and
// alignment outside it count.
TEST(TablesTest, CellPropertyScanPassesOverElementsWithoutTheirEndTag) {
    // A change record has attributes, so no end tag is spelled like its start tag: it is passed over
    // with the earlier properties it holds, and the scan goes on after it.
    EXPECT_EQ(cellStartTag(R"(<tcW w="150" type="dxa"/><tcPrChange id="1" author="A"><tcPr><tcW w="3000"/>)"
                           R"(<shd fill="00FF00"/></tcPr></tcPrChange><vAlign val="center"/>)"),
              R"(<td style="width:10px; vertical-align:center;">)");
    // A start tag with no end tag at all: only the tag is passed over.
    EXPECT_EQ(cellStartTag(R"(<cnfStyle val="1"><tcW w="150" type="dxa"/>)"), R"(<td style="width:10px;">)");
}

// Height 567 / 15 = 37.8, giving 38. The hRule attribute and a following tblHeader do not change
// it. A height with hRule before val, or one that is not first in the block, gives none.
TEST(TablesTest, RowHeights) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<tr><trPr><trHeight val="567"/></trPr><tc></tc></tr>)", R"(<tr height="38"><td></td></tr>)"},
        {R"(<tr><trPr><trHeight val="567" hRule="exact"/><tblHeader/></trPr><tc></tc></tr>)",
         R"(<tr height="38"><td></td></tr>)"},
        // Only a height element first in the block, with val as its first attribute, gives a height.
        {R"(<tr><trPr><cantSplit/><trHeight val="567"/></trPr><tc></tc></tr>)", "<tr><td></td></tr>"},
        {R"(<tr><trPr><trHeight hRule="exact" val="567"/></trPr><tc></tc></tr>)", "<tr><td></td></tr>"},
        // An empty row property element goes alone: the cells after it stay.
        {R"(<tr><trPr/><tc><p>a</p></tc></tr><tr><trPr><cantSplit/></trPr><tc><p>b</p></tc></tr>)",
         "<tr><td><p>a</p></td></tr><tr><td><p>b</p></td></tr>"},
        // Table property exceptions of a row stay as they are, and keep the height from counting.
        {R"(<tr><tblPrEx><tblBorders><top val="nil"/></tblBorders></tblPrEx><trPr><trHeight val="300"/></trPr>)"
         R"(<tc></tc></tr>)",
         R"(<tr><tblPrEx><tblBorders><top val="nil"/></tblBorders></tblPrEx><td></td></tr>)"},
    };
    // Each case is wrapped in a table so the whole pass runs. The expected HTML is wrapped the
    // same way.
    for (const auto& [rows, html] : cases)
        EXPECT_EQ(tablePass(std::string("<tbl>") + rows + "</tbl>"), std::string("<table>") + html + "</table>")
            << rows;
}

// Rows of one-paragraph cells: each cell is "text", "text|properties" or "-" for no cell.
std::string rows(std::initializer_list<std::initializer_list<const char*>> table) {
    // Builds rows of tc elements, each holding a single paragraph of the cell's text.
    std::string xml;
    for (const auto& row : table) {
        xml += "<tr>";
        // Each cell is copied into a std::string so find and substr can be used on it.
        for (std::string cell : row) {
            // Text after the first '|' becomes the cell's tcPr body. With no bar, substr(0, npos)
            // keeps the whole text and no tcPr is written.
            const std::size_t bar = cell.find('|');
            xml += "<tc>";
            if (bar != std::string::npos)
                xml += "<tcPr>" + cell.substr(bar + 1) + "</tcPr>";
            xml += "<p>" + cell.substr(0, bar) + "</p></tc>";
        }
        xml += "</tr>";
    }
    return xml;
}

// A restart mark opens a vertical merge. The bare mark and val="continue" are both continuations
// in the merge tests, and so is an empty val.
constexpr const char* kRestart = R"(<vMerge val="restart"/>)";
constexpr const char* kBare = "<vMerge/>";
constexpr const char* kContinue = R"(<vMerge val="continue"/>)";
constexpr const char* kSpan2 = R"(<gridSpan val="2"/>)";

// The start cell takes rowspan=3, and both continuation cells vanish with their text "gone". The B
// cells beside them stay.
TEST(TablesTest, ThreeRowVerticalMergeWithBareAndContinueMarks) {
    const std::string expected = "<table><tr><td rowspan=3><p>A</p></td><td><p>B1</p></td></tr>"
                                 "<tr><td><p>B2</p></td></tr><tr><td><p>B3</p></td></tr></table>";
    // The same table is checked with each of the three spellings of a continuation mark.
    for (const char* mark : {kBare, kContinue, R"(<vMerge val=""/>)"}) {
        const std::string merge = std::string("|") + mark;
        const std::string m = std::string("gone") + merge;
        EXPECT_EQ(
            tablePass("<tbl>" +
                      rows({{(std::string("A|") + kRestart).c_str(), "B1"}, {m.c_str(), "B2"}, {m.c_str(), "B3"}}) +
                      "</tbl>"),
            expected)
            << mark;
    }
}

// Row 1: S spans grid columns 0 and 1, and M starts a merge in column 2. Row 3's continuation is
// only the second cell, but its colspan 2 neighbour puts it in column 2. So it joins M, which gets
// rowspan=3.
TEST(TablesTest, MergesMeetTheirStartByGridColumn) {
    const std::string restart = std::string("M|") + kRestart;
    const std::string spanned = std::string("S|") + kSpan2;
    const std::string cont = std::string("gone|") + kBare;
    const std::string spannedC = std::string("c|") + kSpan2;
    EXPECT_EQ(
        tablePass(
            "<tbl>" +
            rows({{spanned.c_str(), restart.c_str()}, {"a", "b", cont.c_str()}, {spannedC.c_str(), cont.c_str()}}) +
            "</tbl>"),
        "<table><tr><td colspan=2><p>S</p></td><td rowspan=3><p>M</p></td></tr>"
        "<tr><td><p>a</p></td><td><p>b</p></td></tr><tr><td colspan=2><p>c</p></td></tr></table>");
}

// On a merge start that also spans, the style comes first, then colspan, then rowspan. A
// continuation with the same span is removed whole.
TEST(TablesTest, SpanningMergeStartHasColspanBeforeRowspan) {
    const std::string start = std::string(R"(S|<tcW w="150" type="dxa"/>)") + kSpan2 + kRestart;
    const std::string cont = std::string("gone|") + kSpan2 + kBare;
    EXPECT_EQ(tablePass("<tbl>" + rows({{start.c_str(), "x"}, {cont.c_str(), "y"}}) + "</tbl>"),
              R"(<table><tr><td style="width:10px;" colspan=2 rowspan=2><p>S</p></td><td><p>x</p></td></tr>)"
              "<tr><td><p>y</p></td></tr></table>");
}

// With no start above, a continuation keeps its content and stays a plain cell.
TEST(TablesTest, ContinuationWithoutAStartAboveStaysACell) {
    const std::string cont = std::string("kept|") + kBare;
    EXPECT_EQ(tablePass("<tbl>" + rows({{cont.c_str(), "x"}}) + "</tbl>"),
              "<table><tr><td><p>kept</p></td><td><p>x</p></td></tr></table>");
    // Nor does a merge of an earlier table reach into the next one.
    const std::string start = std::string("A|") + kRestart;
    // A start with no continuation below still gets rowspan=1. Merge state ends with its table.
    EXPECT_EQ(tablePass("<tbl>" + rows({{start.c_str()}}) + "</tbl><tbl>" + rows({{cont.c_str()}}) + "</tbl>"),
              "<table><tr><td rowspan=1><p>A</p></td></tr></table><table><tr><td><p>kept</p></td></tr></table>");
}

// Each table counts its merges on its own. The inner merge becomes rowspan=2 without touching the
// outer one.
TEST(TablesTest, NestedTablesKeepTheirMergesApart) {
    const std::string restart = std::string("|") + kRestart;
    const std::string cont = std::string("|") + kBare;
    // The outer table merges its first column over two rows; a table nested in the second cell of
    // its first row merges its own first column, and the outer continuation cell holds a table too.
    const std::string inner =
        "<tbl>" + rows({{(std::string("i1") + restart).c_str(), "i2"}, {(std::string("gone") + cont).c_str(), "i3"}}) +
        "</tbl>";
    // The outer continuation cell is removed with everything in it, including its nested table
    // holding "lost".
    const std::string xml = "<tbl><tr><tc><tcPr>" + std::string(kRestart) + "</tcPr><p>O</p></tc><tc>" + inner +
                            "<p>after inner</p></tc></tr><tr><tc><tcPr>" + kBare +
                            "</tcPr><tbl><tr><tc><p>lost</p></tc></tr></tbl></tc><tc><p>o2</p></tc></tr></tbl>";
    EXPECT_EQ(tablePass(xml), "<table><tr><td rowspan=2><p>O</p></td><td>"
                              "<table><tr><td rowspan=2><p>i1</p></td><td><p>i2</p></td></tr>"
                              "<tr><td><p>i3</p></td></tr></table>"
                              "<p>after inner</p></td></tr><tr><td><p>o2</p></td></tr></table>");
}

// The start still gets rowspan=2, but the continuation cell and its text stay in place.
TEST(TablesTest, ContinuationCellWithoutItsEndTagKeepsItsContent) {
    // The continuation cell's end tag is missing, so where it ends is a guess: nothing is removed.
    const std::string xml = std::string("<tbl><tr><tc><tcPr>") + kRestart + "</tcPr><p>A</p></tc></tr><tr><tc><tcPr>" +
                            kBare + "</tcPr><p>kept</p></tr></tbl><p>after</p>";
    EXPECT_EQ(tablePass(xml),
              "<table><tr><td rowspan=2><p>A</p></td></tr><tr><td><p>kept</p></tr></table><p>after</p>");
}

// 5000 nested levels. Each level's start cell has no continuation below, so each gets rowspan=1,
// and every table keeps its own align=left.
TEST(TablesTest, DeeplyNestedTables) {
    constexpr int kDepth = 5000;
    std::string xml;
    for (int i = 0; i < kDepth; ++i)
        xml += std::string(R"(<tbl><tblPr><jc val="left"/></tblPr><tr><tc><tcPr>)") + kRestart + "</tcPr>";
    xml += "<p>core</p>";
    for (int i = 0; i < kDepth; ++i)
        xml += "</tc></tr></tbl>";
    std::string expected;
    for (int i = 0; i < kDepth; ++i)
        expected += "<table align=left><tr><td rowspan=1>";
    expected += "<p>core</p>";
    for (int i = 0; i < kDepth; ++i)
        expected += "</td></tr></table>";
    EXPECT_EQ(tablePass(xml), expected);
}

// 1500 / 15 = 100 and 750 / 15 = 50. The inner row height 300 / 15 = 20. A tcW without a type
// still gives a width. The nested table's properties stay on the nested table.
TEST(TablesTest, NestedTableProperties) {
    const std::string page = tablePass(
        R"(<tbl><tblPr><jc val="center"/></tblPr><tblGrid><gridCol w="1500"/></tblGrid><tr><tc><tcPr><tcW w="1500"/>)"
        R"(</tcPr><tbl><tblPr><tblW w="750" type="dxa"/></tblPr><tblGrid><gridCol w="750"/></tblGrid><tr><trPr>)"
        R"(<trHeight val="300"/></trPr><tc><tcPr><tcW w="750"/></tcPr><p>in</p></tc></tr></tbl><p/></tc></tr></tbl>)");
    EXPECT_EQ(page, R"(<table align=center><col width=100><tr><td style="width:100px;"><table width=50px>)"
                    R"(<col width=50><tr height="20"><td style="width:50px;"><p>in</p></td></tr></table><p/></td></tr>)"
                    R"(</table>)");
}

// Attributes on the table start tag are dropped. The whitespace around a removed property block
// stays, as the second case shows.
TEST(TablesTest, TableStartTagWithAttributesBecomesATable) {
    EXPECT_EQ(tablePass(R"(<tbl xmlns:w14="urn:x"><tblPr><jc val="center"/></tblPr><tr></tr></tbl>)"),
              "<table align=center><tr></tr></table>");
    EXPECT_EQ(tablePass(R"(<tbl xmlns:w14="urn:x">
  <tblPr>
    <jc val="center"/>
  </tblPr>
</tbl>)"),
              "<table align=center>\n  \n</table>");
    EXPECT_EQ(tablePass(R"(<tbl xmlns:w14="urn:x"><tr></tr></tbl>)"), "<table><tr></tr></table>");
}

// TablePropertiesPass alone turns the tag and its closed block into the table tag but leaves the
// end tag "</tbl>" for later work. The second table's block has no "</tblPr>", so it and
// everything after it stay as they are.
TEST(TablesTest, PropertyBlockWithoutEndTagLeavesTheRestAsItIs) {
    ConversionContext tables =
        loadedContext(R"(<tbl><tblPr><jc val="left"/></tblPr></tbl><tbl><tblPr><jc val="right"/><tr></tr></tbl>)");
    TablePropertiesPass(tables);
    EXPECT_EQ(tables.workText, R"(<table align=left></tbl><tbl><tblPr><jc val="right"/><tr></tr></tbl>)");

    // The second cell's block has no "</tcPr>", so from there on nothing changes, not even the
    // empty block in the third cell. The first cell keeps the name tc and only gains a style.
    ConversionContext cells = loadedContext(R"(<tc><tcPr><tcW w="150"/></tcPr><p>a</p></tc>)"
                                            R"(<tc><tcPr><tcW w="300"/><p>b</p></tc><tc><tcPr></tcPr></tc>)");
    CellPropertiesPass(cells);
    EXPECT_EQ(cells.workText,
              R"(<tc style="width:10px;"><p>a</p></tc><tc><tcPr><tcW w="300"/><p>b</p></tc><tc><tcPr></tcPr></tc>)");
}

// Property blocks that follow no table or cell start tag are removed, and the paragraphs around
// them stay.
TEST(TablesTest, PropertyBlocksWithoutAnOwnerAreDropped) {
    ConversionContext ctx =
        loadedContext(R"(<p>a</p><tblPr><jc val="left"/></tblPr><p>b</p><tcPr><tcW w="15"/></tcPr><p>c</p>)");
    TablePropertiesPass(ctx);
    CellPropertiesPass(ctx);
    EXPECT_EQ(ctx.workText, "<p>a</p><p>b</p><p>c</p>");
}

// MergedCellsPass alone adds colspan to the start tc and a "<rowspan=2>" marker after it, leaving
// tcPr for the cell step. The continuation cell is removed whole, and its row stays empty.
TEST(TablesTest, MergedCellsPassMarksStartsAndSpansForTheCellStep) {
    ConversionContext ctx = loadedContext(
        "<tbl>" +
        rows({{(std::string("A|") + kSpan2 + kRestart).c_str()}, {(std::string("B|") + kSpan2 + kBare).c_str()}}) +
        "</tbl>");
    MergedCellsPass(ctx);
    EXPECT_EQ(ctx.workText, std::string("<tbl><tr><tc colspan=2><rowspan=2><tcPr>") + kSpan2 + kRestart +
                                "</tcPr><p>A</p></tc></tr><tr></tr></tbl>");
}

// A gridSpan that is not a number in a merged row fails the whole conversion. So does a percentage
// with a blank before its sign.
TEST(TablesTest, NonNumericSpanInAMergedRowFailsTheDocument) {
    const std::string start = std::string("A|") + R"(<gridSpan val="two"/>)" + kRestart;
    EXPECT_THROW(tablePass("<tbl>" + rows({{start.c_str()}}) + "</tbl>"), EConvertError);
    EXPECT_THROW(tableStartTag(R"(<tblW w="100 %" type="pct"/>)"), EConvertError);
}

TEST(TablesTest, DocumentWithoutTablesIsUnchanged) {
    // Escaped text such as "&lt;tc&gt;" is not taken for a tag. Both this document and empty input
    // come back unchanged.
    const std::string xml = R"(<body><p><pPr><jc val="center"/></pPr><r>x &lt;tc&gt; y</r></p><sectPr/></body>)";
    EXPECT_EQ(tablePass(xml), xml);
    EXPECT_EQ(tablePass(""), "");
}

// Positions count from 1. The leading 1 is followed by start and end-after pairs for each match:
// "a" is at 1, the first gridCol spans 2–20 (end 21), and the second spans 22–38 (end 39). 2880 /
// 15 = 192, and 15 / 15 = 1.
TEST(TablesTest, ReplaceTwipsGroupRecordsSplicesAndAppliesThem) {
    ConversionContext ctx = loadedContext(R"(a<gridCol w="2880"/>b<gridCol w="15"/>c)");
    // The shared pattern must be set before ReplaceTwipsGroup, which reads group 1 of it as the
    // twips number.
    SharedRegex().SetPattern(R"re(<gridCol w="(\d+)"/>)re");
    ReplaceTwipsGroup(ctx, 1, "<col width=", ">");
    EXPECT_EQ(ctx.workText, "a<col width=192>b<col width=1>c");
    EXPECT_EQ(ctx.spliceSpans, (std::vector<Pos>{1, 2, 21, 22, 39}));
    EXPECT_EQ(ctx.spliceTexts, (StringList{"<col width=192>", "<col width=1>"}));

    // No match: the lists hold only the first entry and the text stays.
    ReplaceTwipsGroup(ctx, 1, "<col width=", ">");
    // The second call reuses the same pattern on text that no longer holds gridCol. It resets the
    // lists rather than keeping the earlier records.
    EXPECT_EQ(ctx.workText, "a<col width=192>b<col width=1>c");
    EXPECT_EQ(ctx.spliceSpans, (std::vector<Pos>{1}));
    EXPECT_TRUE(ctx.spliceTexts.empty());
}

// Pairs are start and end-after, counted from 1 after the leading 1. (1,3) replaces "01" with "<",
// (5,6) replaces "4" with "-", and (10,11) replaces "9" with ">". This gives "<23-5678>".
TEST(TablesTest, ApplySplicesReplacesEachRecordedStretch) {
    ConversionContext ctx = loadedContext("0123456789");
    ctx.spliceSpans = {1, 1, 3, 5, 6, 10, 11};
    ctx.spliceTexts = {"<", "-", ">"};
    ApplySplices(ctx);
    EXPECT_EQ(ctx.workText, "<23-5678>");
}

// The table pins the name for each shape of text. The results are empty for a start tag with no
// end tag, for "<vMerge/>" on its own and for empty text.
TEST(TablesTest, TagNameTable) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<tcW w="1" type="dxa"/>)", "tcW"},
        {"<vMerge/>", ""},
        {"<tcBorders>", ""},
        {R"(<tcBorders><top val="single"/></tcBorders>)", "tcBorders"},
        {R"(<tcMar><top w="1"/><left w="1"/></tcMar>)", "tcMar"},
        {R"(<cnfStyle/><x a="1"/>)", "cnfStyle"},
        {R"(<jc val="center"/>)", "jc"},
        {"", ""},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(TagName(text), name) << text;
}

// The walk starts at position 1 and passes over loose text. An element with attributes and no
// self-closing end is passed over with its content; here that is d with "skipped", and f with "no
// end". Nested elements such as c stay inside b.
TEST(TablesTest, NextElementWalksWholeElements) {
    const std::string text = R"(text<a x="1"/> <b><c y="2"/></b><d e="3">skipped</d><f g="4">no end<h/>)";
    Pos pos = 1;
    std::vector<std::string> found;
    for (std::string el = NextElement(text, pos); !el.empty(); el = NextElement(text, pos))
        found.push_back(el);
    EXPECT_EQ(found, (std::vector<std::string>{R"(<a x="1"/>)", R"(<b><c y="2"/></b>)", "<h/>"}));
    // After the last element the position rests at the text's size.
    EXPECT_EQ(pos, static_cast<Pos>(text.size()));
}

// All four sides give the shorthand top, right, bottom, left: 15 → 1, 45 → 3, 60 → 4, 30 → 2.
// Partial sides come in a fixed order, not the element order. A "start" side is not read.
TEST(TablesTest, CellMarginsCssTable) {
    const ConversionContext ctx = loadedContext("");
    EXPECT_EQ(CellMarginsCss(ctx, R"(<tcMar><top w="15"/><left w="30"/><right w="45"/><bottom w="60"/></tcMar>)"),
              "padding:1px 3px 4px 2px;");
    EXPECT_EQ(CellMarginsCss(ctx, R"(<tcMar><bottom w="60"/><left w="30"/></tcMar>)"),
              "padding-left:2px;padding-bottom:4px;");
    EXPECT_EQ(CellMarginsCss(ctx, R"(<tcMar><start w="60"/></tcMar>)"), "");
}

} // namespace
} // namespace quillet
