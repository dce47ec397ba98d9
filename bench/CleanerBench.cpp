// Cost of the HTML cleaner over assembled pages with many style attributes. Time per attribute must
// stay flat from the smallest to the largest size.

#include "engine/Passes.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace quillet;

// An assembled page whose body has the given number of paragraphs, each with a styled paragraph
// and a styled span. distinct: every paragraph has its own style; otherwise ten styles repeat.
std::string makePage(std::size_t paragraphs, bool distinct) {
    ConversionContext ctx;
    ctx.outputBaseName = "bench";
    ctx.docEncoding = "UTF-8";
    ctx.pageWidthPx = "816";
    ctx.pageHeightPx = "1056";
    ctx.marginTopPx = ctx.marginRightPx = ctx.marginBottomPx = ctx.marginLeftPx = "96";
    std::string& body = ctx.workText;
    body.reserve(paragraphs * 200);
    body += "<body>";
    for (std::size_t i = 0; i < paragraphs; ++i) {
        const std::string key = std::to_string(distinct ? i : i % 10);
        body += R"(<p style="margin-left:)" + key + R"(px;text-align:center;">Paragraph  )";
        body += std::to_string(i);
        body += R"(: as  follows <span style="font-size:)" + key + R"(px;font-weight:bold;">text</span></p>)";
        if (i % 50 == 49)
            body += "<table width=100%  border=1><tr><td style=\"border:1px solid auto;\">cell</td></tr></table>";
    }
    body += "<sectPr></sectPr></body>";
    AssemblePage(ctx);
    return std::move(ctx.workText);
}

void cleanPages(benchmark::State& state, bool distinct) {
    const std::size_t paragraphs = static_cast<std::size_t>(state.range(0));
    const std::string page = makePage(paragraphs, distinct);
    for (auto _ : state) {
        ConversionContext ctx;
        ctx.workText = page;
        HtmlCleanerStep(ctx);
        benchmark::DoNotOptimize(ctx.workText.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    // Two style attributes per paragraph.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paragraphs * 2));
    state.counters["page_MB"] = static_cast<double>(page.size()) / 1e6;
}

// Many attributes sharing ten styles: the catalog stays small, look-ups dominate.
void BM_CleanerRepeatedStyles(benchmark::State& state) {
    cleanPages(state, false);
}
BENCHMARK(BM_CleanerRepeatedStyles)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Every paragraph with its own styles: the catalog grows to 100,000 entries at the largest size.
void BM_CleanerDistinctStyles(benchmark::State& state) {
    cleanPages(state, true);
}
BENCHMARK(BM_CleanerDistinctStyles)->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The fixed cost of one page: a cleaner is made per page.
void BM_CleanerSmallPage(benchmark::State& state) {
    const std::string page = makePage(3, false);
    for (auto _ : state) {
        ConversionContext ctx;
        ctx.workText = page;
        HtmlCleanerStep(ctx);
        benchmark::DoNotOptimize(ctx.workText.data());
    }
}
BENCHMARK(BM_CleanerSmallPage)->Unit(benchmark::kMicrosecond);

} // namespace
