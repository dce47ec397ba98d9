#include "text/TQvRegExImpl.h"

#include <ctype.h>
#include <locale.h>
#include <new>
#include <utility>

namespace quillet {

using namespace regex_detail;

namespace {

constexpr const char* kNoPatternMessage = "TQvRegEx.Compile() - Please specify a regular expression in RegEx first";

// Compiled patterns kept per instance; the cache is emptied when it would grow beyond this.
constexpr std::size_t kCacheLimit = 1024;

// The default JIT stack (32 KiB) is far too small for a repeated group such as
// "((<li>.+?</li>\s*)+)" running over a multi-megabyte document. The maximum is only reserved
// address space; pages are committed as the stack grows. A 20 MB list still fits.
constexpr PCRE2_SIZE kJitStackStart = 64 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 256 * 1024 * 1024;

// The engine's default match limit (10 million steps) stops a lazy ".+?" after about 10 MB of
// text, so a large document would silently lose matches. This limit lets such scans run over
// hundreds of megabytes while a pathological backtracking pattern still gives up after roughly a
// second with the JIT (the search then reports no match).
constexpr std::uint32_t kMatchLimit = TQvRegEx::kDefaultMatchLimit;

// The interpreter, used when even the JIT stack runs out, keeps its backtracking frames on the
// heap; this caps that memory (in KiB) so a hostile document fails the search, not the process.
constexpr std::uint32_t kInterpreterHeapLimitKiB = 1024 * 1024;

// Engine compile options for an option set. Escapes are read strictly by the engine; without
// preExtra an unknown letter escape such as "\y" is then taken as the letter itself, while a
// malformed escape ("\x{2z}", "\k", a trailing backslash) is still an error.
std::uint32_t compileOptionsFor(TQvRegExOptions options) {
    std::uint32_t word = 0;
    if (options & preCaseLess)
        word |= PCRE2_CASELESS;
    if (options & preMultiLine)
        word |= PCRE2_MULTILINE;
    if (options & preSingleLine)
        word |= PCRE2_DOTALL;
    if (options & preExtended)
        word |= PCRE2_EXTENDED;
    if (options & preAnchored)
        word |= PCRE2_ANCHORED;
    if (options & preDollarEndOnly)
        word |= PCRE2_DOLLAR_ENDONLY;
    if (options & preUnGreedy)
        word |= PCRE2_UNGREEDY;
    return word;
}

bool lettersEscapeLiterally(TQvRegExOptions options) {
    return (options & preExtra) == 0;
}

} // namespace

TQvRegEx::Impl::Impl() {
    // The character tables and case maps follow the user's default locale (LC_CTYPE from the
    // environment) without changing the locale of the process: a thread-local locale is
    // installed only while the tables are built.
    locale_t userLocale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (userLocale == static_cast<locale_t>(nullptr))
        userLocale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    if (userLocale != static_cast<locale_t>(nullptr)) {
        locale_t previous = uselocale(userLocale);
        charTables = pcre2_maketables(nullptr);
        uselocale(previous);
        for (int c = 0; c < 256; ++c) {
            upper[c] = static_cast<unsigned char>(toupper_l(c, userLocale));
            lower[c] = static_cast<unsigned char>(tolower_l(c, userLocale));
            alnum[c] = isalnum_l(c, userLocale) != 0;
        }
        freelocale(userLocale);
    } else {
        charTables = pcre2_maketables(nullptr);
        for (int c = 0; c < 256; ++c) {
            upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            lower[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            alnum[c] = isNameChar(static_cast<char>(c)) && c != '_';
        }
    }

    compileContext = pcre2_compile_context_create(nullptr);
    matchContext = pcre2_match_context_create(nullptr);
    jitStack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    matchData = pcre2_match_data_create(kOffsetPairs, nullptr);
    if (!charTables || !compileContext || !matchContext || !matchData) {
        releaseEngine();
        throw std::bad_alloc();
    }
    pcre2_set_character_tables(compileContext, charTables);
    pcre2_set_match_limit(matchContext, kMatchLimit);
    // Backtracking depth only matters to the interpreter; the heap limit is what bounds it.
    pcre2_set_depth_limit(matchContext, kMatchLimit);
    pcre2_set_heap_limit(matchContext, kInterpreterHeapLimitKiB);
    // Without a JIT stack the engine falls back to its small default one; searches still work.
    if (jitStack)
        pcre2_jit_stack_assign(matchContext, nullptr, jitStack);
}

TQvRegEx::Impl::~Impl() {
    // Compiled patterns refer to the character tables, so they go first.
    code = nullptr;
    compiled = nullptr;
    cache.clear();
    releaseEngine();
}

void TQvRegEx::Impl::releaseEngine() {
    pcre2_match_data_free(matchData);
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(matchContext);
    pcre2_compile_context_free(compileContext);
    if (charTables)
        pcre2_maketables_free(nullptr, charTables);
    matchData = nullptr;
    jitStack = nullptr;
    matchContext = nullptr;
    compileContext = nullptr;
    charTables = nullptr;
}

TQvRegEx::TQvRegEx() : m_impl(std::make_unique<Impl>()) {}

TQvRegEx::~TQvRegEx() = default;

TQvRegExOptions TQvRegEx::Options() const {
    return m_impl->options;
}

void TQvRegEx::SetOptions(TQvRegExOptions options) {
    if (options == m_impl->options)
        return;
    m_impl->options = options;
    m_impl->discardCompiled();
}

const std::string& TQvRegEx::Pattern() const {
    return m_impl->pattern;
}

void TQvRegEx::SetPattern(std::string_view pattern) {
    if (pattern == m_impl->pattern)
        return;
    m_impl->pattern = pattern;
    m_impl->discardCompiled();
}

const std::string& TQvRegEx::Replacement() const {
    return m_impl->replacement;
}

void TQvRegEx::SetReplacement(std::string_view replacement) {
    m_impl->replacement = replacement;
}

void TQvRegEx::Compile() {
    Impl& d = *m_impl;
    if (d.pattern.empty())
        throw EQvRegExError(kNoPatternMessage);
    d.discardCompiled();

    const std::uint32_t word = compileOptionsFor(d.options);
    const bool lenient = lettersEscapeLiterally(d.options);
    std::string key;
    key.reserve(8 + d.pattern.size());
    key.append(reinterpret_cast<const char*>(&word), sizeof word);
    key += lenient ? 'L' : 'S';
    key += d.pattern;
    if (auto found = d.cache.find(key); found != d.cache.end()) {
        d.compiled = &found->second;
        d.code = found->second.code.get();
        return;
    }

    ++d.compileCount;
    CodePtr compiled;
    std::string text = d.pattern;
    for (;;) {
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        compiled.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), word, &errorCode,
                                     &errorOffset, d.compileContext));
        if (compiled)
            break;
        // An unknown letter escape stands for the letter: drop its backslash and compile again.
        // The engine reports the offset of the letter.
        const bool letterEscape = lenient && errorCode == PCRE2_ERROR_UNKNOWN_ESCAPE && errorOffset >= 1 &&
                                  errorOffset < text.size() && text[errorOffset - 1] == '\\';
        if (!letterEscape)
            throw EQvRegExError(d.pattern);
        text.erase(errorOffset - 1, 1);
    }
    CompiledPattern entry;
    entry.code = std::move(compiled);
    if (d.cache.size() >= kCacheLimit)
        d.cache.clear();
    d.code = entry.code.get();
    d.compiled = &d.cache.emplace(std::move(key), std::move(entry)).first->second;
}

void TQvRegEx::SetMatchLimit(std::uint32_t steps) {
    pcre2_set_match_limit(m_impl->matchContext, steps);
}

std::size_t TQvRegEx::CompileCount() const {
    return m_impl->compileCount;
}

TQvRegEx& SharedRegex() {
    struct Shared {
        TQvRegEx regex;
        Shared() { regex.SetOptions(preCaseLess | preSingleLine); }
    };
    // One per thread: documents converted side by side each walk their own instance.
    static thread_local Shared shared;
    return shared.regex;
}

} // namespace quillet
