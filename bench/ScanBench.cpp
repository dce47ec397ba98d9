// The scanning kit (src/text/Scan.h) on real document text: the text the table pass receives
// (word/document.xml after the pre-clean pass) of every document of ../shared/corpus, or of the
// bundled samples/ when the corpus is absent. Each literal search the passes make is run through
// the kit and through the forms it was chosen over, so that the kit's form stays the one that
// measures fastest:
//   - Kit: FindLiteral / FindLiteralFolded as they are;
//   - Quad: sixteen (AVX2: thirty-two) starts at a time sifted by four of the literal's bytes, the
//     first two and the last two;
//   - StdFind: std::string_view::find; Memmem: memmem.
// The same for the regular-expression component: PCRE2's JIT searching on its own against the
// search that jumps from one place of the pattern's literal prefix to the next and runs the JIT
// anchored there.

#include "engine/Pipeline.h"
#include "package/PackageExtract.h"
#include "package/ZipReader.h"
#include "text/Scan.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUILLET_BENCH_X86 1
#endif

namespace {

using namespace quillet;
namespace fs = std::filesystem;

// The text every document of the folder leaves for the table pass, one after the other.
std::string textOfDocuments(const fs::path& folder) {
    std::vector<fs::path> documents;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".docx")
            documents.push_back(entry.path());
    std::sort(documents.begin(), documents.end());
    const fs::path work = fs::temp_directory_path() / ("quillet-scan-bench-" + std::to_string(::getpid()));
    TZipReader reader;
    PrepareZipReader(reader);
    std::string all;
    for (const fs::path& document : documents) {
        fs::remove_all(work);
        fs::create_directories(work);
        try {
            ExtractPackage(reader, document.string(), work.string() + "/");
            ConversionContext ctx;
            ctx.packageDir = work.string() + "/";
            LoadPackageTexts(ctx);
            RunPassesThrough(ctx, "ReadPageSetup");
            all += ctx.workText;
        } catch (const std::exception&) {
            // A damaged document of the corpus adds nothing.
        }
    }
    fs::remove_all(work);
    return all;
}

const std::string& corpusText() {
    static const std::string text = [] {
        const fs::path source = QUILLET_SOURCE_DIR;
        const fs::path corpus = source / ".." / "shared" / "corpus";
        std::string all = fs::is_directory(corpus) ? textOfDocuments(corpus) : std::string();
        return all.empty() ? textOfDocuments(source / "samples") : all;
    }();
    return text;
}

// ---------------------------------------------------------------------------------------------
// The forms compared with the kit's

using Search = std::size_t (*)(std::string_view text, std::string_view literal, std::size_t from);

std::size_t stdFind(std::string_view text, std::string_view literal, std::size_t from) {
    return text.find(literal, from);
}

