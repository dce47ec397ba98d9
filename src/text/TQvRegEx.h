#pragma once
// TQvRegEx: a stateful regular-expression component over PCRE2 (8-bit, byte-wise, no UTF mode).
//
// It keeps a compiled pattern (rebuilt only when the pattern text or the options change), an
// iteration state (subject, search start, search stop) for walking matches left to right while
// replacing them, 1-based positions, a replacement syntax with submatch references and a one-pass
// replace-all. Every search runs with the no-empty-match flag: a match is never empty.
//
// The instance is not re-entrant: anything that sets the subject or the pattern during a walk
// ends that walk.

#include "text/Errors.h"
#include "text/StrUtils.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillet {

// Compile options, as a bit set in this declared order (bit 0 first).
using TQvRegExOptions = std::uint32_t;
inline constexpr TQvRegExOptions preCaseLess = 1u << 0;
inline constexpr TQvRegExOptions preMultiLine = 1u << 1;
inline constexpr TQvRegExOptions preSingleLine = 1u << 2;
inline constexpr TQvRegExOptions preExtended = 1u << 3;
inline constexpr TQvRegExOptions preAnchored = 1u << 4;
inline constexpr TQvRegExOptions preDollarEndOnly = 1u << 5;
inline constexpr TQvRegExOptions preExtra = 1u << 6;
inline constexpr TQvRegExOptions preUnGreedy = 1u << 7;

// A pattern that cannot be compiled (the message is the pattern text), or a search with no pattern.
class EQvRegExError : public Error {
public:
    using Error::Error;
};

// A match accessor used without a current match, or a submatch index out of range. The message is
// the requirement followed by the source name, e.g. "REQUIRE: There must be a successful match first (QvRegEx3)".
class EQvRegExAssertion : public Error {
public:
    using Error::Error;
};

class TQvRegEx {
public:
    TQvRegEx();
    ~TQvRegEx();
    TQvRegEx(const TQvRegEx&) = delete;
    TQvRegEx& operator=(const TQvRegEx&) = delete;

    TQvRegExOptions Options() const;
    // A different set discards the compiled pattern; the same set does nothing.
    void SetOptions(TQvRegExOptions options);
    const std::string& Pattern() const;
    // A different text (exact comparison) discards the compiled pattern; neither moves SearchStart.
    void SetPattern(std::string_view pattern);
    const std::string& Replacement() const;
    void SetReplacement(std::string_view replacement);

    // Called after every successful search.
    std::function<void(TQvRegEx&)> OnMatch;
    // Called by ReplaceMatch after expansion; may change the text to insert.
    std::function<void(TQvRegEx&, std::string& replaceWith)> OnReplace;

    // Makes Pattern's compiled form current (compiling it only if this instance has not compiled the
    // same text with the same options before). Called by the searches when none is current. Raises
    // EQvRegExError "TQvRegEx.Compile() - Please specify a regular expression in RegEx first" for an
    // empty pattern and EQvRegExError(pattern text) for one the engine rejects; no match is current
    // afterwards either way.
    void Compile();

    // SubjectText := text; SearchStart := 1; SearchStop := length; no match is current.
    void SetSubject(std::string text);
    const std::string& Subject() const;
    Pos SearchStart() const;
    Pos SearchStop() const;

    // Searches the first SearchStop bytes of the subject from the first byte (Match) or from
    // SearchStart (MatchNext). On success SearchStart moves just past the match and OnMatch is
    // called. False when there is no match. Raises what Compile raises, and EQvRegExError naming
    // the pattern when the engine gives up (match, depth or heap limit), so a search that could
    // not finish is never mistaken for one that found nothing.
    bool Match();
    bool MatchNext();
    bool HasMatch() const;

    // These require a current match (EQvRegExAssertion otherwise).
    std::string MatchText() const;
    Pos MatchStart() const;
    Pos MatchLength() const;
    // MatchStart + MatchLength; readable without the check (0 then).
    Pos MatchEnd() const;
    int SubmatchCount() const;
    // Empty when i > SubmatchCount or the submatch took no part.
    std::string Submatch(int i) const;
    // 0 and 0 for a submatch that took no part; i must lie in 0..SubmatchCount.
    Pos SubmatchStart(int i) const;
    Pos SubmatchLength(int i) const;
    // Number of a named submatch of the pattern (compiled on demand); negative when there is no
    // such name or no pattern.
    int SubmatchIndex(std::string_view name);

    // Replacement expanded against the current match ("$1", "${12}", "${name}", "\g<name>", "\U1", "$$", ...).
    // A "${name}" with an unknown name stays as written. References need a current match.
    std::string ExpandReplacement();
    // Replaces the current match (required) by the expansion of text, edits the subject in place
    // and continues the walk after the inserted text; no match is current afterwards. Returns the
    // whole new subject. Costs the length of the text after the match, so walks suit sparse matches.
    const std::string& ReplaceMatch(std::string_view text);
    // Every non-overlapping match of subject replaced in one pass (expanded only when replacement
    // holds "$"); subject unchanged when nothing matches. The result also becomes the subject, but
    // SearchStart and SearchStop are left as they were: call SetSubject before searching again.
    std::string ReplaceAllIn(std::string subject, std::string_view replacement);
    // ReplaceAllIn on holder itself, without a copy of the result: holder receives the new text
    // and the subject is left empty (call SetSubject before searching again). On an error holder
    // keeps its text.
    void ReplaceAllInto(std::string& holder, std::string_view replacement);
    // The texts of all successive matches of subject.
    StringList AllMatches(std::string subject);

    // The number of steps after which a search gives up and raises EQvRegExError (by default high
    // enough for hundreds of megabytes of text, low enough to stop a runaway backtracking pattern
    // within seconds). Meant for tests.
    void SetMatchLimit(std::uint32_t steps);
    static constexpr std::uint32_t kDefaultMatchLimit = 500 * 1000 * 1000;

    // Number of patterns this instance has handed to the engine's compiler so far. Compiled
    // patterns are kept per (options, pattern text), so going back to an earlier pattern does not
    // count again. Meant for tests and diagnostics.
    std::size_t CompileCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The instance every conversion pass uses, with Options {preCaseLess, preSingleLine}: one per
// thread, so that one conversion runs on each thread without sharing search state.
TQvRegEx& SharedRegex();

// holder := SharedRegex.ReplaceAllIn(holder, replacement) after setting pattern. On an error (an
// invalid pattern) holder keeps its text.
void RegexReplaceAll(std::string& holder, std::string_view pattern, std::string_view replacement);
// The same with an empty replacement.
void RegexDeleteAll(std::string& holder, std::string_view pattern);

} // namespace quillet
