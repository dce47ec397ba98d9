#pragma once
// The state behind TQvRegEx, private to its two files: TQvRegEx.cpp builds the engine objects,
// holds the options and compiles patterns (character tables, the pattern cache); TQvRegExMatch.cpp
// runs the searches, reads the current match and walks and replaces matches.

#include "text/TQvRegEx.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <pcre2.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillet::regex_detail {

// The offset vector has 300 entries of which the engine may use two thirds: 100 start/end pairs,
// i.e. the whole match and at most 99 submatches.
inline constexpr std::uint32_t kOffsetPairs = 100;

inline constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
inline constexpr bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline constexpr bool isNameChar(char c) {
    return isNameStart(c) || isDigit(c);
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
inline constexpr std::size_t kJitSubjectBytes = 8 * 1024;
inline constexpr std::size_t kJitTotalBytes = 256 * 1024;

enum class CaseMode { None, Upper, Lower, FirstCapital, Initials };

} // namespace quillet::regex_detail

namespace quillet {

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
    std::array<Pos, 2 * regex_detail::kOffsetPairs> offsets{};

    // The current compiled pattern, owned by the cache; null when none is current.
    pcre2_code* code = nullptr;
    regex_detail::CompiledPattern* compiled = nullptr;
    std::unordered_map<std::string, regex_detail::CompiledPattern> cache;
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
    // Raises EQvRegExAssertion unless a match is current.
    void requireMatch() const;
    // Raises EQvRegExAssertion unless a match is current and submatch i lies in 0..SubmatchCount.
    void requireSubmatch(int i) const;
    // Runs the engine from startPos (1-based) and records the outcome; OnMatch is the caller's.
    bool search(Pos startPos);
    // Compiles Pattern when none is current, searches from startPos and calls regex's OnMatch on
    // a match.
    bool find(TQvRegEx& regex, Pos startPos);
    std::string applyCase(std::string text, regex_detail::CaseMode mode) const;
    // Every match of subject replaced; the result becomes the subject, the search state is left
    // as it was.
    void replaceAll(TQvRegEx& regex, std::string text, std::string_view with);
};

} // namespace quillet
