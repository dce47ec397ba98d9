// Growth of the whole conversion (loading the side parts, every pass, the cleaner) over hostile
// documents, each at three sizes four times apart, the largest at the size the robustness goals
// name (a million runs, a 100 MB main part) or beyond: the time per element (and the bytes per
// second) must stay flat as the size grows, and the fitted complexity be O(N). Expect the time per
// element to rise once, by up to twice, where the text outgrows the processor's last-level cache
// (tens of megabytes), and to stay flat beyond it. The documents are those the pathological tests
// convert (tests/common/PathologicalDocuments.h).

#include "common/PathologicalDocuments.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace quillet;
using test::PackageTexts;

// One document per generator and size, made once.
const PackageTexts& documentOf(const std::string& name, const std::function<PackageTexts(std::size_t)>& make,
                               std::size_t n) {
    static std::map<std::pair<std::string, std::size_t>, PackageTexts> made;
    auto it = made.find({name, n});
    if (it == made.end()) {
        // Only one document is kept: the largest ones take hundreds of megabytes.
        made.clear();
        it = made.emplace(std::make_pair(name, n), make(n)).first;
    }
    return it->second;
}

void convertEach(benchmark::State& state, const std::string& name,
                 const std::function<PackageTexts(std::size_t)>& make) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const PackageTexts& texts = documentOf(name, make, n);
    std::size_t pageBytes = 0;
    for (auto _ : state) {
        const std::string page = test::ConvertTexts(texts);
        pageBytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    const std::size_t bytes = texts.document.size() + texts.styles.size() + texts.footnotes.size();
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["doc_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["page_MB"] = static_cast<double>(pageBytes) / 1e6;
    state.counters["ns_per_element"] =
        benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void registerCase(const std::string& name, std::function<PackageTexts(std::size_t)> make,
                  std::initializer_list<std::int64_t> sizes) {
    auto* bm = benchmark::RegisterBenchmark(("BM_Pathological/" + name).c_str(),
                                            [name, make](benchmark::State& state) { convertEach(state, name, make); });
    for (const std::int64_t n : sizes)
        bm->Arg(n);
    bm->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// A benchmark label for a run of start tags: the last element's name, "_attrs" when its tag has
// attributes, and "_in_" + the first element's name when there are two: "<w:r><w:rPr>" gives
// "rPr_in_r".
std::string unclosedLabel(std::string_view tags) {
    std::vector<std::string> names;
    bool attributes = false;
    for (std::size_t lt = tags.find('<'); lt != std::string_view::npos; lt = tags.find('<', lt + 1)) {
        std::size_t from = tags.find(':', lt);
        const std::size_t end = tags.find_first_of(" >", lt);
        from = from < end ? from + 1 : lt + 1;
        names.emplace_back(tags.substr(from, end - from));
        attributes = tags[end] == ' ';
    }
    std::string label = "Unclosed_" + names.back();
    if (attributes)
        label += "_attrs";
    if (names.size() > 1)
        label += "_in_" + names.front();
    return label;
}

const bool kRegistered = [] {
    registerCase("ListItems", test::ManyListItems, {25000, 100000, 400000});
    registerCase("NestedTables", test::NestedTables, {200, 800, 3200});
    registerCase("RunsInOneParagraph", test::ManyRuns, {62500, 250000, 1000000});
    registerCase("LargeMainPart", test::LargeMainPart, {6250000, 25000000, 100000000});
    registerCase("UnclosedParagraphsThenOneEnd", test::UnclosedParagraphsThenOneEnd, {25000, 100000, 400000});
    for (const std::string_view tag : test::kUnclosedStartTags)
        registerCase(unclosedLabel(tag), [tag](std::size_t n) { return test::UnclosedElements(tag, n); },
                     {10000, 40000, 160000});
    registerCase("UnfinishedTags", test::UnfinishedTags, {25000, 100000, 400000});
    registerCase("FieldMarksWithoutCounterparts", test::FieldMarksWithoutMarkers, {25000, 100000, 400000});
    registerCase("ListMarkupInTheDocument", test::ListLikeText, {25000, 100000, 400000});
    registerCase("Bookmarks", test::ManyBookmarks, {25000, 100000, 400000});
    registerCase("ChainedStyles", test::ChainedStyles, {12500, 50000, 200000});
    registerCase("LoopedStyles", test::LoopedStyles, {12500, 50000, 200000});
    registerCase("UnclosedStyles", test::UnclosedStyles, {12500, 50000, 200000});
    registerCase("Footnotes", test::ManyFootnotes, {1000, 10000, 100000});
    registerCase("RunsInForeignMarkup", test::ManyForeignTags, {25000, 100000, 400000});
    registerCase("NestedFallbacks", test::NestedFallbacks, {25000, 100000, 400000});
    return true;
}();

} // namespace
