// Cost of the pass sequence over a generated WordprocessingML document of a few megabytes.

#include "engine/Passes.h"
#include "engine/Pipeline.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace quillet;

// A body of paragraphs with attributes, runs, proofing marks and small tables, as word processors write them.
std::string makeDocument(std::size_t paragraphs) {
    std::string body;
    body.reserve(paragraphs * 400);
    for (std::size_t i = 0; i < paragraphs; ++i) {
        body +=
            R"(<w:p w:rsidR="00A1B2C3" w:rsidRDefault="00A1B2C3" w14:paraId="1A2B3C4D"><w:pPr><w:pStyle w:val="Normal"/>)"
            R"(<w:spacing w:after="120" /></w:pPr><w:r><w:rPr><w:b/><w:sz w:val="24"/></w:rPr>)"
            R"(<w:t xml:space="preserve">Paragraph )";
        body += std::to_string(i);
        body += R"(: as follows below </w:t></w:r><w:proofErr w:type="spellStart"/><w:r><w:t>text</w:t></w:r>)"
                "</w:p>\r\n";
        if (i % 50 == 49)
            body += R"(<w:tbl><w:tr w:rsidR="1"><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
    }
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\r\n"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
           body +
           R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
           R"(w:left="1440"/></w:sectPr></w:body></w:document>)";
}

const std::string& document(std::size_t paragraphs) {
    static std::string doc;
    static std::size_t made = 0;
    if (made != paragraphs) {
        doc = makeDocument(paragraphs);
        made = paragraphs;
    }
    return doc;
}

void BM_RunPasses(benchmark::State& state) {
    const std::string& doc = document(static_cast<std::size_t>(state.range(0)));
    NullStatusSink sink;
    for (auto _ : state) {
        ConversionContext ctx;
        SetDocumentDefaults(ctx);
        ctx.outputBaseName = "bench";
        ctx.workText = doc;
        RunPasses(ctx, sink);
        benchmark::DoNotOptimize(ctx.workText.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
    state.counters["doc_MB"] = static_cast<double>(doc.size()) / 1e6;
}
BENCHMARK(BM_RunPasses)->Arg(2000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_PreCleanPass(benchmark::State& state) {
    const std::string& doc = document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ConversionContext ctx;
        ctx.workText = doc;
        PreCleanPass(ctx);
        benchmark::DoNotOptimize(ctx.workText.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_PreCleanPass)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

// Markup that never closes its paragraph tags: each attempt must stop at the next "<".
void BM_PreCleanPassHostile(benchmark::State& state) {
    std::string text;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        text += "<p <p a=\"/\" ";
    for (auto _ : state) {
        ConversionContext ctx;
        ctx.workText = text;
        PreCleanPass(ctx);
        benchmark::DoNotOptimize(ctx.workText.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PreCleanPassHostile)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
