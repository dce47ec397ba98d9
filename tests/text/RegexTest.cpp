/*
 * Exercises TQvRegEx, a stateful search object. SetPattern and SetOptions choose what to find,
 * SetSubject returns the walk to the start, Match searches from the start and MatchNext continues
 * from SearchStart. The Match and Submatch accessors read the current match, which a real change
 * of pattern or options, a failed MatchNext or a replacement clears. Positions are 1-based byte
 * offsets. Further groups cover the replacement syntax, ReplaceMatch inside a walk, ReplaceAllIn,
 * and the shared caseless dot-all instance behind RegexReplaceAll and RegexDeleteAll, plus
 * options, compile reuse, engine limits, errors and multi-megabyte inputs.
 */
#include "text/TQvRegEx.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace quillet;

namespace {

// Runs one search of pattern over subject and returns the expansion of replacement against it.
std::string expandOnce(const std::string& pattern, const std::string& subject, const std::string& replacement) {
    TQvRegEx re;
    re.SetPattern(pattern);
    re.SetSubject(subject);
    // EXPECT rather than ASSERT because a fatal gtest assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(re.Match()) << pattern << " on " << subject;
    re.SetReplacement(replacement);
    return re.ExpandReplacement();
}

template <typename F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "<nothing raised>";
}

} // namespace

// --- Iteration ---------------------------------------------------------------------------------

TEST(RegexIteration, MatchAndMatchNextReportOneBasedPositions) {
    TQvRegEx re;
    re.SetPattern("b(c)?");
    re.SetSubject("abcab");
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchText(), "bc");
    // For "b(c)?" on "abcab", "bc" starts at byte 2 with length 2, so MatchEnd is 2 + 2 = 4. The
    // walk resumes at SearchStart 4.
    EXPECT_EQ(re.MatchStart(), 2);
    EXPECT_EQ(re.MatchLength(), 2);
    EXPECT_EQ(re.MatchEnd(), 4);
    EXPECT_EQ(re.SubmatchCount(), 1);
    EXPECT_EQ(re.SubmatchStart(1), 3);
    EXPECT_EQ(re.SearchStart(), 4);

    ASSERT_TRUE(re.MatchNext());
    EXPECT_EQ(re.MatchText(), "b");
    EXPECT_EQ(re.MatchStart(), 5);
    // The optional group took no part: no submatch is counted for it.
    EXPECT_EQ(re.SubmatchCount(), 0);
    // Submatch of a group that took no part gives "" rather than raising, even past SubmatchCount.
    EXPECT_EQ(re.Submatch(1), "");

    EXPECT_FALSE(re.MatchNext());
    EXPECT_FALSE(re.HasMatch());
    // After a failed MatchNext, MatchEnd reads 0 instead of raising the no-match assertion.
    EXPECT_EQ(re.MatchEnd(), 0);
}

TEST(RegexIteration, FreshSubjectMakesMatchNextEqualToMatch) {
    TQvRegEx re;
    re.SetPattern("x+");
    re.SetSubject("axxbx");
    // On a fresh subject the first MatchNext starts at byte 1, just as Match would.
    ASSERT_TRUE(re.MatchNext());
    EXPECT_EQ(re.MatchStart(), 2);
    EXPECT_EQ(re.MatchLength(), 2);
    ASSERT_TRUE(re.MatchNext());
    EXPECT_EQ(re.MatchStart(), 5);
    EXPECT_FALSE(re.MatchNext());
}

TEST(RegexIteration, NewPatternContinuesWhereThePreviousWalkEnded) {
    TQvRegEx re;
    re.SetSubject("a1 b2 a3 b4");
    re.SetPattern("a\\d");
    ASSERT_TRUE(re.MatchNext());
    ASSERT_TRUE(re.MatchNext());
    EXPECT_EQ(re.MatchStart(), 7);
    EXPECT_FALSE(re.MatchNext());

    // Only SetSubject returns to the start; a new pattern keeps SearchStart after "a3".
    re.SetPattern("b\\d");
    // "a3" starts at byte 7 with length 2, so SearchStart is 9 and "b\d" from there finds only
    // "b4".
    EXPECT_EQ(re.SearchStart(), 9);
    std::vector<std::string> seen;
    while (re.MatchNext())
        seen.push_back(re.MatchText());
    EXPECT_EQ(seen, (std::vector<std::string>{"b4"}));

    // Setting the same text again is enough to reset SearchStart to the start.
    re.SetSubject(re.Subject());
    seen.clear();
    while (re.MatchNext())
        seen.push_back(re.MatchText());
    EXPECT_EQ(seen, (std::vector<std::string>{"b2", "b4"}));
}

