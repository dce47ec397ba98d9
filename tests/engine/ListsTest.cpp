// Numbered paragraphs into lists: list items, runs wrapped by the numbering's kind, nesting by level.
// Inputs are paragraphs as the list passes receive them (prefixes gone, "<p>" start tags).

#include "engine/ListNumbering.h"
#include "engine/Passes.h"
#include "text/Errors.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Abstract numbering 0: decimal at level 0, bullet below. 1: bullet. Instance 1 uses 0, 2 uses 1;
// instance 10 (before 1, so that the prefix "1" finds it first) uses 1.
constexpr const char* kNumbering =
    R"(<numbering><abstractNum abstractNumId="0"><lvl ilvl="0"><numFmt val="decimal"/></lvl>)"
    R"(<lvl ilvl="1"><numFmt val="bullet"/></lvl></abstractNum>)"
    R"(<abstractNum abstractNumId="1"><lvl ilvl="0"><numFmt val="bullet"/></lvl></abstractNum>)"
    R"(<num numId="2"><abstractNumId val="1"/></num><num numId="1"><abstractNumId val="0"/></num>)"
    R"(<num numId="30"><abstractNumId val="1"/></num><num numId="3"><abstractNumId val="0"/></num></numbering>)";

// A numbered paragraph at a level of a numbering instance.
std::string item(int level, int numId, const std::string& text) {
    return "<p><pPr><numPr><ilvl val=\"" + std::to_string(level) + "\"/><numId val=\"" + std::to_string(numId) +
           "\"/></numPr></pPr><r>" + text + "</r></p>";
}

std::string plain(const std::string& text) {
    return "<p><r>" + text + "</r></p>";
}

std::string li(const std::string& paragraph) {
    return "<li>" + paragraph + "</li>";
}

std::string runLists(const std::string& body, const std::string& numbering = kNumbering,
                     const std::string& styles = "") {
    ConversionContext ctx;
    SetDocumentDefaults(ctx);
    ctx.numberingText = numbering;
    ctx.stylesText = styles;
    BuildStyleTable(ctx);
    ctx.workText = body;
    ListItemPass(ctx);
    ListBuildPass(ctx);
    return ctx.workText;
}

TEST(ListsTest, NestingFollowsTheLevelSteps) {
    const std::string a = item(0, 1, "A"), b = item(1, 1, "B"), c = item(1, 1, "C"), d = item(0, 1, "D");
    // Levels 0, 1, 1, 0 of a decimal numbering whose level 1 is a bullet: the nested list takes
    // the kind of its own level.
    EXPECT_EQ(runLists(a + b + c + d), "<ol>" + li(a) + "<ul>" + li(b) + li(c) + "</ul>" + li(d) + "</ol>");
    // A list ending deeper than it starts closes its nested list before its own end tag.
    EXPECT_EQ(runLists(a + b), "<ol>" + li(a) + "<ul>" + li(b) + "</ul></ol>");
    // A step of two levels opens one list; the step back closes it. Level 2 is not defined: the
    // kind of the numbering's first level.
    const std::string deep = item(2, 1, "C");
    EXPECT_EQ(runLists(a + deep + d), "<ol>" + li(a) + "<ol>" + li(deep) + "</ol>" + li(d) + "</ol>");
}

