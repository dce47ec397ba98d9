// Cost of the text stage (ParagraphPass, RunMarkupCleanup, TabPass) on pre-cleaned text: many
// paragraphs, and one paragraph of many runs. Both must grow linearly with their size.

#include "engine/Passes.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace quillet;

// A few formatted runs: fonts, sizes, colours, bold and italic markers, underline, superscript,
// a tab, and runs whose spans are identical and merge.
void appendRuns(std::string& out, std::size_t runs) {
    for (std::size_t i = 0; i < runs; ++i) {
        switch (i % 4) {
        case 0:
            out += R"(<r><rPr><rFonts ascii="Arial" hAnsi="Arial"/><b/><sz val="24"/></rPr>Bold words in Arial </r>)";
            break;
        case 1:
            out += R"(<r><rPr><i/><u val="single"/><color val="FF0000"/></rPr>underlined<tab/>red </r>)";
            break;
        case 2:
            out += R"(<r rsidR="00A1"><rPr><vertAlign val="superscript"/></rPr>2</r><r>plain text </r>)";
            break;
        default:
            out += R"(<r><rPr><sz val="24"/></rPr>same size </r><r><rPr><sz val="24"/></rPr>merges </r>)";
        }
    }
}

std::string manyParagraphs(std::size_t paragraphs) {
    std::string text = "<document><body>";
    for (std::size_t i = 0; i < paragraphs; ++i) {
        text += R"(<p><pPr><pStyle val="Body"/><spacing after="120" line="240"/><jc val="both"/></pPr>)";
        appendRuns(text, 2 + i % 3);
        text += "</p>\r\n";
        if (i % 40 == 39)
            text += R"(<table><tr><td><p><pPr><pStyle val="Body"/></pPr><r>cell</r></p></td></tr></table>)";
    }
    return text + "</body></document>";
}

std::string oneParagraph(std::size_t runs) {
    std::string text = R"(<document><body><p><pPr><ind left="720"/></pPr>)";
    appendRuns(text, runs);
    return text + "</p></body></document>";
}

void runTextStage(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        ConversionContext ctx;
        ctx.twipsPerPixel = 15;
        ctx.autoShadeColor = "#eeeeee";
        ctx.stylesText = R"(<style type="paragraph" styleId="Body"><rPr><rFonts ascii="Georgia"/><sz val="22"/>)"
                         R"(</rPr></style>)";
        BuildStyleTable(ctx);
        ctx.workText = text;
        ParagraphPass(ctx);
        RunMarkupCleanup(ctx);
        TabPass(ctx);
        benchmark::DoNotOptimize(ctx.workText.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(static_cast<std::int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_TextStageManyParagraphs(benchmark::State& state) {
    runTextStage(state, manyParagraphs(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_TextStageManyParagraphs)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_TextStageOneParagraphManyRuns(benchmark::State& state) {
    runTextStage(state, oneParagraph(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_TextStageOneParagraphManyRuns)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