TEST(RegexIteration, MatchSearchesFromTheStartEvenAfterAWalkReachedTheEnd) {
    TQvRegEx re;
    re.SetPattern("ab");
    re.SetSubject("xab");
    ASSERT_TRUE(re.MatchNext());
    EXPECT_FALSE(re.MatchNext());
    // Match ignores SearchStart, so it finds "ab" at byte 2 even after the walk ran out.
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchStart(), 2);
}

TEST(RegexIteration, ChangingPatternOrOptionsEndsTheCurrentMatch) {
    TQvRegEx re;
    re.SetPattern("a");
    re.SetSubject("aa");
    ASSERT_TRUE(re.Match());
    // Setting the pattern or options to the value already held (options start at 0) keeps the
    // match; only a real change clears it.
    re.SetPattern("a");
    EXPECT_TRUE(re.HasMatch());
    re.SetOptions(0);
    EXPECT_TRUE(re.HasMatch());
    re.SetPattern("A");
    EXPECT_FALSE(re.HasMatch());
    re.SetPattern("a");
    ASSERT_TRUE(re.Match());
    re.SetOptions(preCaseLess);
    EXPECT_FALSE(re.HasMatch());
}

TEST(RegexIteration, EmptyMatchesAreNeverReported) {
    TQvRegEx re;
    re.SetPattern("x*");
    re.SetSubject("abc");
    // "x*" would match empty at byte 1; empty matches are skipped, so nothing is found.
    EXPECT_FALSE(re.Match());

    re.SetPattern("a*");
    // "a*" on "baab" has empty matches around "aa"; only "aa" is kept.
    EXPECT_EQ(re.AllMatches("baab"), (StringList{"aa"}));

    re.SetSubject("");
    EXPECT_FALSE(re.Match());
    EXPECT_FALSE(re.MatchNext());
    re.SetPattern(".*");
    // ".*" on an empty subject can only match empty, so it is not a match.
    EXPECT_FALSE(re.Match());
}

TEST(RegexIteration, AllMatchesAndOnMatchSeeEveryMatchInOrder) {
    TQvRegEx re;
    std::vector<Pos> starts;
    // OnMatch runs once per match during AllMatches, with the match current, so accessors read it:
    // starts 1, 5 and 9.
    re.OnMatch = [&](TQvRegEx& r) { starts.push_back(r.MatchStart()); };
    re.SetPattern("<(\\w+)>");
    EXPECT_EQ(re.AllMatches("<a>x<bb><c>"), (StringList{"<a>", "<bb>", "<c>"}));
    EXPECT_EQ(starts, (std::vector<Pos>{1, 5, 9}));
    EXPECT_TRUE(re.AllMatches("none").empty());
}

TEST(RegexIteration, NamedSubmatchesAreLookedUpInTheCompiledPattern) {
    TQvRegEx re;
    re.SetPattern("(?<tag>\\w+)=(?<value>\\d+)");
    // Indices follow group order from left to right; unknown names, and a regex with no pattern,
    // give a negative value.
    EXPECT_EQ(re.SubmatchIndex("tag"), 1);
    EXPECT_EQ(re.SubmatchIndex("value"), 2);
    EXPECT_LT(re.SubmatchIndex("other"), 0);
    TQvRegEx empty;
    EXPECT_LT(empty.SubmatchIndex("tag"), 0);
}

// --- Options ------------------------------------------------------------------------------------

TEST(RegexOptions, EachOptionMapsToItsEngineBehaviour) {
    struct Case {
        const char* name;
        TQvRegExOptions options;
        const char* pattern;
        const char* subject;
        const char* expected; // first match, or "" for none
    };
    // "extended" ignores pattern spaces and # comments, "anchored" requires the match at the
    // search start, and "\y" is taken as the plain letter y.
    const Case cases[] = {
        {"none", 0, "abc", "ABC abc", "abc"},
        {"caseless", preCaseLess, "abc", "xABC", "ABC"},
        {"dot stops at line break", 0, "a.b", "a\nb", ""},
        {"single line", preSingleLine, "a.b", "a\nb", "a\nb"},
        {"caret at text start only", 0, "^b", "a\nb", ""},
        {"multi line", preMultiLine, "^b", "a\nb", "b"},
        {"extended", preExtended, "a b # note", "ab", "ab"},
        {"anchored", preAnchored, "b", "ab", ""},
        {"dollar before final newline", 0, "a$", "a\n", "a"},
        {"dollar end only", preDollarEndOnly, "a$", "a\n", ""},
        {"greedy", 0, "a+", "aaa", "aaa"},
        {"ungreedy", preUnGreedy, "a+", "aaa", "a"},
        {"unknown escape is the letter", 0, "\\y", "xy", "y"},
    };
    for (const Case& c : cases) {
        TQvRegEx re;
        re.SetOptions(c.options);
        re.SetPattern(c.pattern);
        re.SetSubject(c.subject);
        const bool found = re.Match();
        EXPECT_EQ(found ? re.MatchText() : std::string(), c.expected) << c.name;
    }
}

