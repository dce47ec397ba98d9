#include "text/TQvRegEx.h"

#include "text/StrUtils.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <array>
#include <ctype.h>
#include <locale.h>
#include <new>
#include <pcre2.h>
#include <unordered_map>
#include <utility>

namespace quillet {

namespace {

constexpr const char* kNoPatternMessage = "TQvRegEx.Compile() - Please specify a regular expression in RegEx first";
constexpr const char* kNeedMatchMessage = "REQUIRE: There must be a successful match first";
constexpr const char* kIndexMessage = "REQUIRE: Index <= SubmatchCount";
constexpr const char* kSourceName = "QvRegEx3";

// The offset vector has 300 entries of which the engine may use two thirds: 100 start/end pairs,
// i.e. the whole match and at most 99 submatches.
constexpr std::uint32_t kOffsetPairs = 100;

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

// Every search refuses empty matches; the not-at-line-start/end flags are never used.
constexpr std::uint32_t kMatchFlags = PCRE2_NOTEMPTY;

// The engine's own text for an error code.
std::string engineMessage(int code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    if (pcre2_get_error_message(code, buffer.data(), buffer.size()) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer.data());
}

[[noreturn]] void requireFailed(const char* requirement) {
    throw EQvRegExAssertion(std::string(requirement) + " (" + kSourceName + ")");
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isNameChar(char c) {
    return isNameStart(c) || isDigit(c);
}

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

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeFree>;

// A compiled pattern and what its searches have read so far. Compiling a pattern to machine code
// costs more than interpreting it over a few kilobytes, so a pattern is JIT-compiled only once it
// meets a subject of kJitSubjectBytes or has read kJitTotalBytes in all: a small document never
// pays for it, a large one soon runs every pattern at machine speed (and the interpreter never
// sees a long subject, over which some patterns backtrack far more).
struct CompiledPattern {
    CodePtr code;
    bool jitCompiled = false;
    std::size_t bytesSearched = 0;
};
constexpr std::size_t kJitSubjectBytes = 8 * 1024;
constexpr std::size_t kJitTotalBytes = 256 * 1024;

enum class CaseMode { None, Upper, Lower, FirstCapital, Initials };

} // namespace

struct TQvRegEx::Impl {
    TQvRegExOptions options = 0;
    std::string pattern;
    std::string replacement;
    std::string subject;
    Pos searchStart = 1;
    Pos searchStop = 0;
    // Number of offset pairs set by the last search when positive; 0 or negative: no match current.
    int execResult = 0;
    // 1-based start and end-plus-one positions of the match and its submatches; 0 for a
    // submatch that took no part.
    std::array<Pos, 2 * kOffsetPairs> offsets{};

    // The current compiled pattern, owned by the cache; null when none is current.
    pcre2_code* code = nullptr;
    CompiledPattern* compiled = nullptr;
    std::unordered_map<std::string, CompiledPattern> cache;
    std::size_t compileCount = 0;

    const std::uint8_t* charTables = nullptr;
    pcre2_compile_context* compileContext = nullptr;
    pcre2_match_context* matchContext = nullptr;
    pcre2_jit_stack* jitStack = nullptr;
    pcre2_match_data* matchData = nullptr;

    // The locale's 8-bit case mapping and letter/digit classification, for the case modes of
    // ExpandReplacement.
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    std::array<bool, 256> alnum{};

