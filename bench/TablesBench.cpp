// Cost of the table pass over many small tables and over one long table with merged cells. The
// time per byte must stay flat as the documents grow: every step is one sweep over the text.

#include "engine/Passes.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace quillet;

constexpr const char* kStyles =
    R"(<style type="table" styleId="TableGrid"><tblPr><tblBorders><top val="single" sz="4" space="0" color="auto"/>)"
    R"(<left val="single" sz="4" space="0" color="auto"/><bottom val="single" sz="4" space="0" color="auto"/>)"
    R"(<right val="single" sz="4" space="0" color="auto"/><insideH val="single" sz="4" space="0" color="auto"/>)"
    R"(</tblBorders></tblPr></style>)";

constexpr const char* kCellProps = R"(<tcW w="2880" type="dxa"/><tcBorders><top val="single" sz="4" color="000000"/>)"
                                   R"(<bottom val="nil"/></tcBorders><shd val="clear" color="auto" fill="D9D9D9"/>)"
                                   R"(<vAlign val="center"/>)";

std::string cell(const std::string& extraProps, const std::string& text) {
    return "<tc><tcPr>" + std::string(kCellProps) + extraProps + "</tcPr><p><r>" + text + "</r></p></tc>";
}

// Tables of three rows and three cells with styles, widths, borders and a row height, between
// paragraphs, as the pre-clean pass leaves them.
std::string manyTables(std::size_t tables) {
    std::string doc = "<body>";
    for (std::size_t t = 0; t < tables; ++t) {
        doc += R"(<p><r>Table )" + std::to_string(t) + "</r></p>";
        doc += R"(<tbl><tblPr><tblStyle val="TableGrid"/><tblW w="5000" type="pct"/><jc val="center"/>)"
               R"(<tblCellSpacing w="15" type="dxa"/><tblLook val="04A0"/></tblPr><tblGrid><gridCol w="2880"/>)"
               R"(<gridCol w="2880"/><gridCol w="2880"/></tblGrid>)";
        for (int r = 0; r < 3; ++r) {
            doc += R"(<tr><trPr><trHeight val="567"/></trPr>)";
            for (int c = 0; c < 3; ++c)
                doc += cell("", "cell");
            doc += "</tr>";
        }
        doc += "</tbl>";
    }
    return doc + "</body>";
}

// One table whose first column merges over ten rows at a time, with a spanning cell in every row
// and a row height on every other row.
std::string longMergedTable(std::size_t rows) {
    std::string doc = R"(<body><tbl><tblPr><tblW w="0" type="auto"/></tblPr><tblGrid><gridCol w="1440"/>)"
                      R"(<gridCol w="1440"/><gridCol w="1440"/><gridCol w="1440"/></tblGrid>)";
    for (std::size_t r = 0; r < rows; ++r) {
        doc += r % 2 == 0 ? R"(<tr><trPr><trHeight val="300"/></trPr>)" : "<tr>";
        doc += cell(r % 10 == 0 ? R"(<vMerge val="restart"/>)" : "<vMerge/>", r % 10 == 0 ? "merged" : "");
        doc += cell(R"(<gridSpan val="2"/>)", "spanning");
        doc += cell("", std::to_string(r));
        doc += "</tr>";
    }
    return doc + "</tbl></body>";
}

void runTablePass(benchmark::State& state, const std::string& doc) {
    for (auto _ : state) {
        ConversionContext ctx;
        SetDocumentDefaults(ctx);
        ctx.stylesText = kStyles;
        ctx.workText = doc;
        TablePass(ctx);
        benchmark::DoNotOptimize(ctx.workText.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
    state.counters["doc_MB"] = static_cast<double>(doc.size()) / 1e6;
}

void BM_TablePassManyTables(benchmark::State& state) {
    runTablePass(state, manyTables(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_TablePassManyTables)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TablePassLongMergedTable(benchmark::State& state) {
    runTablePass(state, longMergedTable(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_TablePassLongMergedTable)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