TEST(RegexOptions, ExtraRejectsUnknownEscapes) {
    TQvRegEx re;
    // preExtra turns an unknown escape into a compile error, raised from Match because Match
    // compiles on demand.
    re.SetOptions(preExtra);
    re.SetPattern("\\y");
    re.SetSubject("y");
    EXPECT_THROW(re.Match(), EQvRegExError);
}

TEST(RegexOptions, MalformedEscapesAreCompileErrorsWhileUnknownLettersStayLiteral) {
    // Malformed uses of recognised escapes raise even though unknown letters pass; the last
    // pattern shows one bad escape fails the whole pattern.
    for (const char* bad : {"ab\\", "\\k", "a\\c", "\\g", "\\x{2z}", "\\o{8}", "\\400", "\\y\\x{2z}"}) {
        TQvRegEx re;
        re.SetPattern(bad);
        re.SetSubject("abc");
        EXPECT_THROW(re.Match(), EQvRegExError) << bad;
    }
    // Each pattern is paired with the exact text it must find in the shared subject.
    const std::pair<const char*, const char*> literal[] = {
        {"\\y", "y"}, {"[\\y]z", "yz"}, {"\\ya\\j", "yaj"}, {"\\x41\\y", "Ay"}, {"\\q+", "qq"},
    };
    for (const auto& [pattern, expected] : literal) {
        TQvRegEx re;
        re.SetPattern(pattern);
        re.SetSubject("--yaj-Ay-yz-qq");
        ASSERT_TRUE(re.Match()) << pattern;
        EXPECT_EQ(re.MatchText(), expected) << pattern;
    }
}

TEST(RegexOptions, CompileErrorKeepsAPatternWithANulByteWhole) {
    TQvRegEx re;
    // The explicit length 5 keeps the NUL and the rest. A compile error's message is the pattern
    // text itself, so it must arrive whole.
    const std::string pattern("a\0(b", 5);
    re.SetPattern(pattern);
    re.SetSubject("x");
    try {
        re.Match();
        ADD_FAILURE() << "no error";
    } catch (const EQvRegExError& e) {
        EXPECT_EQ(e.message(), pattern);
        EXPECT_EQ(ErrorMessage(e), pattern);
    }
}

TEST(RegexErrors, ASearchThatHitsTheEngineLimitRaisesInsteadOfFindingNothing) {
    // Nested unbounded repetition backtracks exponentially on a subject that almost matches.
    TQvRegEx re;
    // A limit of 100000 lets the exponential backtracking of "(a*)*[bc]" on 40 a's hit it quickly;
    // the search raises rather than reporting no match.
    re.SetMatchLimit(100000);
    re.SetPattern("(a*)*[bc]");
    re.SetSubject(std::string(40, 'a'));
    try {
        re.Match();
        ADD_FAILURE() << "no error";
    } catch (const EQvRegExError& e) {
        EXPECT_NE(e.message().find("(a*)*[bc]"), std::string::npos) << e.message();
    }
    EXPECT_FALSE(re.HasMatch());

    // The shared instance hands the text back untouched.
    SharedRegex().SetMatchLimit(100000);
    std::string holder(40, 'a');
    EXPECT_THROW(RegexReplaceAll(holder, "(a*)*[bc]", "x"), EQvRegExError);
    // A failed search leaves the caller's text exactly as it was.
    EXPECT_EQ(holder, std::string(40, 'a'));
    SharedRegex().SetMatchLimit(TQvRegEx::kDefaultMatchLimit);
}

