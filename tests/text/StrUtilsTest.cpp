/*
 * Checks the quillet string helpers against fixed expectations and against the standard library's
 * own searches. The Pos functions count from 1 and give 0 for no hit, while FindByte, FindLiteral
 * and FindLiteralFolded count from 0 and give kNone. Most tests build a vector of Row values, so
 * each call runs while the table is built and expectRows only compares. Further tests trace
 * ForwardFinder's reuse of a cached hit and InPlaceEdit's front-to-back rewrite. A fixed-seed
 * generator drives a random comparison, so every run sees the same inputs.
 */
#include "text/StrUtils.h"

#include "text/Rebuild.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace quillet {
namespace {

using namespace std::string_literals;

// One row of a table whose cases call different functions: the call is made while the table is
// built, the row keeps what it gave and what it should give.
template <typename T>
struct Row {
    // Label streamed with a failing comparison, so one table can report which of its rows
    // differed.
    const char* name;
    // Filled by the call under test while the initializer list is built, before expectRows runs.
    T got;
    T want;
};

// Uses EXPECT rather than ASSERT, so every row of a table is checked and reported even after one
// fails.
template <typename T>
void expectRows(const std::vector<Row<T>>& rows) {
    for (const Row<T>& row : rows) {
        EXPECT_EQ(row.got, row.want) << row.name;
    }
}

// Copy clamps a start below 1 to 1 but keeps the count, so Copy("abcdef", -2, 3) gives "abc". A
// PTRDIFF_MAX count must stop at the end without the start plus count overflowing. The s suffix on
// the last row keeps the NUL inside the string, where a plain literal would end at it.
TEST(StrUtilsTest, CuttingFollowsTheClippingRule) {
    expectRows<std::string>({
        {"Copy start below 1 keeps the count", Copy("abcdef", -2, 3), "abc"},
        {"Copy start 0", Copy("abcdef", 0, 2), "ab"},
        {"Copy count past end stops", Copy("abcdef", 5, 10), "ef"},
        {"Copy start at last", Copy("abcdef", 6, 1), "f"},
        {"Copy start past end", Copy("abcdef", 7, 1), ""},
        {"Copy count 0", Copy("abcdef", 2, 0), ""},
        {"Copy count negative", Copy("abcdef", 2, -1), ""},
        {"Copy huge count", Copy("abcdef", 2, PTRDIFF_MAX), "bcdef"},
        {"LeftStr 0", LeftStr("abc", 0), ""},
        {"LeftStr -1", LeftStr("abc", -1), ""},
        {"LeftStr 2", LeftStr("abc", 2), "ab"},
        {"LeftStr past end", LeftStr("abc", 5), "abc"},
        {"RightStr 2", RightStr("abc", 2), "bc"},
        {"RightStr past length", RightStr("abc", 9), "abc"},
        {"RightStr 0", RightStr("abc", 0), ""},
        {"MidStr count 0 means to the end", MidStr("abcdef", 3, 0), "cdef"},
        {"MidStr count 2", MidStr("abcdef", 3, 2), "cd"},
        {"MidStr count 0 start below 1", MidStr("abcdef", -4, 0), "abcdef"},
        {"MidStr negative count", MidStr("abcdef", 3, -1), ""},
        {"MidStr start past end", MidStr("abcdef", 7, 0), ""},
        {"TailFrom past end", TailFrom("abc", 4), ""},
        {"TailFrom 0 is whole", TailFrom("abc", 0), "abc"},
        {"TailFrom most negative", TailFrom("abc", PTRDIFF_MIN), "abc"},
        {"TailFrom last", TailFrom("abc", 3), "c"},
        {"bytes kept", Copy("a\0\xff"s, 2, 2), "\0\xff"s},
    });
}

// Positions here count from 1. PosBefore accepts a hit only when position plus literal length is
// at most the limit: "<w>" at 3 gives 3 + 3 = 6, so limit 6 finds it and limit 5 does not. The "["
// and "{" row shows that case folding is not a blanket OR with 0x20 on every byte.
TEST(StrUtilsTest, ForwardSearches) {
    expectRows<Pos>({
        {"PosIn found", PosIn("xx<p>", "<p>"), 3},
        {"PosIn absent", PosIn("xx<p", "<p>"), 0},
        {"PosIn empty literal", PosIn("abc", ""), 0},
        {"PosIn literal longer than text", PosIn("ab", "abc"), 0},
        {"PosIn empty text", PosIn("", "a"), 0},
        {"PosIn at the very end", PosIn("abc", "bc"), 2},
        {"PosIn NUL byte", PosIn("a\0b"s, "\0b"s), 2},
        {"PosFrom skips earlier hit", PosFrom("a<p>b<p>", "<p>", 3), 6},
        {"PosFrom at the hit", PosFrom("a<p>b<p>", "<p>", 2), 2},
        {"PosFrom start past length", PosFrom("a<p>b<p>", "<p>", 9), 0},
        {"PosFrom start at length, literal would overrun", PosFrom("abc", "cd", 3), 0},
        {"PosFrom start below 1 counts as 1", PosFrom("abc", "a", 0), 1},
        {"PosFrom case-sensitive by default", PosFrom("<P>", "<p>", 1), 0},
        {"PosFrom ignoreCase folds the text", PosFrom("x<P>", "<p>", 1, true), 2},
        {"PosFrom ignoreCase folds the literal", PosFrom("xtbl", "TBL", 1, true), 2},
        {"PosFrom ignoreCase from start", PosFrom("Ab aB", "ab", 2, true), 4},
        {"PosFrom ignoreCase ASCII only", PosFrom("\xC4", "\xE4", 1, true), 0},
        {"PosFrom ignoreCase no folding of [ and {", PosFrom("[", "{", 1, true), 0},
        {"PosFrom ignoreCase overrun", PosFrom("xA", "ab", 1, true), 0},
        {"PosFirstOf smallest position wins over list order", PosFirstOf("..<b>..<a>", "<a>", "<b>", "<c>", 1), 3},
        {"PosFirstOf third literal", PosFirstOf("..<c>", "<a>", "<b>", "<c>", 1), 3},
        {"PosFirstOf from start", PosFirstOf("<a><b>", "<a>", "<b>", "<c>", 2), 4},
        {"PosFirstOf none", PosFirstOf("<d>", "<a>", "<b>", "<c>", 1), 0},
        {"PosFirstOf empty literals ignored", PosFirstOf("ab", "", "b", "", 1), 2},
        {"PosFirstOf all empty", PosFirstOf("ab", "", "", "", 1), 0},
        {"PosFirstOf different first bytes", PosFirstOf("xyz", "q", "z", "y", 1), 2},
        {"PosFirstOf start past end", PosFirstOf("ab", "a", "b", "c", 3), 0},
        {"PosBefore ends right at limit", PosBefore("..<w>..", "<w>", 1, 6), 3},
        {"PosBefore crosses limit", PosBefore("..<w>..", "<w>", 1, 5), 0},
        {"PosBefore later hit after a crossing one", PosBefore("<w><w>", "<w>", 2, 6), 0},
        {"PosBefore from start", PosBefore("<w><w>", "<w>", 2, 7), 4},
        {"PosBefore limit past end", PosBefore("ab", "b", 1, 100), 2},
        {"PosBefore limit 0", PosBefore("ab", "a", 1, 0), 0},
    });
}

// From is the last allowed starting position, and the match may run past it. From 0 stands for the
// text's length, and a negative from finds nothing. In "<tc><t" the trailing "<t" starts like the
// literal but is cut short by the end, and it must not be taken as a hit.
TEST(StrUtilsTest, BackwardSearch) {
    expectRows<Pos>({
        {"before from", LastPos("<tc>x<tc>y", "<tc>", 5), 1},
        {"at from", LastPos("<tc>x<tc>y", "<tc>", 6), 6},
        {"may extend past from", LastPos("<tc>x<tc>y", "<tc>", 7), 6},
        {"from 0 means length", LastPos("<tc>x<tc>y", "<tc>", 0), 6},
        {"from past length", LastPos("ab", "b", 50), 2},
        {"candidate with the first byte only", LastPos("<tc><t", "<tc>", 0), 1},
        {"at position 1", LastPos("abab", "ab", 2), 1},
        {"none", LastPos("abc", "x", 0), 0},
        {"nothing at or before from", LastPos("xab", "ab", 1), 0},
        {"from negative", LastPos("ab", "a", -1), 0},
        {"empty literal", LastPos("ab", "", 0), 0},
        {"literal longer than text", LastPos("ab", "abc", 0), 0},
    });
}

// TextBetween returns only what lies between the first open marker and the first close marker
// after it. SpanBetween returns the markers as well. With ignoreCase the markers are matched
// folded, but the result keeps the input's own letters.
TEST(StrUtilsTest, TextAndSpanBetweenMarkers) {
    expectRows<std::string>({
        {"between", TextBetween("x<b>yz</b>", "<b>", "</b>"), "yz"},
        {"close follows open directly", TextBetween("<a><b></b>", "<b>", "</b>"), ""},
        {"no close", TextBetween("x<b>y", "<b>", "</b>"), ""},
        {"no open", TextBetween("x</b>", "<b>", "</b>"), ""},
        {"close before open is not used", TextBetween("</b><b>y</b>", "<b>", "</b>"), "y"},
        {"first open only", TextBetween("<b>1</b><b>2</b>", "<b>", "</b>"), "1"},
        {"ignoreCase keeps the input's case", TextBetween("<B>Yz</b>", "<b>", "</B>", true), "Yz"},
        {"case-sensitive by default", TextBetween("<B>y</b>", "<b>", "</b>"), ""},
        {"span", SpanBetween("..<gridSpan val=\"2\"/>..", "<gridSpan", "/>"), "<gridSpan val=\"2\"/>"},
        {"span with close right after open", SpanBetween("x<a></a>", "<a>", "</a>"), "<a></a>"},
        {"span close must follow open", SpanBetween("/><g", "<g", "/>"), ""},
        {"span no open", SpanBetween("abc", "<g", "/>"), ""},
        {"span from start", SpanBetweenFrom("<g 1/><g 2/>", "<g", "/>", 2), "<g 2/>"},
        {"span from past the only open", SpanBetweenFrom("<g 1/>", "<g", "/>", 2), ""},
    });
}

// After each hit the scan resumes past the replaced stretch, so "aaa" with "aa" gives "ba" and the
// inserted text is never searched again.
TEST(StrUtilsTest, ReplaceAllTakesOccurrencesLeftToRightWithoutOverlap) {
    expectRows<std::string>({
        {"case-sensitive", ReplaceAll("W:P w:r", "w:", ""), "W:P r"},
        {"ignoreCase", ReplaceAll("W:P w:r", "w:", "", true), "P r"},
        {"file extension", ReplaceAll("Report.DOCX", ".docx", ".htm", true), "Report.htm"},
        {"ignoreCase keeps unmatched case", ReplaceAll("AbXaB", "ab", "-", true), "-X-"},
        {"no overlap", ReplaceAll("aaa", "aa", "b"), "ba"},
        {"replacement is not rescanned", ReplaceAll("aXa", "a", "aa"), "aaXaa"},
        {"growing", ReplaceAll("<p><p>", "<p>", "<p class=x>"), "<p class=x><p class=x>"},
        {"at both ends", ReplaceAll("abXab", "ab", ""), "X"},
        {"absent", ReplaceAll("abc", "x", "y"), "abc"},
        {"empty find", ReplaceAll("abc", "", "y"), "abc"},
        {"empty text", ReplaceAll("", "a", "y"), ""},
        {"NUL and high bytes", ReplaceAll("\0\xff\0"s, "\0"s, "\xfe"), "\xfe\xff\xfe"},
    });
}

// 8 texts by 6 edits by 2 case modes gives 96 comparisons. Some edits drop text, shorten it or
// grow it ("<p>" to "<p class=x>"), so the in-place version must handle output both shorter and
// longer than its input.
TEST(StrUtilsTest, ReplaceAllInPlaceGivesTheBytesOfReplaceAll) {
    const char* texts[] = {"W:P w:r", "aaa", "aXa", "<p><p>", "abXab", "abc", "", "AbXaB"};
    const std::array<std::pair<const char*, const char*>, 6> edits{
        {{"w:", ""}, {"aa", "b"}, {"a", "aa"}, {"<p>", "<p class=x>"}, {"ab", ""}, {"ab", "-"}}};
    for (const char* text : texts) {
        for (const auto& [find, replacement] : edits) {
            for (const bool ignoreCase : {false, true}) {
                std::string inPlace = text;
                ReplaceAllInPlace(inPlace, find, replacement, ignoreCase);
                EXPECT_EQ(inPlace, ReplaceAll(text, find, replacement, ignoreCase))
                    << text << " / " << find << " / " << ignoreCase;
            }
        }
    }
}

// A walk of forward searches asks again only when its start has passed the hit, or went back;
// every answer is that of a fresh search.
std::size_t g_searches = 0;
// Has the search signature ForwardFinder takes. It counts each call in g_searches, then defers to
// FindLiteral.
std::size_t countedSearch(std::string_view text, std::string_view literal, std::size_t from) {
    ++g_searches;
    return FindLiteral(text, literal, from);
}

// Hits of "</a>" sit at 6 and 13. From(0) searches and finds 6, and starts 3 and 6 reuse it. Start
// 7 has passed it, so a second search finds 13, which serves start 13. Start 14 searches a third
// time and finds nothing, and that empty answer also serves 16. Start 2 went back, so a fourth
// search runs.
TEST(StrUtilsTest, ForwardFinderSearchesOnlyWhenItMust) {
    const std::string_view text = "<a><b></a><c></a>";
    ForwardFinder end(text, "</a>", countedSearch);
    // Reset after construction, so only the searches that from() makes are counted.
    g_searches = 0;
    const std::pair<std::size_t, std::size_t> asked[] = {
        // start, searches made so far
        {0, 1}, {3, 1}, {6, 1}, {7, 2}, {13, 2}, {14, 3}, {16, 3}, {2, 4},
    };
    for (const auto& [start, searches] : asked) {
        EXPECT_EQ(end.from(start), FindLiteral(text, "</a>", start)) << start;
        EXPECT_EQ(g_searches, searches) << start;
    }
}

// Edits in place: stretches dropped, replaced by shorter texts, and bytes of the unread part moved
// towards the front, as the bookmark rewrite does; no edit leaves the text as it was.
TEST(StrUtilsTest, InPlaceEditRewritesFrontToBack) {
    // The value "a-b" begins at byte 29, and the writes up to then fill only 10 bytes, so the
    // still-unread source can be read through the view in. skipTo(value + 6) jumps past the
    // value's closing quote and "/>" to "y". Replace then copies "y" and drops everything from the
    // bookmarkEnd tag up to "z". Finish carries "z" over and trims the string.
    std::string text = R"(x<bookmarkStart id="1" name="a-b"/>y<bookmarkEnd id="1"/>z)";
    const std::string before = text;
    const std::size_t start = text.find("<bookmarkStart");
    const std::size_t value = text.find("a-b");
    const std::size_t end = text.find("<bookmarkEnd");
    const std::string_view in(text);
    InPlaceEdit edit(text);
    edit.keep(start);
    edit.put("<a name=\"");
    edit.put(in.substr(value, 3));
    edit.put("\"/>");
    edit.skipTo(value + 6);
    edit.replace(end, before.find('z'));
    edit.finish();
    EXPECT_EQ(text, R"(x<a name="a-b"/>yz)");

    std::string untouched = before;
    // With no keep, put or skip, finish must give back every byte unchanged.
    InPlaceEdit none(untouched);
    none.finish();
    EXPECT_EQ(untouched, before);
}

// The literal searches test many places at once over long texts; every place, every letter case
// and both ends of the text must still be found as a plain byte-by-byte search finds them.
TEST(StrUtilsTest, LiteralSearchesAgreeWithAPlainSearch) {
    // Includes a NUL and a byte above 0x7F, plus letters in both cases, so searches meet bytes
    // that folding must leave alone. The s suffix keeps the NUL.
    const std::string alphabet = "<>/tTpP aA\0\xe9"s;
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t bound) {
        // A 32-bit linear congruential step. Its low bits repeat with short periods, so the shift
        // drops them before the modulo.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    // Folds only ASCII A to Z, the same folding the ignoreCase cases above expect.
    const auto fold = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        // Every third round allows up to 1999 bytes, so long stretches are searched as well as
        // short ones.
        const std::size_t length = round % 3 == 0 ? next(2000) : next(80);
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
        std::string literal;
        // Mostly short literals, as markup searches use, some long enough to reach past a block.
        const std::size_t literalLength = 1 + next(round % 4 == 0 ? 20 : 5);
        for (std::size_t i = 0; i < literalLength; ++i)
            literal += alphabet[next(static_cast<std::uint32_t>(alphabet.size()))];
        // Half the time a piece of the text, letters in either case, so that long literals are found.
        if (round % 2 == 1 && text.size() > literalLength) {
            // The start is below text.size() - literalLength, so the substring always has its full
            // length.
            literal = text.substr(next(static_cast<std::uint32_t>(text.size() - literalLength)), literalLength);
            for (char& c : literal)
                if (((c | 0x20) == 'a' || (c | 0x20) == 't' || (c | 0x20) == 'p') && next(3) == 0)
                    c = static_cast<char>(c ^ 0x20);
        }
        const std::string foldedText = fold(text);
        const std::string foldedLiteral = fold(literal);
        // Steps of 1 to 300 bytes, running through size + 1, so starts at the end and one past it
        // are checked too. std::string::find gives npos for those.
        for (std::size_t from = 0; from <= text.size() + 1; from += 1 + next(300)) {
            const std::size_t want = text.find(literal, from);
            EXPECT_EQ(FindLiteral(text, literal, from), want) << text << " / " << literal << " / " << from;
            const std::size_t wantFolded = foldedText.find(foldedLiteral, from);
            EXPECT_EQ(FindLiteralFolded(text, literal, from), wantFolded) << text << " / " << literal << " / " << from;
            // The 1-based PosFrom is only checked for starts that map to positions 1 through size
            // + 1.
            if (from > text.size())
                continue;
            const Pos gotFolded = PosFrom(text, literal, static_cast<Pos>(from) + 1, true);
            EXPECT_EQ(gotFolded, wantFolded == std::string::npos ? 0 : static_cast<Pos>(wantFolded) + 1)
                << text << " / " << literal << " / " << from;
        }
    }
}