TEST(ListsTest, KindComesFromTheFirstLevelOfTheFirstItemsNumbering) {
    const std::string one = item(0, 1, "x"), two = item(0, 2, "y");
    const std::pair<std::string, std::string> cases[] = {
        {one + one, "<ol>" + li(one) + li(one) + "</ol>"},
        {two + two, "<ul>" + li(two) + li(two) + "</ul>"},
        // Adjacent items of two numberings form one run of the first one's kind.
        {two + "\r\n " + one, "<ul>" + li(two) + "\r\n " + li(one) + "</ul>"},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(runLists(body), expected) << body;
}

TEST(ListsTest, ListTagMatchesIdentifiersAsPrefixes) {
    ConversionContext ctx;
    ctx.numberingText = kNumbering;
    const std::pair<const char*, const char*> cases[] = {
        {R"(<numId val="1"/>)", "ol"},
        {R"(<numId val="2"/>)", "ul"},
        // "3" finds the instance "30" first, which uses the bullet numbering.
        {R"(<numId val="3"/>)", "ul"},
        // An identifier numbering.xml lacks: no instance, so the empty abstract identifier finds
        // the first abstract numbering, whose first level is decimal.
        {R"(<numId val="7"/>)", "ol"},
        // An empty identifier finds the first instance ("2", bullet).
        {R"(<numId val=""/>)", "ul"},
        {"no identifier", "ul"},
    };
    for (const auto& [text, tag] : cases)
        EXPECT_EQ(ListTag(ctx, text), tag) << text;
    // Without numbering definitions every list is unordered.
    ctx.numberingText.clear();
    EXPECT_EQ(ListTag(ctx, R"(<numId val="1"/>)"), "ul");
}

TEST(ListsTest, OnlyNumberedParagraphsWithTextAreItems) {
    const std::string a = item(0, 1, "A"), b = item(0, 1, "B");
    const std::string empty =
        R"(<p><pPr><numPr><ilvl val="0"/><numId val="1"/></numPr></pPr><r><rPr><b/></rPr></r></p>)";
    const std::string blank = item(0, 1, " ");
    const std::string switchedOff = item(0, 0, "off");
    // A numbered paragraph without text, or with numbering identifier 0, ends the run before it
    // (the one without text takes a number).
    EXPECT_EQ(runLists(a + empty + b), "<ol>" + li(a) + "</ol>" + empty + "<ol start=3>" + li(b) + "</ol>");
    EXPECT_EQ(runLists(a + switchedOff + b), "<ol>" + li(a) + "</ol>" + switchedOff + "<ol start=2>" + li(b) + "</ol>");
    // A blank is text.
    EXPECT_EQ(runLists(blank), "<ol>" + li(blank) + "</ol>");
    // Any other text between items ends the run.
    EXPECT_EQ(runLists(a + plain("p") + b), "<ol>" + li(a) + "</ol>" + plain("p") + "<ol start=2>" + li(b) + "</ol>");
}

TEST(ListsTest, ListsPresentAndNothingElseChangesWithoutNumbering) {
    ConversionContext ctx;
    ctx.listsPresent = true;
    ctx.numberingText = kNumbering;
    ctx.workText = plain("a") + plain("b");
    ListItemPass(ctx);
    EXPECT_FALSE(ctx.listsPresent);
    ListBuildPass(ctx);
    EXPECT_EQ(ctx.workText, plain("a") + plain("b"));

    // Only switched-off numbering: the flag is set, but there is nothing to wrap.
    ctx.workText = item(0, 0, "a");
    ListItemPass(ctx);
    EXPECT_TRUE(ctx.listsPresent);
    ListBuildPass(ctx);
    EXPECT_EQ(ctx.workText, item(0, 0, "a"));
}

TEST(ListsTest, RunsOfTheSameTextAreEachWrappedOnce) {
    const std::string a = item(0, 1, "same");
    const std::string run = "<ol>" + li(a) + "</ol>";
    EXPECT_EQ(runLists(a + plain("p") + a + plain("q") + a),
              run + plain("p") + "<ol start=2>" + li(a) + "</ol>" + plain("q") + "<ol start=3>" + li(a) + "</ol>");
    // A one-item run whose text recurs inside a longer run wraps only itself.
    const std::string b = item(0, 2, "b");
    EXPECT_EQ(runLists(a + plain("p") + b + a), run + plain("p") + "<ul>" + li(b) + li(a) + "</ul>");
}

TEST(ListsTest, ListsCloseOnlyWhatTheyOpened) {
    const std::string a = item(0, 1, "A"), b = item(1, 2, "B"), c = item(1, 1, "C"), d = item(0, 1, "D");
    // A list that starts deeper than it goes on stays one list, of its first item's level, also
    // after another list has opened and closed a nested one.
    EXPECT_EQ(runLists(c + d), "<ul>" + li(c) + li(d) + "</ul>");
    EXPECT_EQ(runLists(a + b + plain("p") + c + d),
              "<ol>" + li(a) + "<ul>" + li(b) + "</ul></ol>" + plain("p") + "<ul>" + li(c) + li(d) + "</ul>");
}

TEST(ListsTest, LevelElementMayBeMissingButNotMalformed) {
    const std::string noLevel = R"(<p><pPr><numPr><numId val="1"/></numPr></pPr><r>x</r></p>)";
    const std::string nested = item(1, 1, "y");
    EXPECT_EQ(runLists(noLevel + nested), "<ol>" + li(noLevel) + "<ul>" + li(nested) + "</ul></ol>");

    for (const char* level : {"one", "", "1.5"}) {
        const std::string bad =
            std::string(R"(<p><pPr><numPr><ilvl val=")") + level + R"("/><numId val="1"/></numPr></pPr><r>x</r></p>)";
        try {
            runLists(bad);
            ADD_FAILURE() << "no error for level '" << level << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("List level '") + level + "' is not a valid integer value");
        }
    }
}

// Word's numbers: abstract numbering 0 is decimal, lowerLetter, lowerRoman, upperRoman on levels 0
// to 3; 1 holds bullets ("o", the symbol font's square U+F0A7 as a character reference, U+25AA,
// U+2022); 2 is upperLetter from 3. Instances 1 and 5 share numbering 0, 5 restarting level 0 at
// 10; 3 uses 1, 4 uses 2; 6 points to a numbering that does not exist.
constexpr const char* kWordNumbering =
    R"(<numbering><abstractNum abstractNumId="0"><lvl ilvl="0"><start val="1"/><numFmt val="decimal"/></lvl>)"
    R"(<lvl ilvl="1"><numFmt val="lowerLetter"/></lvl><lvl ilvl="2"><numFmt val="lowerRoman"/></lvl>)"
    R"(<lvl ilvl="3"><numFmt val="upperRoman"/></lvl></abstractNum>)"
    R"(<abstractNum abstractNumId="1"><lvl ilvl="0"><numFmt val="bullet"/><lvlText val="o"/></lvl>)"
    R"(<lvl ilvl="1"><numFmt val="bullet"/><lvlText val="&#xF0A7;"/></lvl>)"
    R"(<lvl ilvl="2"><numFmt val="bullet"/><lvlText val="▪"/></lvl>)"
    R"(<lvl ilvl="3"><numFmt val="bullet"/><lvlText val="•"/></lvl></abstractNum>)"
    R"(<abstractNum abstractNumId="2"><lvl ilvl="0"><start val="3"/><numFmt val="upperLetter"/></lvl></abstractNum>)"
    R"(<num numId="1"><abstractNumId val="0"/></num><num numId="3"><abstractNumId val="1"/></num>)"
    R"(<num numId="4"><abstractNumId val="2"/></num><num numId="6"><abstractNumId val="9"/></num>)"
    R"(<num numId="5"><abstractNumId val="0"/><lvlOverride ilvl="0"><startOverride val="10"/></lvlOverride></num>)"
    R"(</numbering>)";

std::string words(const std::string& body) {
    return runLists(body, kWordNumbering);
}

TEST(ListsTest, InterruptedListsGoOnWithWordsNumber) {
    const std::string a = item(0, 1, "a"), b = item(0, 1, "b"), c = item(0, 1, "c");
    const std::string empty = R"(<p><pPr><numPr><ilvl val="0"/><numId val="1"/></numPr></pPr></p>)";
    // A plain paragraph ends the list; the next one starts where the count stands.
    EXPECT_EQ(words(a + b + plain("p") + c),
              "<ol>" + li(a) + li(b) + "</ol>" + plain("p") + "<ol start=3>" + li(c) + "</ol>");
    // A numbered paragraph without text is no item, but it takes a number.
    EXPECT_EQ(words(a + empty + c), "<ol>" + li(a) + "</ol>" + empty + "<ol start=3>" + li(c) + "</ol>");
    // Numbering switched off takes none.
    const std::string off = item(0, 0, "off");
    EXPECT_EQ(words(a + off + c), "<ol>" + li(a) + "</ol>" + off + "<ol start=2>" + li(c) + "</ol>");
}

TEST(ListsTest, StartValuesAndOverrides) {
    const std::string a = item(0, 1, "a"), b = item(0, 1, "b"), c = item(0, 5, "c"), d = item(0, 5, "d");
    const std::string e = item(0, 1, "e"), f = item(0, 5, "f");
    // Instance 5 restarts the shared counter at 10 on its first item only; instance 1 then counts
    // on from there, as does instance 5 again.
    EXPECT_EQ(words(a + b + plain("p") + c + d + plain("q") + e + plain("r") + f),
              "<ol>" + li(a) + li(b) + "</ol>" + plain("p") + "<ol start=10>" + li(c) + li(d) + "</ol>" + plain("q") +
                  "<ol start=12>" + li(e) + "</ol>" + plain("r") + "<ol start=13>" + li(f) + "</ol>");
    // A level's own start value; an instance whose numbering is missing counts from 1, with the
    // kind of the earlier rule (no format to read: an unordered list).
    const std::string g = item(0, 4, "g"), h = item(0, 6, "h");
    EXPECT_EQ(words(g + item(0, 4, "g2")), "<ol type=A start=3>" + li(g) + li(item(0, 4, "g2")) + "</ol>");
    EXPECT_EQ(words(h), "<ul>" + li(h) + "</ul>");
}

TEST(ListsTest, LevelFormatsResetsAndClimbingBack) {
    const auto at = [](int level, const std::string& text) { return item(level, 1, text); };
    const std::string a = at(0, "a"), b = at(1, "b"), c = at(2, "c"), d = at(3, "d"), e = at(0, "e");
    // Each nested list takes its own level's format; climbing back three levels at once closes all
    // three, so the next item lands in the outer list.
    EXPECT_EQ(words(a + b + c + d + e), "<ol>" + li(a) + "<ol type=a>" + li(b) + "<ol type=i>" + li(c) + "<ol type=I>" +
                                            li(d) + "</ol></ol></ol>" + li(e) + "</ol>");
    // A list ending three levels deep closes all three before its own end tag.
    EXPECT_EQ(words(a + b + c + d), "<ol>" + li(a) + "<ol type=a>" + li(b) + "<ol type=i>" + li(c) + "<ol type=I>" +
                                        li(d) + "</ol></ol></ol></ol>");
    // An item resets every deeper level: the second nested list counts from 1 again, while an
    // interrupted one goes on.
    const std::string b2 = at(1, "b2"), b3 = at(1, "b3");
    EXPECT_EQ(words(a + b + b2 + e + b3), "<ol>" + li(a) + "<ol type=a>" + li(b) + li(b2) + "</ol>" + li(e) +
                                              "<ol type=a>" + li(b3) + "</ol></ol>");
    EXPECT_EQ(words(a + b + plain("p") + b2), "<ol>" + li(a) + "<ol type=a>" + li(b) + "</ol></ol>" + plain("p") +
                                                  "<ol type=a start=2>" + li(b2) + "</ol>");
    // Back from level 2 to level 1: the level-2 list closes and a level-1 list opens.
    EXPECT_EQ(words(a + c + b), "<ol>" + li(a) + "<ol type=i>" + li(c) + "</ol><ol type=a>" + li(b) + "</ol></ol>");
    // A list starting deeper than it goes on stays one list.
    EXPECT_EQ(words(b + a + b2), "<ol type=a>" + li(b) + li(a) + "<ol type=a>" + li(b2) + "</ol></ol>");
}

TEST(ListsTest, BulletSymbolsGiveTheListType) {
    const auto bullet = [](int level) { return item(level, 3, "x" + std::to_string(level)); };
    const std::string o = bullet(0), square = bullet(1), small = bullet(2), dot = bullet(3);
    EXPECT_EQ(words(o + square + small + dot + o), "<ul type=circle>" + li(o) + "<ul type=square>" + li(square) +
                                                       "<ul type=square>" + li(small) + "<ul>" + li(dot) +
                                                       "</ul></ul></ul>" + li(o) + "</ul>");
    const std::pair<const char*, const char*> symbols[] = {
        {"\xEF\x82\xA7", "<ul type=square>"},
        {"&#61607;", "<ul type=square>"},
        {"■", "<ul type=square>"},
        {"&#111;", "<ul type=circle>"},
        {"oo", "<ul>"},
        {"", "<ul>"},
    };
    for (const auto& [symbol, tag] : symbols) {
        NumberingLevel level;
        level.format = "bullet";
        level.text = symbol;
        EXPECT_EQ(ListStartTag({1, &level}, "ol"), tag) << symbol;
    }
}

// Styles: ListNum numbers through instance 1 at level 0, Derived is based on it, Sub gives level 1,
// Off switches numbering off, and Plain has none.
constexpr const char* kNumberingStyles =
    R"(<styles><style type="paragraph" styleId="ListNum"><pPr><numPr><numId val="1"/></numPr></pPr></style>)"
    R"(<style type="paragraph" styleId="Derived"><basedOn val="ListNum"/></style>)"
    R"(<style type="paragraph" styleId="Sub"><basedOn val="ListNum"/><pPr><numPr><ilvl val="1"/><numId val="1"/></numPr></pPr></style>)"
    R"(<style type="paragraph" styleId="Off"><basedOn val="ListNum"/><pPr><numPr><numId val="0"/></numPr></pPr></style>)"
    R"(<style type="paragraph" styleId="Plain"/></styles>)";

std::string styled(const std::string& style, const std::string& text, const std::string& own = "") {
    return "<p><pPr><pStyle val=\"" + style + "\"/>" + own + "</pPr><r>" + text + "</r></p>";
}

TEST(ListsTest, NumberingComesFromTheParagraphStyle) {
    const auto withNumbering = [](const std::string& style, const std::string& text, const std::string& numPr) {
        return styled(style, text, numPr);
    };
    const std::string level0 = R"(<numPr><ilvl val="0"/><numId val="1"/></numPr>)";
    const std::string level1 = R"(<numPr><ilvl val="1"/><numId val="1"/></numPr>)";
    const std::string body = styled("ListNum", "a") + styled("Derived", "b") + styled("Sub", "c") +
                             styled("ListNum", "own", R"(<numPr><ilvl val="1"/></numPr>)") +
                             styled("ListNum", "off", R"(<numPr><numId val="0"/></numPr>)") + styled("Off", "x") +
                             styled("Plain", "y") + styled("Missing", "z") + styled("ListNum", "d");
    const std::string want =
        "<ol>" + li(withNumbering("ListNum", "a", level0)) + li(withNumbering("Derived", "b", level0)) + "<ol type=a>" +
        li(withNumbering("Sub", "c", level1)) +
        // Its own element gives the level, the style the identifier.
        li(styled("ListNum", "own", R"(<numPr><ilvl val="1"/><numId val="1"/></numPr>)")) + "</ol></ol>" +
        styled("ListNum", "off", R"(<numPr><numId val="0"/></numPr>)") + styled("Off", "x") + styled("Plain", "y") +
        styled("Missing", "z") + "<ol start=3>" + li(withNumbering("ListNum", "d", level0)) + "</ol>";
    EXPECT_EQ(runLists(body, kWordNumbering, kNumberingStyles), want);
}

TEST(ListsTest, ManyItemsInOneRunAndManyRuns) {
    std::string oneRun, manyRuns, expectedMany;
    std::size_t deeperSteps = 0;
    for (int i = 0; i < 50000; ++i) {
        oneRun += item(i % 3, 1, std::to_string(i));
        deeperSteps += i % 3 != 0 ? 1 : 0;
        manyRuns += item(0, 1, "x") + plain("p");
        expectedMany += (i == 0 ? std::string("<ol>") : "<ol start=" + std::to_string(i + 1) + ">") +
                        li(item(0, 1, "x")) + "</ol>" + plain("p");
    }
    const std::string lists = runLists(oneRun);
    std::size_t items = 0, opened = 0;
    for (std::size_t at = lists.find("<li>"); at != std::string::npos; at = lists.find("<li>", at + 1))
        ++items;
    for (const char* open : {"<ol>", "<ul>"})
        for (std::size_t at = lists.find(open); at != std::string::npos; at = lists.find(open, at + 1))
            ++opened;
    EXPECT_EQ(items, 50000u);
    // Levels 0, 1, 2 over and over: one nested list opens at each deeper step, besides the outer list,
    // and each is closed again at the next step back.
    EXPECT_EQ(opened, 1 + deeperSteps);
    std::size_t closed = 0;
    for (const char* close : {"</ol>", "</ul>"})
        for (std::size_t at = lists.find(close); at != std::string::npos; at = lists.find(close, at + 1))
            ++closed;
    EXPECT_EQ(closed, opened);
    EXPECT_EQ(runLists(manyRuns), expectedMany);
}

} // namespace
} // namespace quillet