TEST(RegexOptions, SharedRegexIsCaselessAndDotMatchesLineBreaks) {
    TQvRegEx& re = SharedRegex();
    EXPECT_EQ(re.Options(), preCaseLess | preSingleLine);
    EXPECT_EQ(&re, &SharedRegex());

    re.SetPattern("<tr [^>]+>");
    re.SetSubject("<table><TR STYLE=\"height:3px\"><td>");
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchText(), "<TR STYLE=\"height:3px\">");

    re.SetPattern("<p>.+?</p>");
    re.SetSubject("<P>one\r\ntwo</p><p>three</p>");
    ASSERT_TRUE(re.Match());
    // Caseless lets "<P>" match, dot-all lets ".+?" cross "\r\n", and laziness stops at the first
    // "</p>".
    EXPECT_EQ(re.MatchText(), "<P>one\r\ntwo</p>");
}

TEST(RegexOptions, RegexReplaceAllAndDeleteAllWorkOnTheHolder) {
    std::string text = "<P CLASS=a>x</P><p>y</p>";
    // Only tags with attributes match "<p [^>]+>", so "<p>" stays and "<P CLASS=a>" becomes "<p>".
    RegexReplaceAll(text, "<p [^>]+>", "<p>");
    EXPECT_EQ(text, "<p>x</P><p>y</p>");
    RegexDeleteAll(text, "</?p>");
    EXPECT_EQ(text, "xy");
    // The helpers leave their pattern set on the shared instance.
    EXPECT_EQ(SharedRegex().Pattern(), "</?p>");

    // A failed compile leaves the holder untouched.
    std::string kept = "abc";
    EXPECT_THROW(RegexReplaceAll(kept, "(b", "x"), EQvRegExError);
    EXPECT_EQ(kept, "abc");
}

// A pattern that begins with literal text finds what the same pattern behind an empty group (no
// literal beginning) finds, with and without case, on short texts (which the interpreter searches)
// and on long ones (which the compiled machine code searches): whatever shortcut the search takes
// for a literal beginning must not change a match.
TEST(RegexSearch, PatternsWithALiteralBeginningFindWhatTheEngineAloneFinds) {
    const char* patterns[] = {"<t [^>]+>", "<tr [^>]+>", "<proofErr[^>]+/>", "</?v:[^>]+>", "<p>.+?</p>", "ab+c",
                              "ab?c",      "ab*c",       "ab{2}c",           "ab|bc",       "ab(c|d)",    "a[]b]c",
                              "a[^]b]c",   "(?<=b)ab",   "ab\\Kc",           "ab(?i)C",     "\\Qa|\\Eb"};
    const std::string alphabet = "<>/ tTrRpPaAbBcCdv:]|\n";
    // A fixed seed makes every subject reproducible. Each call takes a linear congruential step
    // and uses the upper bits, dropping the low bits, which cycle quickly.
    std::uint32_t seed = 99;
    const auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 400; ++round) {
        std::string subject;
        // Every fourth round builds 9000 to 11999 bytes; the others build under 200.
        const std::size_t length = round % 4 == 0 ? 9000 + next(3000) : next(200);
        for (std::size_t i = 0; i < length; ++i)
            subject += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
        for (const TQvRegExOptions options : {TQvRegExOptions(0), TQvRegExOptions(preCaseLess | preSingleLine)}) {
            for (const char* pattern : patterns) {
                TQvRegEx withPrefix;
                TQvRegEx engineOnly;
                withPrefix.SetOptions(options);
                engineOnly.SetOptions(options);
                withPrefix.SetPattern(pattern);
                // "(?:)" matches empty and captures nothing, so meaning and group numbers stay the
                // same, but the pattern no longer starts with literal text.
                engineOnly.SetPattern(std::string("(?:)") + pattern);
                std::vector<std::pair<Pos, Pos>> got;
                std::vector<std::pair<Pos, Pos>> want;
                withPrefix.OnMatch = [&](TQvRegEx& r) { got.emplace_back(r.MatchStart(), r.MatchLength()); };
                engineOnly.OnMatch = [&](TQvRegEx& r) { want.emplace_back(r.MatchStart(), r.MatchLength()); };
                withPrefix.AllMatches(subject);
                engineOnly.AllMatches(subject);
                // ASSERT stops at the first mismatch instead of flooding output across 400 rounds.
                ASSERT_EQ(got, want) << pattern << " on " << subject;
            }
        }
    }
}

// --- Compiled-pattern reuse -----------------------------------------------------------------------