    Impl();
    ~Impl();
    // Frees the engine objects; compiled patterns must be gone already.
    void releaseEngine();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void discardCompiled() {
        code = nullptr;
        compiled = nullptr;
        execResult = 0;
    }
    void requireMatch() const {
        if (execResult <= 0)
            requireFailed(kNeedMatchMessage);
    }
    // Runs the engine from startPos (1-based) and records the outcome; OnMatch is the caller's.
    bool search(Pos startPos);
    std::string applyCase(std::string text, CaseMode mode) const;
    // Every match of subject replaced; the result becomes the subject, the search state is left
    // as it was.
    void replaceAll(TQvRegEx& regex, std::string text, std::string_view with);
};

void TQvRegEx::Impl::replaceAll(TQvRegEx& regex, std::string text, std::string_view with) {
    // The replacement is taken first: it may be a view of the text that SetSubject releases.
    replacement = with;
    regex.SetSubject(std::move(text));
    if (!regex.Match())
        return;

    const bool expand = replacement.find('$') != std::string::npos;
    const std::string& source = subject;
    std::string result;
    result.reserve(source.size());
    std::size_t copied = 0; // bytes of source already handled
    do {
        const auto start = static_cast<std::size_t>(offsets[0] - 1);
        result.append(source, copied, start - copied);
        if (expand)
            result += regex.ExpandReplacement();
        else
            result += replacement;
        copied = static_cast<std::size_t>(offsets[1] - 1);
    } while (regex.MatchNext());
    result.append(source, copied, std::string::npos);

    // The search state is deliberately left as it was: callers start over with SetSubject.
    subject = std::move(result);
    execResult = 0;
}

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

bool TQvRegEx::Impl::search(Pos startPos) {
    // A subject replaced by ReplaceAllIn may be shorter than the stale search stop; never let the
    // engine look past the text actually held.
    const Pos stop = std::min(searchStop, static_cast<Pos>(subject.size()));
    if (stop < startPos || startPos < 1) {
        execResult = -1;
        return false;
    }
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const auto length = static_cast<PCRE2_SIZE>(stop);
    const auto offset = static_cast<PCRE2_SIZE>(startPos - 1);
    if (compiled && !compiled->jitCompiled) {
        compiled->bytesSearched += length - offset;
        if (length >= kJitSubjectBytes || compiled->bytesSearched >= kJitTotalBytes) {
            // The JIT is an optimisation only: where it is unavailable the interpreter runs the
            // pattern.
            pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
            compiled->jitCompiled = true;
        }
    }
    // PCRE2's JIT finds a pattern's literal beginning itself: jumping from one place of that text
    // to the next and matching there, anchored, measured slower on document text
    // (bench/ScanBench.cpp, BM_Regex_).
    int rc = pcre2_match(code, bytes, length, offset, kMatchFlags, matchData, matchContext);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // The interpreter keeps its backtracking state on the heap and can often finish what the
        // JIT stack could not hold.
        rc = pcre2_match(code, bytes, length, offset, kMatchFlags | PCRE2_NO_JIT, matchData, matchContext);
    }
    // 0 means the offset vector was too small, which the fixed number of pairs rules out for the
    // patterns in use; it is reported as no match.
    execResult = rc;
    if (rc == PCRE2_ERROR_NOMATCH || rc == 0)
        return false;
    if (rc < 0) {
        // The engine gave up (match, depth or heap limit): silently treating that as "no match"
        // would let a pass skip part of a document and still report success.
        execResult = 0;
        throw EQvRegExError("The text is too complex for the search \"" + pattern + "\": " + engineMessage(rc));
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(matchData);
    for (int k = 0; k < 2 * rc; ++k)
        offsets[k] = vector[k] == PCRE2_UNSET ? 0 : static_cast<Pos>(vector[k]) + 1;
    searchStart = offsets[1] + (offsets[1] == offsets[0] ? 1 : 0);
    return true;
}

std::string TQvRegEx::Impl::applyCase(std::string text, CaseMode mode) const {
    auto map = [&](const std::array<unsigned char, 256>& table, char& c) {
        c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    };
    switch (mode) {
    case CaseMode::None:
        break;
    case CaseMode::Upper:
        for (char& c : text)
            map(upper, c);
        break;
    case CaseMode::Lower:
        for (char& c : text)
            map(lower, c);
        break;
    case CaseMode::FirstCapital:
        // A lead byte of a multi-byte character maps to itself in the byte-wise case tables, so
        // it is left alone without a special test.
        for (char& c : text)
            map(lower, c);
        if (!text.empty())
            map(upper, text[0]);
        break;
    case CaseMode::Initials: {
        bool wordStart = true;
        for (char& c : text) {
            map(wordStart ? upper : lower, c);
            wordStart = !alnum[static_cast<unsigned char>(c)];
        }
        break;
    }
    }
    return text;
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

void TQvRegEx::SetSubject(std::string text) {
    Impl& d = *m_impl;
    d.subject = std::move(text);
    d.searchStart = 1;
    d.searchStop = static_cast<Pos>(d.subject.size());
    d.execResult = 0;
}

const std::string& TQvRegEx::Subject() const {
    return m_impl->subject;
}

Pos TQvRegEx::SearchStart() const {
    return m_impl->searchStart;
}

Pos TQvRegEx::SearchStop() const {
    return m_impl->searchStop;
}

bool TQvRegEx::Match() {
    if (!m_impl->code)
        Compile();
    if (!m_impl->search(1))
        return false;
    if (OnMatch)
        OnMatch(*this);
    return true;
}

bool TQvRegEx::MatchNext() {
    if (!m_impl->code)
        Compile();
    if (!m_impl->search(m_impl->searchStart))
        return false;
    if (OnMatch)
        OnMatch(*this);
    return true;
}

bool TQvRegEx::HasMatch() const {
    return m_impl->execResult > 0;
}

std::string TQvRegEx::MatchText() const {
    m_impl->requireMatch();
    return Submatch(0);
}

Pos TQvRegEx::MatchStart() const {
    m_impl->requireMatch();
    return m_impl->offsets[0];
}

Pos TQvRegEx::MatchLength() const {
    m_impl->requireMatch();
    return m_impl->offsets[1] - m_impl->offsets[0];
}

Pos TQvRegEx::MatchEnd() const {
    return HasMatch() ? m_impl->offsets[1] : 0;
}

int TQvRegEx::SubmatchCount() const {
    m_impl->requireMatch();
    return m_impl->execResult - 1;
}

std::string TQvRegEx::Submatch(int i) const {
    const Impl& d = *m_impl;
    d.requireMatch();
    if (i < 0 || i >= d.execResult || d.offsets[2 * i] == 0)
        return {};
    const Pos start = d.offsets[2 * i];
    return d.subject.substr(static_cast<std::size_t>(start - 1),
                            static_cast<std::size_t>(d.offsets[2 * i + 1] - start));
}

Pos TQvRegEx::SubmatchStart(int i) const {
    const Impl& d = *m_impl;
    d.requireMatch();
    if (i < 0 || i >= d.execResult)
        requireFailed(kIndexMessage);
    return d.offsets[2 * i];
}

Pos TQvRegEx::SubmatchLength(int i) const {
    const Impl& d = *m_impl;
    d.requireMatch();
    if (i < 0 || i >= d.execResult)
        requireFailed(kIndexMessage);
    return d.offsets[2 * i + 1] - d.offsets[2 * i];
}

int TQvRegEx::SubmatchIndex(std::string_view name) {
    if (!m_impl->code) {
        if (m_impl->pattern.empty())
            return PCRE2_ERROR_NOSUBSTRING;
        Compile();
    }
    const std::string terminated(name);
    return pcre2_substring_number_from_name(m_impl->code, reinterpret_cast<PCRE2_SPTR>(terminated.c_str()));
}

std::string TQvRegEx::ExpandReplacement() {
    std::string s = m_impl->replacement;
    std::size_t i = 0;

    // Reads a reference at reading point p for the escape that starts at i. On a reference
    // (n >= 0) the escape is replaced by submatch n (case-mapped) and i moves past the inserted
    // text, which is never scanned again. Returns false when there is no reference there.
    auto reference = [&](std::size_t p, bool bracesAllowed, CaseMode mode) -> bool {
        int n = -1;
        std::size_t end = p;
        if (p < s.size() && isDigit(s[p])) {
            n = s[p] - '0';
            end = p + 1;
            if (p + 1 < s.size() && isDigit(s[p + 1])) {
                const int twoDigits = n * 10 + (s[p + 1] - '0');
                if (twoDigits <= SubmatchCount()) {
                    n = twoDigits;
                    end = p + 2;
                }
            }
        } else if (bracesAllowed && p < s.size() && s[p] == '{') {
            std::size_t q = p + 1;
            if (q < s.size() && isDigit(s[q])) {
                int number = 0;
                for (; q < s.size() && isDigit(s[q]); ++q)
                    number = std::min(number * 10 + (s[q] - '0'), 1000000);
                if (q >= s.size() || s[q] != '}')
                    return false;
                n = number;
            } else if (q < s.size() && isNameStart(s[q])) {
                while (q < s.size() && isNameChar(s[q]))
                    ++q;
                if (q >= s.size() || s[q] != '}')
                    return false;
                n = SubmatchIndex(std::string_view(s).substr(p + 1, q - p - 1));
            } else {
                return false;
            }
            end = q + 1;
        }
        // No digit, no valid brace form, or an unknown name: the escape stays as written.
        if (n < 0)
            return false;
        s.erase(i, end - i);
        if (n > SubmatchCount())
            return true;
        // The case mode applies even when the reference was the whole replacement: "\U1" alone
        // gives the upper-cased submatch, the same as inside a longer text.
        const std::string text = m_impl->applyCase(Submatch(n), mode);
        s.insert(i, text);
        i += text.size();
        return true;
    };

    // The last character is never the start of an escape: a trailing "$" or "\" stays.
    while (i + 1 < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            const char next = s[i + 1];
            if (next == '$' || next == '\\') {
                s.erase(i, 1);
                i += 1;
                continue;
            }
            if (next == 'g' || next == 'G') {
                if (i + 3 < s.size() && s[i + 2] == '<' && isNameStart(s[i + 3])) {
                    std::size_t j = i + 3;
                    while (j < s.size() && isNameChar(s[j]))
                        ++j;
                    if (j < s.size() && s[j] == '>') {
                        const int n = SubmatchIndex(std::string_view(s).substr(i + 3, j - i - 3));
                        const std::string text = n >= 1 ? Submatch(n) : std::string();
                        s.replace(i, j + 1 - i, text);
                        i += text.size();
                    } else {
                        i = j;
                    }
                } else {
                    i += 2;
                }
                continue;
            }
            CaseMode mode = CaseMode::None;
            switch (next) {
            case 'U':
            case 'u':
                mode = CaseMode::Upper;
                break;
            case 'L':
            case 'l':
                mode = CaseMode::Lower;
                break;
            case 'F':
            case 'f':
                mode = CaseMode::FirstCapital;
                break;
            case 'I':
            case 'i':
                mode = CaseMode::Initials;
                break;
            default:
                break;
            }
            if (!reference(mode == CaseMode::None ? i + 1 : i + 2, false, mode))
                ++i;
            continue;
        }
        if (c == '$') {
            if (s[i + 1] == '$') {
                s.erase(i + 1, 1);
                i += 1;
                continue;
            }
            if (!reference(i + 1, true, CaseMode::None))
                ++i;
            continue;
        }
        ++i;
    }
    return s;
}

const std::string& TQvRegEx::ReplaceMatch(std::string_view text) {
    Impl& d = *m_impl;
    d.requireMatch();
    d.replacement = text;
    std::string replaceWith = ExpandReplacement();
    if (OnReplace)
        OnReplace(*this, replaceWith);
    // A handler that started another search has ended this walk.
    d.requireMatch();
    const Pos start = d.offsets[0];
    const Pos length = d.offsets[1] - d.offsets[0];
    d.subject.replace(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length), replaceWith);
    const Pos delta = static_cast<Pos>(replaceWith.size()) - length;
    d.searchStart += delta;
    d.searchStop += delta;
    d.execResult = 0;
    return d.subject;
}

std::string TQvRegEx::ReplaceAllIn(std::string subject, std::string_view replacement) {
    m_impl->replaceAll(*this, std::move(subject), replacement);
    return m_impl->subject;
}

void TQvRegEx::ReplaceAllInto(std::string& holder, std::string_view replacement) {
    Impl& d = *m_impl;
    try {
        d.replaceAll(*this, std::move(holder), replacement);
    } catch (...) {
        // The subject was handed over intact; give it back so an error loses no text.
        holder = std::move(d.subject);
        SetSubject({});
        throw;
    }
    holder = std::move(d.subject);
    SetSubject({});
}

StringList TQvRegEx::AllMatches(std::string subject) {
    SetSubject(std::move(subject));
    StringList matches;
    if (Match()) {
        do
            matches.push_back(MatchText());
        while (MatchNext());
    }
    return matches;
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

void RegexReplaceAll(std::string& holder, std::string_view pattern, std::string_view replacement) {
    TQvRegEx& regex = SharedRegex();
    regex.SetPattern(pattern);
    // The replacement may view holder, which is handed over below.
    const std::string replaceWith(replacement);
    regex.ReplaceAllInto(holder, replaceWith);
}

void RegexDeleteAll(std::string& holder, std::string_view pattern) {
    RegexReplaceAll(holder, pattern, {});
}

} // namespace quillet