std::size_t memmemFind(std::string_view text, std::string_view literal, std::size_t from) {
    if (from > text.size())
        return kNone;
    const void* hit = ::memmem(text.data() + from, text.size() - from, literal.data(), literal.size());
    return hit == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

constexpr unsigned char lowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool equalAt(const char* at, std::string_view literal, bool fold) {
    if (!fold)
        return std::memcmp(at, literal.data(), literal.size()) == 0;
    for (std::size_t k = 0; k < literal.size(); ++k)
        if (lowerAscii(static_cast<unsigned char>(at[k])) != lowerAscii(static_cast<unsigned char>(literal[k])))
            return false;
    return true;
}

// A folded search byte by byte: what the kit's folded search is measured against.
std::size_t naiveFolded(std::string_view text, std::string_view literal, std::size_t from) {
    if (literal.size() > text.size())
        return kNone;
    for (std::size_t i = from; i + literal.size() <= text.size(); ++i)
        if (equalAt(text.data() + i, literal, true))
            return i;
    return kNone;
}

#if defined(QUILLET_BENCH_X86)
// The four-byte sift: a place i whose bytes at i, i + 1, i + m - 2 and i + m - 1 all fit (A-Z folded
// onto a-z when fold is set) is compared in full. Offsets, bytes wanted and folds of the four.
struct Quad {
    std::size_t offsets[4];
    char want[4];
    char fold[4];

    Quad(std::string_view literal, bool folded) {
        const std::size_t m = literal.size();
        const std::size_t at[4] = {0, m - 1, m > 2 ? std::size_t{1} : 0, m > 2 ? m - 2 : 0};
        for (int k = 0; k < 4; ++k) {
            offsets[k] = at[k];
            const auto lower = lowerAscii(static_cast<unsigned char>(literal[at[k]]));
            const bool letter = folded && lower >= 'a' && lower <= 'z';
            want[k] = static_cast<char>(letter ? lower : static_cast<unsigned char>(literal[at[k]]));
            fold[k] = static_cast<char>(letter ? 0x20 : 0);
        }
    }
};

// Blocks of thirty-two places up to the last whole block; from is left at the first place not
// tested.
__attribute__((target("avx2"))) std::size_t quadBlocksAvx2(std::string_view text, std::string_view literal,
                                                           std::size_t& from, bool folded) {
    const Quad q(literal, folded);
    const std::size_t m = literal.size();
    const std::size_t lastStart = text.size() - m;
    __m256i want[4];
    __m256i fold[4];
    for (int k = 0; k < 4; ++k) {
        want[k] = _mm256_set1_epi8(q.want[k]);
        fold[k] = _mm256_set1_epi8(q.fold[k]);
    }
    std::size_t i = from;
    for (; i + 32 <= lastStart + 1; i += 32) {
        const char* block = text.data() + i;
        __m256i hits = _mm256_set1_epi8(static_cast<char>(0xff));
        for (int k = 0; k < 4; ++k) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + q.offsets[k]));
            hits = _mm256_and_si256(hits, _mm256_cmpeq_epi8(_mm256_or_si256(bytes, fold[k]), want[k]));
        }
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
        while (mask != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
            if (m <= 4 || equalAt(block + k, literal, folded)) {
                from = i;
                return i + k;
            }
            mask &= mask - 1;
        }
    }
    from = i;
    return kNone;
}

// AVX2 blocks (when useAvx2 and the processor has it), then SSE2 blocks, then place by place.
std::size_t quadSift(std::string_view text, std::string_view literal, std::size_t from, bool folded, bool useAvx2) {
    const std::size_t m = literal.size();
    if (m < 2 || m > text.size() || from > text.size() - m)
        return folded ? naiveFolded(text, literal, from) : stdFind(text, literal, from);
    const std::size_t lastStart = text.size() - m;
    std::size_t i = from;
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (useAvx2 && hasAvx2 && i + 32 <= lastStart + 1) {
        if (const std::size_t hit = quadBlocksAvx2(text, literal, i, folded); hit != kNone)
            return hit;
    }
    if (i + 16 <= lastStart + 1) {
        const Quad q(literal, folded);
        __m128i want[4];
        __m128i fold[4];
        for (int k = 0; k < 4; ++k) {
            want[k] = _mm_set1_epi8(q.want[k]);
            fold[k] = _mm_set1_epi8(q.fold[k]);
        }
        for (; i + 16 <= lastStart + 1; i += 16) {
            const char* block = text.data() + i;
            __m128i hits = _mm_set1_epi8(static_cast<char>(0xff));
            for (int k = 0; k < 4; ++k) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + q.offsets[k]));
                hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_or_si128(bytes, fold[k]), want[k]));
            }
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
            while (mask != 0) {
                const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
                if (m <= 4 || equalAt(block + k, literal, folded))
                    return i + k;
                mask &= mask - 1;
            }
        }
    }
    for (; i <= lastStart; ++i)
        if (equalAt(text.data() + i, literal, folded))
            return i;
    return kNone;
}