TEST(RegexCompile, SamePatternIsNotRecompiledAndOtherCaseIs) {
    TQvRegEx re;
    re.SetSubject("Abc abc");
    re.SetPattern("abc");
    ASSERT_TRUE(re.Match());
    // CompileCount counts actual compiles; setting the same pattern again reuses the compiled
    // form.
    EXPECT_EQ(re.CompileCount(), 1u);
    re.SetPattern("abc");
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.CompileCount(), 1u);

    re.SetPattern("Abc");
    ASSERT_TRUE(re.Match());
    // "Abc" matches case-sensitively at byte 1 of "Abc abc", while "abc" finds byte 5.
    EXPECT_EQ(re.MatchStart(), 1);
    EXPECT_EQ(re.CompileCount(), 2u);

    // Going back to an earlier pattern reuses its compiled form, with the same results.
    re.SetPattern("abc");
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchStart(), 5);
    EXPECT_EQ(re.CompileCount(), 2u);

    // The compiled form belongs to the options as well.
    re.SetOptions(preCaseLess);
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchStart(), 1);
    EXPECT_EQ(re.CompileCount(), 3u);
}

TEST(RegexCompile, ManyDistinctPatternsStayCorrect) {
    TQvRegEx re;
    re.SetSubject("k1234 k2000");
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < 1500; ++n) {
            // "\b" stops "k1" or "k12" from matching inside "k1234". The second round revisits all
            // 1500 patterns, so reuse of compiled forms must still answer correctly.
            re.SetPattern("k" + std::to_string(n) + "\\b");
            const bool expected = n == 1234 || n == 2000;
            EXPECT_EQ(re.Match(), expected) << n;
        }
    }
}

// --- Errors and assertions ------------------------------------------------------------------------

TEST(RegexErrors, EmptyAndInvalidPatternsRaise) {
    TQvRegEx re;
    re.SetSubject("");
    // An empty pattern raises the same fixed message from both Match and Compile.
    EXPECT_EQ(messageOf([&] { re.Match(); }),
              "TQvRegEx.Compile() - Please specify a regular expression in RegEx first");
    EXPECT_EQ(messageOf([&] { re.Compile(); }),
              "TQvRegEx.Compile() - Please specify a regular expression in RegEx first");

    re.SetPattern("a");
    re.SetSubject("a(b");
    ASSERT_TRUE(re.Match());
    re.SetPattern("(b");
    // The message is the failing pattern itself, and the second call raises again, so the failure
    // is not remembered as success.
    EXPECT_EQ(messageOf([&] { re.MatchNext(); }), "(b");
    EXPECT_THROW(re.MatchNext(), EQvRegExError);
    // Pattern, options and subject survive; no match is current.
    EXPECT_EQ(re.Pattern(), "(b");
    EXPECT_EQ(re.Subject(), "a(b");
    EXPECT_FALSE(re.HasMatch());
    re.SetPattern("\\(b");
    // The walk resumes from SearchStart 2, left by the earlier match of "a", and finds "(b" at
    // byte 2.
    ASSERT_TRUE(re.MatchNext());
    EXPECT_EQ(re.MatchStart(), 2);
}

TEST(RegexErrors, MatchDataRequiresACurrentMatch) {
    TQvRegEx re;
    re.SetPattern("(a)(b)");
    re.SetSubject("ab");
    // Every match accessor raises EQvRegExAssertion with this message until a match succeeds.
    const std::string noMatch = "REQUIRE: There must be a successful match first (QvRegEx3)";
    EXPECT_EQ(messageOf([&] { re.MatchText(); }), noMatch);
    EXPECT_EQ(messageOf([&] { re.MatchStart(); }), noMatch);
    EXPECT_EQ(messageOf([&] { re.MatchLength(); }), noMatch);
    EXPECT_EQ(messageOf([&] { re.SubmatchCount(); }), noMatch);
    EXPECT_EQ(messageOf([&] { re.Submatch(1); }), noMatch);
    EXPECT_EQ(messageOf([&] { re.SubmatchStart(0); }), noMatch);
    EXPECT_EQ(messageOf([&] { re.SubmatchLength(0); }), noMatch);
    EXPECT_EQ(messageOf([&] { re.ReplaceMatch("x"); }), noMatch);
    EXPECT_THROW(re.MatchText(), EQvRegExAssertion);

    ASSERT_TRUE(re.Match());
    const std::string badIndex = "REQUIRE: Index <= SubmatchCount (QvRegEx3)";
    // Valid indices run from 0 to SubmatchCount, here 2; 3 and -1 raise, but Submatch(3) returns
    // "" without a check.
    EXPECT_EQ(messageOf([&] { re.SubmatchStart(3); }), badIndex);
    EXPECT_EQ(messageOf([&] { re.SubmatchLength(-1); }), badIndex);
    EXPECT_EQ(re.SubmatchLength(2), 1);
    EXPECT_EQ(re.Submatch(3), "");

    // ReplaceMatch ends the current match, so the accessors raise again.
    re.ReplaceMatch("x");
    EXPECT_EQ(messageOf([&] { re.MatchText(); }), noMatch);
}

