// Cost of the literal text operations over WordprocessingML-like texts of growing size; the time
// per byte must stay flat as the text grows.

#include "text/StrUtils.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace quillet;

std::string paragraphs(std::int64_t count) {
    std::string text;
    for (std::int64_t i = 0; i < count; ++i)
        text += "<w:p><w:r><w:t xml:space=\"preserve\">Word " + std::to_string(i) + "</w:t></w:r></w:p>";
    return text;
}

void BM_ReplaceAll(benchmark::State& state) {
    const std::string text = paragraphs(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceAll(text, "w:", ""));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReplaceAll)->Arg(10000)->Arg(100000)->Arg(400000);

void BM_SplitString(benchmark::State& state) {
    const std::string text = paragraphs(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SplitString(text, "</w:p>"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SplitString)->Arg(10000)->Arg(100000)->Arg(400000);

// A pass-style walk: one search per element, each starting after the previous hit.
void BM_PosFirstOfWalk(benchmark::State& state) {
    const std::string text = paragraphs(state.range(0));
    for (auto _ : state) {
        int found = 0;
        for (Pos p = PosFirstOf(text, "<w:p>", "<w:tbl>", "<w:sectPr", 1); p != 0;
             p = PosFirstOf(text, "<w:p>", "<w:tbl>", "<w:sectPr", p + 1))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PosFirstOfWalk)->Arg(10000)->Arg(100000)->Arg(400000);

// A sweep that rebuilds the text with one AppendRange per element.
void BM_AppendRangeSweep(benchmark::State& state) {
    const std::string text = paragraphs(state.range(0));
    for (auto _ : state) {
        std::string out(1, '\0');
        Pos writePos = 1;
        Pos from = 1;
        for (Pos p = PosFrom(text, "<w:p>", 1); p != 0; p = PosFrom(text, "<w:p>", p + 1)) {
            AppendRange(out, writePos, text, from, p - 1);
            from = p;
        }
        AppendRange(out, writePos, text, from, static_cast<Pos>(text.size()));
        out.resize(static_cast<std::size_t>(writePos - 1));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AppendRangeSweep)->Arg(10000)->Arg(100000)->Arg(400000);

} // namespace
