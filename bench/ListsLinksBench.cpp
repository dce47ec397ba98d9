// Cost of the list, link, picture, drop-cap and field passes over documents with many of each, at
// three sizes: the time per element must stay flat as the count grows (complexity O(N)).

#include "engine/Passes.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace quillet;

// Numbered paragraphs at levels 0, 1, 2 in runs of twenty, each run ended by a plain paragraph,
// with one numbering instance per run.
std::string listDocument(std::int64_t items) {
    std::string text;
    // About 160 bytes are reserved per item, so the text is rarely reallocated while it grows.
    text.reserve(static_cast<std::size_t>(items) * 160);
    for (std::int64_t i = 0; i < items; ++i) {
        // Levels cycle through 0, 1 and 2, and numId changes every 20 items. For example, item 25
        // is level 1 of list 2.
        text += "<p><pPr><numPr><ilvl val=\"" + std::to_string(i % 3) + "\"/><numId val=\"" +
                std::to_string(i / 20 + 1) + "\"/></numPr></pPr><r>Item " + std::to_string(i) + "</r></p>\r\n";
        // After items 19, 39 and so on, a plain paragraph ends each run.
        if (i % 20 == 19)
            text += "<p><r>Between the lists</r></p>\r\n";
    }
    return text;
}

std::string numberingFor(std::int64_t items) {
    // One abstract definition with a decimal level 0 is shared by every numbering instance.
    std::string text = R"(<abstractNum abstractNumId="0"><lvl ilvl="0"><numFmt val="decimal"/></lvl></abstractNum>)";
    // Ids run from 1 to items/20+1. For 12500 items that is 1 to 626, while the document uses only
    // ids up to 625.
    for (std::int64_t id = 1; id <= items / 20 + 1; ++id)
        text += "<num numId=\"" + std::to_string(id) + "\"><abstractNumId val=\"0\"/></num>";
    return text;
}

// One relationship per link or picture, identifiers rId1, rId2, ...
std::string relationshipsFor(std::int64_t count, const std::string& target) {
    std::string rels = "<Relationships>";
    for (std::int64_t i = 1; i <= count; ++i)
        rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"t\" Target=\"" + target + std::to_string(i) +
                "\"/>";
    return rels + "</Relationships>";
}

std::string linkDocument(std::int64_t links) {
    std::string text;
    for (std::int64_t i = 1; i <= links; ++i) {
        const std::string n = std::to_string(i);
        // Each paragraph holds a bookmark, an external link through rId n, and an internal link to
        // that same bookmark, so both kinds of link are exercised.
        text += "<p><bookmarkStart id=\"" + n + "\" name=\"mark-" + n + "\"/><hyperlink r:id=\"rId" + n +
                "\"><span>link " + n + "</span></hyperlink><hyperlink anchor=\"mark-" + n + "\"/><bookmarkEnd id=\"" +
                n + "\"/></p>\r\n";
    }
    return text;
}

std::string pictureDocument(std::int64_t pictures) {
    std::string text;
    for (std::int64_t i = 1; i <= pictures; ++i)
        text += "<p><drawing><wp:inline><wp:extent cx=\"5486400\" cy=\"3200400\"/><a:graphic><a:blip r:embed=\"rId" +
                std::to_string(i) + "\"/></a:graphic></wp:inline></drawing></p>\r\n";
    return text;
}

std::string dropCapDocument(std::int64_t paragraphs) {
    std::string text;
    for (std::int64_t i = 0; i < paragraphs; ++i)
        text += "<p><pPr><framePr dropCap=\"drop\" lines=\"3\"/></pPr><r>T</r></p><p><r>he rest</r></p>\r\n";
    return text;
}

// A table of contents: one outer field around entries that each hold a page-reference field.
std::string fieldDocument(std::int64_t entries) {
    std::string text =
        R"(<p><fldChar fldCharType="begin"/><instrText> TOC </instrText><fldChar fldCharType="separate"/>)";
    for (std::int64_t i = 0; i < entries; ++i)
        text += R"(<p>Entry <b class=tab></b><fldChar fldCharType="begin"/><instrText> PAGEREF _Toc )" +
                std::to_string(i) +
                R"( \h </instrText><fldChar fldCharType="separate"/>7<fldChar fldCharType="end"/></p>)";
    return text + R"(<fldChar fldCharType="end"/></p>)";
}

template <typename Make, typename Run>
void runPass(benchmark::State& state, Make make, Run run) {
    const std::int64_t n = state.range(0);
    const std::string text = make(n);
    for (auto _ : state) {
        // The context is rebuilt outside the timed region, because a pass rewrites workText in
        // place. Numbering and relationships are sized to n, so only the pass itself is measured.
        state.PauseTiming();
        ConversionContext ctx;
        ctx.workText = text;
        ctx.numberingText = numberingFor(n);
        ctx.relsText = relationshipsFor(n, "media/image");
        ctx.outputBaseName = "bench";
        state.ResumeTiming();
        run(ctx);
        benchmark::DoNotOptimize(ctx.workText.data());
    }
    // n is what the O(N) fit requested by Complexity(oN) is computed against.
    state.SetComplexityN(n);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ListPasses(benchmark::State& state) {
    runPass(state, listDocument, [](ConversionContext& ctx) {
        // The item pass runs before the build pass, on the same context.
        ListItemPass(ctx);
        ListBuildPass(ctx);
    });
}
void BM_LinkPass(benchmark::State& state) {
    runPass(state, linkDocument, LinkPass);
}
void BM_ImagePass(benchmark::State& state) {
    // "media" is passed as the pass's second argument, matching the media/image targets of the
    // relationships.
    runPass(state, pictureDocument, [](ConversionContext& ctx) { ImagePass(ctx, "media"); });
}
void BM_DropCapPass(benchmark::State& state) {
    runPass(state, dropCapDocument, DropCapPass);
}
void BM_FieldPass(benchmark::State& state) {
    runPass(state, fieldDocument, FieldPass);
}

// Each benchmark runs at 12500, 25000 and 50000 elements, each size double the last. A flat time
// per element then shows as a linear fit.
#define QUILLET_THREE_SIZES(bm)                                                                                        \
    BENCHMARK(bm)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)

QUILLET_THREE_SIZES(BM_ListPasses);
QUILLET_THREE_SIZES(BM_LinkPass);
QUILLET_THREE_SIZES(BM_ImagePass);
QUILLET_THREE_SIZES(BM_DropCapPass);
QUILLET_THREE_SIZES(BM_FieldPass);

} // namespace