TEST(RegexErrors, MoreSubmatchesThanTheOffsetVectorHoldsIsNoMatch) {
    // The offset vector reports the whole match and at most 99 submatches.
    const auto groups = [](int n) {
        std::string pattern;
        for (int k = 0; k < n; ++k)
            pattern += "(a)";
        return pattern;
    };
    TQvRegEx re;
    re.SetSubject(std::string(100, 'a'));
    // 99 groups on 100 a's fit; group 99 covers byte 99.
    re.SetPattern(groups(99));
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.SubmatchCount(), 99);
    EXPECT_EQ(re.SubmatchStart(99), 99);

    re.SetPattern(groups(100));
    // With 100 groups the overflow is reported as no match, not as an error.
    EXPECT_FALSE(re.Match());
    EXPECT_FALSE(re.HasMatch());
    EXPECT_FALSE(re.MatchNext());
}

// --- Replacement syntax ---------------------------------------------------------------------------

TEST(RegexReplacement, ExpansionSyntax) {
    struct Case {
        const char* pattern;
        const char* subject;
        const char* replacement;
        const char* expected;
    };
    // Twelve groups make $10 to $12 valid, so "$13" reads as $1 followed by "3" and "$123" as $12
    // followed by "3".
    const char* twelve = "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";
    const char* named = "(?<word>[a-z]+)-(?<num>\\d+)";
    const Case cases[] = {
        // Numeric references with "$" and "\".
        {"(b)(c)", "abcd", "[$1|$2]", "[b|c]"},
        {"(b)(c)", "abcd", "$0", "bc"},
        {"(b)(c)", "abcd", "\\0\\2", "bcc"},
        {"(b)(c)", "abcd", "${1}x", "bx"},
        // Two digits only when that submatch exists; never three.
        {"(b)(c)", "abcd", "$10", "b0"},
        {"(b)(c)", "abcd", "${10}", ""},
        {"(b)(c)", "abcd", "<$3>", "<>"},
        {twelve, "abcdefghijkl", "$10", "j"},
        {twelve, "abcdefghijkl", "$12", "l"},
        {twelve, "abcdefghijkl", "$13", "a3"},
        {twelve, "abcdefghijkl", "$123", "l3"},
        {twelve, "abcdefghijkl", "\\11\\1", "ka"},
        {twelve, "abcdefghijkl", "${12}", "l"},
        // Submatch that took no part.
        {"(a)|(b)", "b", "[$1][$2]", "[][b]"},
        // Literal dollars and backslashes.
        {"(b)", "b", "$$", "$"},
        {"(b)", "b", "$$1", "$1"},
        {"(b)", "b", "\\$1", "$1"},
        {"(b)", "b", "\\\\", "\\"},
        {"(b)", "b", "\\\\1", "\\1"},
        {"(b)", "b", "x$", "x$"},
        {"(b)", "b", "x\\", "x\\"},
        {"(b)", "b", "$", "$"},
        {"(b)", "b", "$x\\n\\t", "$x\\n\\t"},
        {"(b)", "b", "${}${1${x-}", "${}${1${x-}"},
        // Inserted text is not scanned again.
        {"(\\$2)(x)", "$2x", "$1", "$2"},
        // Named references.
        {named, "id abc-42.", "${num}/${word}", "42/abc"},
        {named, "id abc-42.", "\\g<num>\\G<word>", "42abc"},
        {named, "id abc-42.", "<\\g<nope>>", "<>"},
        {named, "id abc-42.", "\\g<num", "\\g<num"},
        {named, "id abc-42.", "\\g<1>\\g1", "\\g<1>\\g1"},
        {named, "id abc-42.", "${nope}", "${nope}"},
        // Case modes apply to one reference, also when it is the whole replacement.
        {"(hELLo wORLD)", "hELLo wORLD", "\\U1", "HELLO WORLD"},
        {"(hELLo wORLD)", "hELLo wORLD", "\\F0", "Hello world"},
        {"(hELLo wORLD)", "hELLo wORLD", "\\u1-\\1", "HELLO WORLD-hELLo wORLD"},
        {"(hELLo wORLD)", "hELLo wORLD", "\\L1", "hello world"},
        {"(hELLo wORLD)", "hELLo wORLD", "\\F1", "Hello world"},
        {"(hELLo wORLD)", "hELLo wORLD", "\\I1", "Hello World"},
        {"(hELLo wORLD)", "hELLo wORLD", "\\Ux", "\\Ux"},
        {"(hELLo wORLD)", "hELLo wORLD", "\\U", "\\U"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandOnce(c.pattern, c.subject, c.replacement), c.expected) << c.pattern << " / " << c.replacement;
}

TEST(RegexReplacement, ReplaceAllInExpandsOnlyWhenTheReplacementHoldsDollar) {
    TQvRegEx re;
    re.SetPattern("<(\\w)>");
    // Without a "$" the replacement is inserted as written, so "\1" stays literal. "$0\\" is
    // expanded, so its doubled backslash becomes one.
    EXPECT_EQ(re.ReplaceAllIn("<a>-<b>", "\\1"), "\\1-\\1");
    EXPECT_EQ(re.ReplaceAllIn("<a>-<b>", "$0\\\\"), "<a>\\-<b>\\");
    EXPECT_EQ(re.ReplaceAllIn("<a>-<b>", "[$1]"), "[a]-[b]");
    // An empty replacement deletes each match.
    EXPECT_EQ(re.ReplaceAllIn("<a>-<b>", ""), "-");
    EXPECT_EQ(re.ReplaceAllIn("no tags", "x"), "no tags");
    EXPECT_EQ(re.Subject(), "no tags");
    EXPECT_EQ(re.ReplaceAllIn("", "x"), "");

    // Inserted text is never searched; the result becomes the subject, with no match current.
    re.SetPattern("a");
    // Inserted "aa" is not searched again: three matches, three insertions.
    EXPECT_EQ(re.ReplaceAllIn("banana", "aa"), "baanaanaa");
    EXPECT_EQ(re.Subject(), "baanaanaa");
    EXPECT_FALSE(re.HasMatch());
    EXPECT_EQ(re.Replacement(), "aa");
}

TEST(RegexReplacement, SearchingAfterReplaceAllInWithoutSetSubjectStaysInsideTheText) {
    TQvRegEx re;
    re.SetPattern("x+");
    // The run of x's is removed, so the old search position lies past the end of the new text;
    // MatchNext must just fail.
    EXPECT_EQ(re.ReplaceAllIn("axxxxxxxxb", ""), "ab");
    // The search state still describes the old text; the search must not read past the new one.
    EXPECT_FALSE(re.MatchNext());
    re.SetPattern("b");
    EXPECT_TRUE(re.Match());
}

TEST(RegexReplacement, WalkVisitsEveryOriginalMatchOnce) {
    // The shared instance works here as any other. Each ReplaceMatch returns the whole new text,
    // which the walk continues in, after the inserted piece.
    TQvRegEx& re = SharedRegex();
    std::string holder = "a1 A2 a3";
    re.SetSubject(holder);
    re.SetPattern("a(\\d)");
    std::vector<std::string> visited;
    while (re.MatchNext()) {
        visited.push_back(re.Submatch(1));
        // Longer than the match and itself a match of the pattern.
        holder = re.ReplaceMatch("[a$1a9]");
        EXPECT_FALSE(re.HasMatch());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(holder, "[a1a9] [a2a9] [a3a9]");
    EXPECT_EQ(re.Subject(), holder);
    // At the end SearchStop equals the length of the rewritten text.
    EXPECT_EQ(re.SearchStop(), static_cast<Pos>(holder.size()));
}

TEST(RegexReplacement, ReplaceMatchContinuesAfterShorterTextAndHonoursOnReplace) {
    TQvRegEx re;
    re.SetPattern("<b>(\\w+)</b>");
    re.SetSubject("<b>x</b>,<b>yy</b>.");
    ASSERT_TRUE(re.MatchNext());
    // "<b>x</b>" becomes the one byte "X", so the walk resumes at byte 2.
    EXPECT_EQ(re.ReplaceMatch("\\U1"), "X,<b>yy</b>.");
    EXPECT_EQ(re.SearchStart(), 2);
    EXPECT_EQ(re.Replacement(), "\\U1");

    // OnReplace gets the expanded text by reference and may rewrite it before insertion;
    // Replacement() keeps the raw "\U1".
    re.OnReplace = [](TQvRegEx&, std::string& with) { with = "(" + with + ")"; };
    ASSERT_TRUE(re.MatchNext());
    EXPECT_EQ(re.ReplaceMatch("$1"), "X,(yy).");
    // "(yy)" fills bytes 3 to 6 of "X,(yy).", so SearchStart is 7, SearchStop is the length 7, and
    // only "." is left.
    EXPECT_EQ(re.SearchStart(), 7);
    EXPECT_EQ(re.SearchStop(), 7);
    EXPECT_FALSE(re.MatchNext());
}

// --- Byte-wise matching ---------------------------------------------------------------------------

TEST(RegexBytes, MultiByteCharactersAreMatchedByteByByte) {
    TQvRegEx re;
    re.SetOptions(preCaseLess | preSingleLine);
    const std::string e = "\xC3\xA9"; // U+00E9 in UTF-8

    // The two-byte character needs two dots; a single dot cannot span it.
    re.SetPattern("^..$");
    re.SetSubject(e);
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchLength(), 2);
    re.SetPattern("^.$");
    EXPECT_FALSE(re.Match());

    re.SetPattern("<t [^>]+>");
    re.SetSubject("x<t a=\"" + e + "\">");
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchStart(), 2);
    // The match covers "<t a=\"", two bytes, then "\">": 6 + 2 + 2 = 10 bytes from byte 2.
    EXPECT_EQ(re.MatchLength(), 10);

    // Invalid UTF-8 and NUL bytes are just bytes.
    re.SetPattern("a.b");
    // The explicit length 4 keeps the NUL, which "." then matches like any byte.
    re.SetSubject(std::string("\xFF"
                              "a\0b",
                              4));
    ASSERT_TRUE(re.Match());
    EXPECT_EQ(re.MatchStart(), 2);

    // Replacements keep every byte.
    re.SetPattern("(\xC3\xA9)");
    // "\U" leaves these non-ASCII bytes as they are, so both expansions copy the captured bytes
    // unchanged.
    EXPECT_EQ(re.ReplaceAllIn("a" + e + "b", "[\\U1$1]"), "a[" + e + e + "]b");
    EXPECT_EQ(re.ReplaceAllIn("a" + e + "b", "[$1]"), "a[" + e + "]b");
}