// A start at or past the end finds nothing, however close to npos it lies: a block test that added
// the block's length to such a start wrapped round and read before the text.
TEST(StrUtilsTest, SearchesFromPastTheEndFindNothing) {
    // Starts range from the length up to values just below kNone and kNone itself, so any block
    // test that adds a length to the start would wrap around.
    const std::string text(40, 'a');
    const std::size_t starts[] = {text.size(), text.size() + 1, kNone - 16, kNone - 15, kNone - 8, kNone - 1, kNone};
    for (const std::size_t from : starts) {
        EXPECT_EQ(FindByte(text, from, 'a'), kNone) << from;
        EXPECT_EQ(FindLiteral(text, "a", from), kNone) << from;
        EXPECT_EQ(FindLiteral(text, "aa", from), kNone) << from;
        EXPECT_EQ(FindLiteralFolded(text, "A", from), kNone) << from;
        EXPECT_EQ(FindLiteralFolded(text, "AA", from), kNone) << from;
    }
    // The last byte must still be found when the start is exactly on it.
    EXPECT_EQ(FindByte(text, text.size() - 1, 'a'), text.size() - 1);
    EXPECT_EQ(FindByte(text, 3, 'b'), kNone);
}

TEST(StrUtilsTest, SplitStringQuirks) {
    struct Case {
        const char* text;
        const char* separator;
        StringList want;
    };
    // A trailing separator longer than one byte still yields an empty last item ("b</li>"), while
    // a trailing one-byte separator stays inside the last item.
    const Case cases[] = {
        {"a<tc>b<tc>c", "<tc>", {"a", "b", "c"}},
        {"abc", "<tc>", {"abc"}},
        {"<tc>b", "<tc>", {"", "b"}},
        {"b</li>", "</li>", {"b", ""}},
        // The byte after a separator is passed over, so a doubled separator splits once.
        {"a,,b", ",", {"a", ",b"}},
        {"a<>x<>b", "<>", {"a", "x", "b"}},
        {"a<><>b", "<>", {"a", "<>b"}},
        {"a<>x<>", "<>", {"a", "x", ""}},
        // The last byte never starts a separator.
        {"a,b,", ",", {"a", "b,"}},
        {",", ",", {","}},
        {",a", ",", {"", "a"}},
        {"", ",", {""}},
        {"a,b", "", {"a,b"}},
        {"ab", "abc", {"ab"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitString(c.text, c.separator), c.want) << '"' << c.text << "\" by \"" << c.separator << '"';
    }
}

TEST(StrUtilsTest, JoinPutsTheSeparatorBetweenItems) {
    expectRows<std::string>({
        {"list with empty item", JoinList({"a", "", "b"}, ";"), "a;;b"},
        {"empty list", JoinList({}, ";"), ""},
        {"single item", JoinList({"a"}, ";"), "a"},
        {"only empty items", JoinList({"", ""}, ", "), ", "},
        {"long separator", JoinList({"a", "b"}, "<br>"), "a<br>b"},
    });
    // With an empty separator the nine slots come out as the plain concatenation of their texts.
    const std::array<std::string, 9> slots{"a:1;", "", "b:2;", "", "", "", "", "", "c:3;"};
    EXPECT_EQ(JoinArray(slots, ""), "a:1;b:2;c:3;");
    // A span with no items gives an empty string, whatever the separator.
    EXPECT_EQ(JoinArray(std::span<const std::string>(), "x"), "");
}

// Stretches are 1-based and inclusive, and each one is written at writePos, which then moves past
// it. Here "234" goes to 1..3, then "0" to 4, then "789" to 5..7, leaving writePos at 8. The
// buffer may grow past writePos - 1, so it is trimmed before the comparison.
TEST(StrUtilsTest, AppendRangeCopiesStretchesAndGrowsTheBuffer) {
    const std::string source = "0123456789";
    std::string buffer(1, '\0');
    Pos writePos = 1;
    AppendRange(buffer, writePos, source, 3, 5);
    AppendRange(buffer, writePos, source, 5, 4); // last = first - 1: nothing
    EXPECT_EQ(writePos, 4);
    AppendRange(buffer, writePos, source, 1, 1);
    AppendRange(buffer, writePos, source, 8, 10);
    EXPECT_EQ(writePos, 8);
    ASSERT_GE(static_cast<Pos>(buffer.size()), writePos);
    buffer.resize(static_cast<std::size_t>(writePos - 1));
    EXPECT_EQ(buffer, "2340789");

    // A stretch reaching outside the source is clipped instead of read out of bounds.
    std::string clipped(4, '.');
    Pos clippedPos = 2;
    // The stretch -1..2 is clipped to 1..2 and writes "01" at 2..3. Then 9..40 writes "89", and
    // 11..12 lies wholly past the 10-byte source and writes nothing, so clippedPos ends at 6.
    AppendRange(clipped, clippedPos, source, -1, 2);
    AppendRange(clipped, clippedPos, source, 9, 40);
    AppendRange(clipped, clippedPos, source, 11, 12);
    EXPECT_EQ(clippedPos, 6);
    EXPECT_EQ(clipped.substr(0, 5), ".0189");
}

// Inputs of several megabytes: a walk that calls a search once per element, and sweeps that grow
// their output in small steps. Their cost is measured by the benchmarks; here the results count.
TEST(StrUtilsTest, WholeTextOperationsOnLargeInputs) {
    // 200000 copies of an 11-byte paragraph make about 2.2 MB.
    constexpr int kParagraphs = 200000;
    std::string text;
    for (int i = 0; i < kParagraphs; ++i) {
        text += "<p>Word</p>";
    }

    int walked = 0;
    // Only "<p>" occurs in the text, so each step of the walk moves to the next paragraph.
    for (Pos p = PosFirstOf(text, "<p>", "<tbl>", "<sect>", 1); p != 0;
         p = PosFirstOf(text, "<p>", "<tbl>", "<sect>", p + 1)) {
        ++walked;
    }
    EXPECT_EQ(walked, kParagraphs);

    int walkedFolded = 0;
    for (Pos p = PosFrom(text, "WORD", 1, true); p != 0; p = PosFrom(text, "WORD", p + 1, true)) {
        ++walkedFolded;
    }
    EXPECT_EQ(walkedFolded, kParagraphs);

    int walkedBack = 0;
    // The loop body runs only while p > 1, so the hit at position 1 ends the walk uncounted,
    // leaving one fewer than the paragraph count.
    for (Pos p = LastPos(text, "<p>", 0); p > 1; p = LastPos(text, "<p>", p - 1)) {
        ++walkedBack;
    }
    EXPECT_EQ(walkedBack, kParagraphs - 1);

    const std::string replaced = ReplaceAll(text, "<P>", "<p class=a>", true);
    // Each replacement adds 11 - 3 = 8 bytes, and the folded search must match "<P>" against
    // "<p>".
    EXPECT_EQ(replaced.size(), text.size() + kParagraphs * 8u);
    // The text ends with the four-byte "</p>", so one empty item follows the last paragraph.
    EXPECT_EQ(SplitString(text, "</p>").size(), kParagraphs + 1u);

    std::string buffer(1, '\0');
    Pos writePos = 1;
    // Copies one byte per call, so the buffer grows in the smallest steps, and the result must
    // still equal the text.
    for (Pos i = 1; i <= static_cast<Pos>(text.size()); ++i) {
        AppendRange(buffer, writePos, text, i, i);
    }
    buffer.resize(static_cast<std::size_t>(writePos - 1));
    EXPECT_EQ(buffer, text);
}

} // namespace
} // namespace quillet
