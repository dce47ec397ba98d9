// Cost of the text stage (ParagraphPass, RunMarkupCleanup, TabPass) on pre-cleaned text: many
// paragraphs, and one paragraph of many runs, both of which must grow linearly with their size;
// and on the real documents of the shared corpus, as the passes before it leave their text.

#include "common/Corpus.h"
#include "common/ScratchDir.h"
#include "engine/Passes.h"
#include "engine/Pipeline.h"
#include "package/PackageExtract.h"
#include "package/ZipReader.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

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
        SetDocumentDefaults(ctx);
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

// The corpus's documents, each loaded and run through the passes before the paragraph pass (the
// texts the paragraph pass is given) or through none (the whole sequence's input). Documents that
// fail to load or convert are left out. Made once; empty without the corpus.
struct CorpusDocuments {
    std::vector<ConversionContext> beforeParagraphs;
    std::vector<ConversionContext> loaded;
    std::size_t paragraphBytes = 0;
    std::size_t loadedBytes = 0;
};

const CorpusDocuments& corpus() {
    static const CorpusDocuments documents = [] {
        CorpusDocuments made;
        const test::ScratchDir scratch("quillet-paragraphs-bench");
        TZipReader zip;
        PrepareZipReader(zip);
        std::size_t n = 0;
        for (const auto& path : test::CorpusDocuments()) {
            const std::string dir = scratch.folder() + std::to_string(n++) + "/";
            try {
                ExtractPackage(zip, path.string(), dir);
                ConversionContext ctx;
                ctx.packageDir = dir;
                ctx.outputBaseName = "bench";
                LoadPackageTexts(ctx);
                ConversionContext before = ctx;
                RunPassesThrough(before, "DropCapPass");
                ConversionContext whole = ctx;
                NullStatusSink sink;
                RunPasses(whole, sink);
                made.paragraphBytes += before.workText.size();
                made.loadedBytes += ctx.workText.size();
                made.beforeParagraphs.push_back(std::move(before));
                made.loaded.push_back(std::move(ctx));
            } catch (const std::exception&) {
                // The corpus sweep test reports documents that fail.
            }
        }
        return made;
    }();
    return documents;
}

// The paragraph pass alone (with RunMarkupCleanup and TabPass when range(0) is 1) over every
// corpus document, from the text the passes before it leave.
//
// It measured the three-byte probe that once served the paragraph and run steps against FindLiteral
// (the sixteen-place sift by first and last byte) in those steps: the probe saved 6.5% of the
// instructions of the paragraph pass but at most 5% of processor time, and in some interleaved
// rounds cost more, so the steps use FindLiteral.
void BM_TextStageCorpus(benchmark::State& state) {
    const CorpusDocuments& documents = corpus();
    if (documents.beforeParagraphs.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    const bool wholeStage = state.range(0) == 1;
    std::vector<ConversionContext> work = documents.beforeParagraphs;
    for (auto _ : state) {
        for (std::size_t k = 0; k < work.size(); ++k) {
            ConversionContext& ctx = work[k];
            ctx.workText = documents.beforeParagraphs[k].workText;
            ParagraphPass(ctx);
            if (wholeStage) {
                RunMarkupCleanup(ctx);
                TabPass(ctx);
            }
            benchmark::DoNotOptimize(ctx.workText.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documents.paragraphBytes));
    state.counters["documents"] = static_cast<double>(work.size());
}
BENCHMARK(BM_TextStageCorpus)->ArgName("withCleanup")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole pass sequence over every corpus document, from its loaded texts.
void BM_RunPassesCorpus(benchmark::State& state) {
    const CorpusDocuments& documents = corpus();
    if (documents.loaded.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    NullStatusSink sink;
    for (auto _ : state) {
        for (const ConversionContext& loaded : documents.loaded) {
            ConversionContext ctx = loaded;
            RunPasses(ctx, sink);
            benchmark::DoNotOptimize(ctx.workText.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documents.loadedBytes));
}
BENCHMARK(BM_RunPassesCorpus)->Unit(benchmark::kMillisecond);

// The two sweeps that leave only HTML on the page, over every corpus document: ForeignContentPass
// on the text the passes before it leave, and ForeignMarkupPass on the assembled page. Against
// BM_RunPassesCorpus of the same run, this is their share of the whole sequence.
void BM_ForeignPassesCorpus(benchmark::State& state) {
    static const std::vector<std::pair<std::string, std::string>> texts = [] {
        std::vector<std::pair<std::string, std::string>> made;
        for (const ConversionContext& loaded : corpus().loaded) {
            ConversionContext before = loaded;
            RunPassesThrough(before, "NormalizeMarkupPass");
            ConversionContext page = loaded;
            RunPassesThrough(page, "AssemblePage");
            made.emplace_back(std::move(before.workText), std::move(page.workText));
        }
        return made;
    }();
    if (texts.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    std::size_t bytes = 0;
    for (const auto& [before, page] : texts)
        bytes += before.size() + page.size();
    ConversionContext ctx;
    for (auto _ : state) {
        for (const auto& [before, page] : texts) {
            ctx.workText = before;
            ForeignContentPass(ctx);
            benchmark::DoNotOptimize(ctx.workText.data());
            ctx.workText = page;
            ForeignMarkupPass(ctx);
            benchmark::DoNotOptimize(ctx.workText.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ForeignPassesCorpus)->Unit(benchmark::kMillisecond);

} // namespace