// --- Large inputs ---------------------------------------------------------------------------------

TEST(RegexLarge, RepeatedGroupOverAMultiMegabyteListMatchesWhole) {
    std::string items;
    // 100000 list items make a multi-megabyte run that the repeated group must consume in one
    // match.
    for (int n = 0; n < 100000; ++n)
        items += "<li>item " + std::to_string(n) + "</li>\r\n";
    const std::string subject = "<p>x</p>" + items + "<p>y</p>";
    TQvRegEx& re = SharedRegex();
    re.SetPattern("((<li>.+?</li>\\s*)+)");
    re.SetSubject(subject);
    ASSERT_TRUE(re.Match());
    // "<p>x</p>" is 8 bytes, so the list starts at byte 9 and the match spans exactly the list.
    EXPECT_EQ(re.MatchStart(), 9);
    EXPECT_EQ(re.MatchLength(), static_cast<Pos>(items.size()));
}

TEST(RegexLarge, ReplaceAllInOverManyMatches) {
    std::string subject;
    // 200000 attribute-bearing tags test ReplaceAllIn through RegexReplaceAll at scale.
    for (int n = 0; n < 200000; ++n)
        subject += "<t xml:space=\"preserve\">w</t>";
    std::string expected;
    for (int n = 0; n < 200000; ++n)
        expected += "<t>w</t>";
    std::string text = subject;
    RegexReplaceAll(text, "<t [^>]+>", "<t>");
    EXPECT_EQ(text, expected);
}

TEST(RegexLarge, LazyScanAcrossTensOfMegabytesStillMatches) {
    // A lazy quantifier steps once per byte; the search limit must not cut a large document short.
    std::string subject = "<body>" + std::string(24 << 20, 'x') + "</body>";
    TQvRegEx& re = SharedRegex();
    re.SetPattern("<body>(.+?)</body>");
    re.SetSubject(std::move(subject));
    ASSERT_TRUE(re.Match());
    // The lazy group must span every filler byte.
    EXPECT_EQ(re.SubmatchLength(1), 24 << 20);
}
