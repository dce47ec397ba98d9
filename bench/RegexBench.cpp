// Throughput of the regular-expression component on WordprocessingML-like text.

#include "text/TQvRegEx.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace quillet;

namespace {

// Paragraphs and runs in the shape of a word/document.xml body: attributes on every paragraph and
// text element, UTF-8 text, line breaks between elements.
std::string makeDocument(std::size_t bytes) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<document><body>";
    for (int n = 0; out.size() < bytes; ++n) {
        out += "<p rsidR=\"00A1" + std::to_string(n % 9973) + "\" rsidRDefault=\"00B2\">";
        out += "<pPr><pStyle val=\"Heading" + std::to_string(n % 3 + 1) + "\"/><jc val=\"both\"/></pPr>\n\r";
        out += "<r><rPr><b/><sz val=\"24\"/></rPr><t xml:space=\"preserve\">Paragraph " + std::to_string(n) +
               " caf\xC3\xA9 na\xC3\xAFve </t></r>";
        out += "<r><t>plain run text with some words</t></r>";
        if (n % 7 == 0)
            out += "<p/>";
        out += "</p>\n\r";
    }
    out += "</body></document>";
    return out;
}

// About 6 MB.
const std::string& sampleDocument() {
    static const std::string text = makeDocument(6u * 1024 * 1024);
    return text;
}

void replaceAll(benchmark::State& state, const char* pattern, const char* replacement) {
    const std::string& document = sampleDocument();
    TQvRegEx re;
    re.SetOptions(preCaseLess | preSingleLine);
    re.SetPattern(pattern);
    std::size_t outputSize = 0;
    for (auto _ : state) {
        std::string result = re.ReplaceAllIn(document, replacement);
        outputSize = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(document.size()));
    state.counters["output_MB"] = static_cast<double>(outputSize) / (1024.0 * 1024.0);
}

void BM_ReplaceAllIn_TextStartTag(benchmark::State& state) {
    replaceAll(state, "<t [^>]+>", "<t>");
}
void BM_ReplaceAllIn_ParagraphStartTag(benchmark::State& state) {
    replaceAll(state, "<p [^>/]+>", "<p>");
}
void BM_ReplaceAllIn_LineBreaks(benchmark::State& state) {
    replaceAll(state, "\n\r", "");
}
void BM_ReplaceAllIn_ExpandedRuns(benchmark::State& state) {
    replaceAll(state, "<r><t>(.+?)</t></r>", "<span>$1</span>");
}

// The one shared instance switching between patterns, as the passes do for every document.
void BM_RegexReplaceAll_PatternSequence(benchmark::State& state) {
    const std::string& document = sampleDocument();
    for (auto _ : state) {
        std::string text = document;
        RegexReplaceAll(text, "<t [^>]+>", "<t>");
        RegexReplaceAll(text, "<p [^>/]+>", "<p>");
        RegexDeleteAll(text, "<pPr>.+?</pPr>");
        RegexDeleteAll(text, "\n\r");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(document.size()));
}

// A walk that replaces every match in place with a longer text. Each ReplaceMatch moves the rest
// of the subject, so a walk costs the subject's length per match: walks suit sparse matches, and
// the document here is smaller (about 1 MB, one match per paragraph).
void BM_WalkAndReplace(benchmark::State& state) {
    static const std::string document = makeDocument(1024 * 1024);
    TQvRegEx re;
    re.SetOptions(preCaseLess | preSingleLine);
    re.SetPattern("<jc val=\"(\\w+)\"/>");
    for (auto _ : state) {
        re.SetSubject(document);
        while (re.MatchNext())
            re.ReplaceMatch("<jc align=\"$1\"/>");
        benchmark::DoNotOptimize(re.Subject().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(document.size()));
}

} // namespace

BENCHMARK(BM_ReplaceAllIn_TextStartTag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAllIn_ParagraphStartTag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAllIn_LineBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAllIn_ExpandedRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexReplaceAll_PatternSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAndReplace)->Unit(benchmark::kMillisecond);
