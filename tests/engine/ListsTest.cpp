// Numbered paragraphs into lists: list items, runs wrapped by the numbering's kind, nesting by level.
// Inputs are paragraphs as the list passes receive them (prefixes gone, "<p>" start tags).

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

std::string runLists(const std::string& body, const std::string& numbering = kNumbering) {
    ConversionContext ctx;
    ctx.numberingText = numbering;
    ctx.workText = body;
    ListItemPass(ctx);
    ListBuildPass(ctx);
    return ctx.workText;
}

TEST(ListsTest, NestingFollowsTheLevelSteps) {
    const std::string a = item(0, 1, "A"), b = item(1, 1, "B"), c = item(1, 1, "C"), d = item(0, 1, "D");
    // Levels 0, 1, 1, 0 of a decimal numbering whose level 1 is a bullet: the nested list takes
    // the kind of the first level of its item's numbering.
    EXPECT_EQ(runLists(a + b + c + d), "<ol>" + li(a) + "<ol>" + li(b) + li(c) + "</ol>" + li(d) + "</ol>");
    // A list ending deeper than it starts closes its nested list before its own end tag.
    EXPECT_EQ(runLists(a + b), "<ol>" + li(a) + "<ol>" + li(b) + "</ol></ol>");
    // A step of two levels opens one list; the step back closes one.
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
    // A numbered paragraph without text, or with numbering identifier 0, ends the run before it.
    EXPECT_EQ(runLists(a + empty + b), "<ol>" + li(a) + "</ol>" + empty + "<ol>" + li(b) + "</ol>");
    EXPECT_EQ(runLists(a + switchedOff + b), "<ol>" + li(a) + "</ol>" + switchedOff + "<ol>" + li(b) + "</ol>");
    // A blank is text.
    EXPECT_EQ(runLists(blank), "<ol>" + li(blank) + "</ol>");
    // Any other text between items ends the run.
    EXPECT_EQ(runLists(a + plain("p") + b), "<ol>" + li(a) + "</ol>" + plain("p") + "<ol>" + li(b) + "</ol>");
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
    EXPECT_EQ(runLists(a + plain("p") + a + plain("q") + a), run + plain("p") + run + plain("q") + run);
    // A one-item run whose text recurs inside a longer run wraps only itself.
    const std::string b = item(0, 2, "b");
    EXPECT_EQ(runLists(a + plain("p") + b + a), run + plain("p") + "<ul>" + li(b) + li(a) + "</ul>");
}

TEST(ListsTest, ClosingTagsCarryOverFromListToList) {
    const std::string a = item(0, 1, "A"), b = item(1, 2, "B"), c = item(1, 1, "C"), d = item(0, 1, "D");
    // A list that starts deeper than it goes on is left alone while no list has opened a nested one...
    EXPECT_EQ(runLists(c + d), "<ol>" + li(c) + li(d) + "</ol>");
    // ...and once one has, it is rewritten too, closing with the tag of the nested list opened last.
    EXPECT_EQ(runLists(a + b + plain("p") + c + d),
              "<ol>" + li(a) + "<ul>" + li(b) + "</ul></ol>" + plain("p") + "<ol>" + li(c) + "</ul>" + li(d) + "</ol>");
}

TEST(ListsTest, LevelElementMayBeMissingButNotMalformed) {
    const std::string noLevel = R"(<p><pPr><numPr><numId val="1"/></numPr></pPr><r>x</r></p>)";
    const std::string nested = item(1, 1, "y");
    EXPECT_EQ(runLists(noLevel + nested), "<ol>" + li(noLevel) + "<ol>" + li(nested) + "</ol></ol>");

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

TEST(ListsTest, ManyItemsInOneRunAndManyRuns) {
    std::string oneRun, manyRuns, expectedMany;
    std::size_t deeperSteps = 0;
    for (int i = 0; i < 50000; ++i) {
        oneRun += item(i % 3, 1, std::to_string(i));
        deeperSteps += i % 3 != 0 ? 1 : 0;
        manyRuns += item(0, 1, "x") + plain("p");
        expectedMany += "<ol>" + li(item(0, 1, "x")) + "</ol>" + plain("p");
    }
    const std::string lists = runLists(oneRun);
    std::size_t items = 0, opened = 0;
    for (std::size_t at = lists.find("<li>"); at != std::string::npos; at = lists.find("<li>", at + 1))
        ++items;
    for (std::size_t at = lists.find("<ol>"); at != std::string::npos; at = lists.find("<ol>", at + 1))
        ++opened;
    EXPECT_EQ(items, 50000u);
    // Levels 0, 1, 2 over and over: one nested list opens at each deeper step, besides the outer list.
    EXPECT_EQ(opened, 1 + deeperSteps);
    EXPECT_EQ(runLists(manyRuns), expectedMany);
}

} // namespace
} // namespace quillet