std::size_t quadAvx2(std::string_view text, std::string_view literal, std::size_t from) {
    return quadSift(text, literal, from, false, true);
}
std::size_t quadAvx2Folded(std::string_view text, std::string_view literal, std::size_t from) {
    return quadSift(text, literal, from, true, true);
}
std::size_t quadSse2(std::string_view text, std::string_view literal, std::size_t from) {
    return quadSift(text, literal, from, false, false);
}
#endif

// ---------------------------------------------------------------------------------------------
// Literal searches over the whole text: every occurrence, each search starting just past the last
// hit. Frequent literals make short searches, rare ones searches across megabytes.

const char* const kLiterals[] = {
    "<tc",        "</tc>",    "<tcPr",    "<tcPr>",         "<p>",           "</p>",      "<r>",
    "</r>",       "<t",       "<t>",      "</t>",           "<numPr>",       "</tbl>",    "<tbl",
    "styleId=\"", "<trPr",    "<tc ",     "><rowspan",      "<vMerge",       "<gridSpan", "<tblGrid>",
    "<hyperlink", "<drawing", "<fldChar", "</tblPrChange>", "<gridCol w=\"",
};

// Every occurrence of literals[range(0)] in the corpus text.
template <std::size_t N>
void findAll(benchmark::State& state, Search search, const char* const (&literals)[N]) {
    const std::string& text = corpusText();
    const std::string_view literal = literals[state.range(0)];
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (std::size_t at = search(text, literal, 0); at != kNone; at = search(text, literal, at + 1))
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(std::string(literal));
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// One run per entry of a table of cases.
template <typename Case, std::size_t N>
void argsFor(benchmark::internal::Benchmark* b, const Case (&)[N]) {
    for (std::size_t k = 0; k < N; ++k)
        b->Arg(static_cast<std::int64_t>(k));
    b->Unit(benchmark::kMicrosecond);
}

void literalArgs(benchmark::internal::Benchmark* b) {
    argsFor(b, kLiterals);
}

void BM_FindAll_Kit(benchmark::State& state) {
    findAll(
        state, [](std::string_view t, std::string_view l, std::size_t f) { return FindLiteral(t, l, f); }, kLiterals);
}
void BM_FindAll_StdFind(benchmark::State& state) {
    findAll(state, stdFind, kLiterals);
}
void BM_FindAll_Memmem(benchmark::State& state) {
    findAll(state, memmemFind, kLiterals);
}
BENCHMARK(BM_FindAll_Kit)->Apply(literalArgs);
BENCHMARK(BM_FindAll_StdFind)->Apply(literalArgs);
BENCHMARK(BM_FindAll_Memmem)->Apply(literalArgs);
#if defined(QUILLET_BENCH_X86)
void BM_FindAll_QuadAvx2(benchmark::State& state) {
    findAll(state, quadAvx2, kLiterals);
}
void BM_FindAll_QuadSse2(benchmark::State& state) {
    findAll(state, quadSse2, kLiterals);
}
BENCHMARK(BM_FindAll_QuadAvx2)->Apply(literalArgs);
BENCHMARK(BM_FindAll_QuadSse2)->Apply(literalArgs);
#endif

// Searches confined to one element at a time, as the table steps make them: in each cell
// property block and in each paragraph, a search that mostly finds nothing. These short searches
// weigh the set-up and the tail of a search more than its inner loop.
struct Spans {
    std::vector<std::string_view> cellProperties;
    std::vector<std::string_view> paragraphs;
};

std::vector<std::string_view> spansOf(std::string_view text, std::string_view open, std::string_view close) {
    std::vector<std::string_view> spans;
    for (std::size_t at = text.find(open); at != kNone; at = text.find(open, at + 1)) {
        const std::size_t end = text.find(close, at);
        if (end == kNone)
            break;
        spans.push_back(text.substr(at, end - at));
        at = end;
    }
    return spans;
}

const Spans& spans() {
    static const Spans made{spansOf(corpusText(), "<tcPr>", "</tcPr>"), spansOf(corpusText(), "<p>", "</p>")};
    return made;
}

const char* const kSpanLiterals[] = {"<gridSpan val=\"", "<vMerge", "<tcBorders>", "<numPr>", "<t>", "<drawing"};

void findInSpans(benchmark::State& state, Search search) {
    const std::string_view literal = kSpanLiterals[state.range(0)];
    const std::vector<std::string_view>& within = state.range(0) < 3 ? spans().cellProperties : spans().paragraphs;
    std::size_t hits = 0;
    std::size_t bytes = 0;
    for (const std::string_view span : within)
        bytes += span.size();
    for (auto _ : state) {
        hits = 0;
        for (const std::string_view span : within)
            hits += search(span, literal, 0) != kNone;
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel(std::string(literal) + (state.range(0) < 3 ? " in cell properties" : " in paragraphs"));
    state.counters["spans"] = static_cast<double>(within.size());
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void spanArgs(benchmark::internal::Benchmark* b) {
    argsFor(b, kSpanLiterals);
}

void BM_FindInSpans_Kit(benchmark::State& state) {
    findInSpans(state, [](std::string_view t, std::string_view l, std::size_t f) { return FindLiteral(t, l, f); });
}
void BM_FindInSpans_StdFind(benchmark::State& state) {
    findInSpans(state, stdFind);
}
void BM_FindInSpans_Memmem(benchmark::State& state) {
    findInSpans(state, memmemFind);
}
BENCHMARK(BM_FindInSpans_Kit)->Apply(spanArgs);
BENCHMARK(BM_FindInSpans_StdFind)->Apply(spanArgs);
BENCHMARK(BM_FindInSpans_Memmem)->Apply(spanArgs);
#if defined(QUILLET_BENCH_X86)
void BM_FindInSpans_QuadAvx2(benchmark::State& state) {
    findInSpans(state, quadAvx2);
}
void BM_FindInSpans_QuadSse2(benchmark::State& state) {
    findInSpans(state, quadSse2);
}
BENCHMARK(BM_FindInSpans_QuadAvx2)->Apply(spanArgs);
BENCHMARK(BM_FindInSpans_QuadSse2)->Apply(spanArgs);
#endif

// FindByte against memchr, for the bytes the passes step from one to the next: "<" and ">" every few
// dozen bytes, a quote less often, a line feed rarely.
const char kBytes[] = {'<', '>', '"', '\n'};

std::size_t memchrFind(std::string_view text, std::size_t from, char c) {
    if (from >= text.size())
        return kNone;
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? kNone : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

void findBytes(benchmark::State& state, std::size_t (*search)(std::string_view, std::size_t, char)) {
    const std::string& text = corpusText();
    const char c = kBytes[state.range(0)];
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (std::size_t at = search(text, 0, c); at != kNone; at = search(text, at + 1, c))
            ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_FindByteAll_Kit(benchmark::State& state) {
    findBytes(state, FindByte);
}
void BM_FindByteAll_Memchr(benchmark::State& state) {
    findBytes(state, memchrFind);
}
BENCHMARK(BM_FindByteAll_Kit)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindByteAll_Memchr)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The folded twin, with the literals written in another case than the text's.
const char* const kFoldedLiterals[] = {"<TC", "</P>", "<GRIDCOL W=\"", "STYLEID=\"", "<HYPERLINK", "<INSTRTEXT"};

void foldedArgs(benchmark::internal::Benchmark* b) {
    argsFor(b, kFoldedLiterals);
}

void BM_FindAllFolded_Kit(benchmark::State& state) {
    findAll(
        state, [](std::string_view t, std::string_view l, std::size_t f) { return FindLiteralFolded(t, l, f); },
        kFoldedLiterals);
}
void BM_FindAllFolded_Naive(benchmark::State& state) {
    findAll(state, naiveFolded, kFoldedLiterals);
}
BENCHMARK(BM_FindAllFolded_Kit)->Apply(foldedArgs);
BENCHMARK(BM_FindAllFolded_Naive)->Apply(foldedArgs);
#if defined(QUILLET_BENCH_X86)
void BM_FindAllFolded_QuadAvx2(benchmark::State& state) {
    findAll(state, quadAvx2Folded, kFoldedLiterals);
}
BENCHMARK(BM_FindAllFolded_QuadAvx2)->Apply(foldedArgs);
#endif

// ---------------------------------------------------------------------------------------------
// Regular expressions: PCRE2's JIT alone against the jump from one place of the literal prefix to
// the next, on the patterns the passes run (caseless, dot matching line ends, as the shared
// instance compiles them) and those of the regex bench.

struct PatternCase {
    const char* pattern;
    const char* prefix; // the literal every match begins with
};

const PatternCase kPatterns[] = {
    {R"(<p\s(?:[^<>"'/]|"[^<"]*"|'[^<']*')++>)", "<p"},
    {"<instrText(?:[^>]*/>|[^>]*>.*?</instrText>)", "<instrText"},
    {"<span[^>]+></span>", "<span"},
    {"<b [^>]+></b>", "<b "},
    {"<t [^>]+>", "<t "},
    {"<pPr>.+?</pPr>", "<pPr>"},
    {"<r><t>(.+?)</t></r>", "<r><t>"},
    {"<tblGrid>.*?</tblGrid>", "<tblGrid>"},
};

struct Compiled {
    pcre2_code* free = nullptr;
    pcre2_code* anchored = nullptr;
};

Compiled compile(const char* pattern) {
    constexpr std::uint32_t kOptions = PCRE2_CASELESS | PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    const auto* text = reinterpret_cast<PCRE2_SPTR>(pattern);
    Compiled c;
    c.free = pcre2_compile(text, PCRE2_ZERO_TERMINATED, kOptions, &error, &offset, nullptr);
    c.anchored = pcre2_compile(text, PCRE2_ZERO_TERMINATED, kOptions | PCRE2_ANCHORED, &error, &offset, nullptr);
    pcre2_jit_compile(c.free, PCRE2_JIT_COMPLETE);
    pcre2_jit_compile(c.anchored, PCRE2_JIT_COMPLETE);
    return c;
}

void matchAll(benchmark::State& state, bool prefixSkip) {
    const std::string& text = corpusText();
    const PatternCase& pc = kPatterns[state.range(0)];
    const Compiled c = compile(pc.pattern);
    pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        std::size_t from = 0;
        for (;;) {
            int rc = PCRE2_ERROR_NOMATCH;
            if (prefixSkip) {
                for (std::size_t at = FindLiteralFolded(text, pc.prefix, from); at != kNone;
                     at = FindLiteralFolded(text, pc.prefix, at + 1)) {
                    rc = pcre2_match(c.anchored, subject, text.size(), at, 0, data, nullptr);
                    if (rc != PCRE2_ERROR_NOMATCH)
                        break;
                }
            } else {
                rc = pcre2_match(c.free, subject, text.size(), from, 0, data, nullptr);
            }
            if (rc < 0)
                break;
            ++matches;
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
            from = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
        }
        benchmark::DoNotOptimize(matches);
    }
    pcre2_match_data_free(data);
    pcre2_code_free(c.free);
    pcre2_code_free(c.anchored);
    state.SetLabel(pc.pattern);
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void patternArgs(benchmark::internal::Benchmark* b) {
    argsFor(b, kPatterns);
}

void BM_Regex_JitAlone(benchmark::State& state) {
    matchAll(state, false);
}
void BM_Regex_PrefixSkip(benchmark::State& state) {
    matchAll(state, true);
}
BENCHMARK(BM_Regex_JitAlone)->Apply(patternArgs);
BENCHMARK(BM_Regex_PrefixSkip)->Apply(patternArgs);

} // namespace
