// Hostile documents convert in time proportional to their size, or fail with a clear message: huge
// lists, deep tables, a paragraph of countless runs, a large main part, elements that are never
// closed, field marks without their counterparts, list markup in the document itself, countless
// bookmarks, long chains of styles, countless footnotes and references that reach no note. The
// documents are generated at a size that converts in seconds; a search that went quadratic would
// take minutes here (bench/PathologicalBench.cpp shows the growth). Each test checks what the page
// must hold: every word of the document, the elements made of it, and a page no larger than the
// document.

#include "common/PageElements.h"
#include "common/PageText.h"
#include "common/PathologicalDocuments.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test::PackageTexts;
using test::Word;

std::size_t countOf(std::string_view text, std::string_view literal) {
    std::size_t n = 0;
    for (std::size_t at = text.find(literal); at != std::string_view::npos; at = text.find(literal, at + 1))
        ++n;
    return n;
}

// Whether the words first, first + 1, ... last - 1 (each "w" + its number, not followed by another
// digit) stand in text in that order.
::testing::AssertionResult wordsInOrder(std::string_view text, std::size_t first, std::size_t last) {
    std::size_t from = 0;
    for (std::size_t i = first; i < last; ++i) {
        const std::string word = Word(i);
        std::size_t at = text.find(word, from);
        while (at != std::string_view::npos && at + word.size() < text.size() && text[at + word.size()] >= '0' &&
               text[at + word.size()] <= '9')
            at = text.find(word, at + 1);
        if (at == std::string_view::npos)
            return ::testing::AssertionFailure() << word << " is missing or out of order";
        from = at + word.size();
    }
    return ::testing::AssertionSuccess();
}

// The page, checked for what every page must be: a whole page, not larger than the document.
std::string convert(const PackageTexts& texts, bool optimizeHtml = true) {
    std::string page = test::ConvertTexts(texts, optimizeHtml, optimizeHtml);
    EXPECT_TRUE(page.starts_with("<html>")) << page.substr(0, 100);
    EXPECT_TRUE(page.ends_with("</body></html>")) << page.substr(page.size() < 100 ? 0 : page.size() - 100);
    EXPECT_LE(page.size(), texts.document.size() + texts.styles.size() + 2048);
    return page;
}

TEST(PathologicalTest, AHundredThousandListItems) {
    constexpr std::size_t kItems = 100000;
    const std::string page = convert(test::ManyListItems(kItems));
    EXPECT_EQ(countOf(page, "<li>"), kItems);
    EXPECT_EQ(countOf(page, "</li>"), kItems);
    // A list of each run of items, numbered and bulleted in turn, and a nested list opened at each of
    // the three steps down in every six items; each list ends on its first level, with all its
    // nested lists closed.
    std::size_t numbered = 0;
    std::size_t bulleted = 0;
    for (std::size_t first = 0, list = 0; first < kItems; first += test::kItemsPerList, ++list) {
        const std::size_t items = std::min(test::kItemsPerList, kItems - first);
        (list % 2 == 0 ? numbered : bulleted) += 1 + (items - 1) / 6 * 3;
    }
    // Every numbered list after the first goes on with the count: it starts at its first number.
    EXPECT_EQ(countOf(page, "<ol"), numbered);
    const std::size_t lists = (kItems + test::kItemsPerList - 1) / test::kItemsPerList;
    EXPECT_EQ(countOf(page, "<ol start="), (lists + 1) / 2 - 1);
    EXPECT_EQ(countOf(page, "</ol>"), numbered);
    EXPECT_EQ(countOf(page, "<ul>"), bulleted);
    EXPECT_EQ(countOf(page, "</ul>"), bulleted);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, kItems));
}

// Numbering definitions that lead nowhere or hold values no counter can take: an instance whose
// abstract numbering is missing, one whose numbering links a style that leads back to itself,
// start values beyond the 32-bit range or not numbers at all, levels past 8, and a hundred
// thousand paragraphs cycling through them and through three instances that restart the count.
TEST(PathologicalTest, HostileNumberingDefinitions) {
    const std::string numbering =
        "<w:numbering><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"99999999999\"/>"
        "<w:numFmt w:val=\"decimal\"/></w:lvl><w:lvl w:ilvl=\"x\"><w:start w:val=\"3\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:start w:val=\"2147483647\"/><w:numFmt w:val=\"lowerRoman\"/></w:lvl>"
        "<w:lvl w:ilvl=\"12\"><w:start w:val=\"5\"/></w:lvl><w:lvl w:ilvl=\"2\"><w:start w:val=\"abc\"/>"
        "</w:lvl></w:abstractNum><w:abstractNum w:abstractNumId=\"1\"><w:numStyleLink w:val=\"Loop\"/>"
        "</w:abstractNum><w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"-7\"/>"
        "<w:numFmt w:val=\"upperLetter\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"9\"/>"
        "</w:num><w:num w:numId=\"3\"><w:abstractNumId w:val=\"1\"/></w:num><w:num w:numId=\"4\">"
        "<w:abstractNumId w:val=\"2\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"x\"/></w:lvlOverride>"
        "<w:lvlOverride w:ilvl=\"40\"><w:startOverride w:val=\"1\"/></w:lvlOverride></w:num>"
        "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"1\"><w:startOverride "
        "w:val=\"4\"/></w:lvlOverride></w:num><w:num w:numId=\"6\"><w:abstractNumId w:val=\"2\"/><w:lvlOverride "
        "w:ilvl=\"0\"><w:startOverride w:val=\"1\"/><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"lowerLetter\"/>"
        "</w:lvl></w:lvlOverride></w:num></w:numbering>";
    const std::string styles =
        "<w:styles><w:style w:type=\"numbering\" w:styleId=\"Loop\"><w:pPr><w:numPr><w:numId w:val=\"3\"/>"
        "</w:numPr></w:pPr></w:style><w:style w:type=\"paragraph\" w:styleId=\"Numbered\"><w:basedOn "
        "w:val=\"Numbered\"/><w:pPr><w:numPr><w:ilvl w:val=\"99\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
        "</w:style></w:styles>";
    static constexpr const char* kLevels[] = {"0", "1", "2", "12", "1", "0"};
    static constexpr const char* kIds[] = {"1", "2", "3", "4", "5", "6", "77"};
    constexpr std::size_t kParagraphs = 100000;
    std::string body;
    for (std::size_t i = 0; i < kParagraphs; ++i) {
        if (i % 7 == 6) {
            body +=
                "<w:p><w:pPr><w:pStyle w:val=\"Numbered\"/></w:pPr><w:r><w:t>" + test::Word(i) + "</w:t></w:r></w:p>";
            continue;
        }
        body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"";
        body += kLevels[i % 6];
        body += "\"/><w:numId w:val=\"";
        body += kIds[i % 7];
        body += "\"/></w:numPr></w:pPr><w:r><w:t>" + test::Word(i) + "</w:t></w:r></w:p>";
        if (i % 50 == 49)
            body += "<w:p><w:r><w:t>between</w:t></w:r></w:p>";
    }
    // Levels past 8 are not counted but still nest; every paragraph with numbering is an item.
    const std::string page = convert({test::WrapBody(body), styles, numbering, {}});
    EXPECT_EQ(countOf(page, "<li>"), kParagraphs);
    EXPECT_EQ(countOf(page, "<ol") + countOf(page, "<ul"), countOf(page, "</ol>") + countOf(page, "</ul>"));
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, kParagraphs));
}

TEST(PathologicalTest, TablesNestedTwoHundredDeep) {
    constexpr std::size_t kDepth = 200;
    const std::string page = convert(test::NestedTables(kDepth));
    // Every table is closed, in the order it was opened.
    std::size_t depth = 0;
    std::size_t deepest = 0;
    for (std::size_t at = page.find("table"); at != std::string::npos; at = page.find("table", at + 1)) {
        if (page.compare(at - 1, 1, "<") == 0) {
            deepest = std::max(deepest, ++depth);
        } else if (page.compare(at - 2, 2, "</") == 0) {
            ASSERT_GT(depth, 0u) << "a table closed that was never opened, at " << at;
            --depth;
        }
    }
    EXPECT_EQ(depth, 0u);
    EXPECT_EQ(deepest, kDepth);
    EXPECT_EQ(countOf(page, "rowspan=2"), kDepth);
    // The first paragraph of each cell, then, after the tables inside it, its last.
    const std::string text = test::TextOfPage(page);
    EXPECT_TRUE(wordsInOrder(text, 0, kDepth));
    std::size_t from = text.find(Word(kDepth - 1));
    for (std::size_t d = kDepth; d-- > 0;) {
        from = text.find("after" + std::to_string(d) + "\r\n", from);
        ASSERT_NE(from, std::string::npos) << "after" << d;
    }
}

TEST(PathologicalTest, AParagraphOfAHundredThousandRuns) {
    constexpr std::size_t kRuns = 100000;
    const std::string page = convert(test::ManyRuns(kRuns), false);
    EXPECT_EQ(countOf(page, "<p"), 1u);
    // The runs cycle through seven kinds of properties.
    EXPECT_EQ(countOf(page, "<b>w"), (kRuns + 6) / 7);
    EXPECT_EQ(countOf(page, "<u><i>w"), (kRuns + 5) / 7);
    EXPECT_EQ(countOf(page, "<sup>w"), (kRuns + 4) / 7);
    EXPECT_EQ(countOf(page, "<span style=\"font:normal 16px 'Arial';\">w"), (kRuns + 3) / 7);
    EXPECT_EQ(countOf(page, "<span style=\"color:#FF0000;\">w"), (kRuns + 2) / 7);
    EXPECT_EQ(countOf(page, "<span style=\"background-color:yellow;\">w"), (kRuns + 1) / 7);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, kRuns));
}

TEST(PathologicalTest, ALargeMainPart) {
    const PackageTexts texts = test::LargeMainPart(10 * 1000 * 1000);
    const std::string page = convert(texts);
    const std::size_t blocks = countOf(texts.document, "<w:tbl>");
    ASSERT_GT(blocks, 5000u);
    EXPECT_EQ(countOf(page, "<table"), blocks);
    EXPECT_EQ(countOf(page, "<li>"), blocks);
    EXPECT_EQ(countOf(page, "<a name=\"b"), blocks);
    EXPECT_EQ(countOf(page, "<a href=\"http://example.com/\">link</a>"), blocks);
    EXPECT_EQ(countOf(page, "PAGE"), 0u);
    const std::string text = test::TextOfPage(page);
    std::size_t from = 0;
    for (std::size_t i = 0; i < blocks; ++i) {
        const std::string w = Word(i);
        for (const std::string& expected : {w + " head link", "item " + w, "cell " + w}) {
            const std::size_t at = text.find(expected, from);
            ASSERT_NE(at, std::string::npos) << expected;
            from = at + expected.size();
        }
    }
}

// An element that is never closed leaves everything after it as it is; its text is kept and no
// search runs to the end of the text again for each such element.
TEST(PathologicalTest, ElementsThatAreNeverClosed) {
    constexpr std::size_t kElements = 20000;
    for (const std::string_view tag : test::kUnclosedStartTags) {
        SCOPED_TRACE(tag);
        const std::string page = convert(test::UnclosedElements(tag, kElements));
        EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, kElements));
    }
}

// Every search for such a tag stops at the one ">", so the text holds no element and no text: all
// of it lies inside an unfinished start tag.
TEST(PathologicalTest, StartTagsThatNeverReachTheirEnd) {
    const std::string page = convert(test::UnfinishedTags(100000));
    EXPECT_TRUE(test::CharacterCounts(test::TextOfPage(page)).empty());
}

TEST(PathologicalTest, ParagraphsWithoutEndTagsEndWhereTheNextBegins) {
    constexpr std::size_t kParagraphs = 50000;
    const std::string page = convert(test::UnclosedParagraphsThenOneEnd(kParagraphs), false);
    EXPECT_EQ(countOf(page, "<p style=\"text-align:center;\">w"), kParagraphs);
    EXPECT_EQ(countOf(page, "</p>"), kParagraphs + 1);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, kParagraphs + 1));
}

TEST(PathologicalTest, FieldMarksWithoutTheirCounterparts) {
    constexpr std::size_t kParagraphs = 50000;
    const std::string page = convert(test::FieldMarksWithoutMarkers(kParagraphs));
    const std::string text = test::TextOfPage(page);
    EXPECT_TRUE(wordsInOrder(text, 0, kParagraphs));
    // Instructions go even where no field is complete.
    EXPECT_EQ(countOf(text, "PAGE"), 0u);
}

TEST(PathologicalTest, ListMarkupInTheDocumentItself) {
    constexpr std::size_t kParagraphs = 50000;
    const std::string page = convert(test::ListLikeText(kParagraphs));
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, kParagraphs));
}

TEST(PathologicalTest, AHundredThousandBookmarks) {
    constexpr std::size_t kBookmarks = 100000;
    const std::string page = convert(test::ManyBookmarks(kBookmarks));
    EXPECT_EQ(countOf(page, "<a name=\"_Toc"), kBookmarks);
    EXPECT_EQ(countOf(page, "bookmark"), 0u);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, kBookmarks));
}

TEST(PathologicalTest, AHundredThousandRunsInForeignMarkup) {
    constexpr std::size_t kRuns = 100000;
    const std::string page = convert(test::ManyForeignTags(kRuns));
    EXPECT_TRUE(test::ForeignElements(page).empty());
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, kRuns));
}

TEST(PathologicalTest, FallbacksNestedAHundredThousandDeep) {
    constexpr std::size_t kDepth = 100000;
    const std::string page = convert(test::NestedFallbacks(kDepth));
    EXPECT_TRUE(test::ForeignElements(page).empty());
    const std::string text = test::TextOfPage(page);
    EXPECT_NE(text.find(Word(0) + " "), std::string::npos);
    EXPECT_EQ(text.find(Word(1) + " "), std::string::npos);
    EXPECT_NE(text.find("after"), std::string::npos);
}

TEST(PathologicalTest, FiftyThousandStylesEachBasedOnTheOneBefore) {
    constexpr std::size_t kStyles = 50000;
    const PackageTexts texts = test::ChainedStyles(kStyles);
    EXPECT_EQ(test::LoadedContext(texts).styleTable.size(), kStyles);
    const std::string page = convert(texts, false);
    // The font of the first style reaches the last through the whole chain, and so does the
    // alignment of the third.
    EXPECT_EQ(countOf(page, "font-family:'Georgia';font-size:20px;"), 1000u);
    EXPECT_EQ(countOf(page, "text-align:right;"), 1000u);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), kStyles - 1000, kStyles));
}

TEST(PathologicalTest, TenThousandStylesInOneLoopBasedOnLaterOnes) {
    constexpr std::size_t kStyles = 10000;
    const PackageTexts texts = test::LoopedStyles(kStyles);
    const std::string page = convert(texts, false);
    // Every style's chain is the whole loop from it onwards: the one font and every third style's
    // alignment reach them all.
    EXPECT_EQ(countOf(page, "<p style=\"font-family:'Georgia';font-size:20px;text-align:right;\">w"), 1000u);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, 1000));
}

TEST(PathologicalTest, OutlineLevelAndDirectionThroughFiftyThousandStylesThatLoop) {
    constexpr std::size_t kStyles = 50000;
    PackageTexts texts = test::ChainedStyles(kStyles);
    // The first style, at the far end of every chain, gives the level and the direction, and is
    // itself based on the last style: each chain comes back to where it started.
    const std::string first = R"(<w:name w:val="S0"/>)";
    texts.styles.replace(texts.styles.find(first), first.size(),
                         first + R"(<w:basedOn w:val="S)" + std::to_string(kStyles - 1) +
                             R"("/><w:pPr><w:outlineLvl w:val="2"/><w:bidi/></w:pPr>)");
    const std::string page = convert(texts, false);
    EXPECT_EQ(countOf(page, "<h3 dir=rtl"), 1000u);
    EXPECT_EQ(countOf(page, "<p"), 0u);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), kStyles - 1000, kStyles));
}

TEST(PathologicalTest, OutlineLevelsThatAreNoNumbers) {
    // Values that are not whole numbers, or are far beyond any level, make body text and fail nothing.
    std::string body;
    const std::string values[] = {"x", "-0", "1e3", std::string(100000, '9'), std::string(100000, '0') + "3", ""};
    for (std::size_t i = 0; i < std::size(values); ++i)
        body += R"(<w:p><w:pPr><w:outlineLvl w:val=")" + values[i] + R"("/></w:pPr><w:r><w:t>)" + Word(i) +
                "</w:t></w:r></w:p>";
    const std::string page = convert({test::WrapBody(body), {}, {}, {}});
    EXPECT_EQ(countOf(page, "<h4>"), 1u);
    EXPECT_EQ(countOf(page, "<h"), countOf(page, "<head>") + countOf(page, "<html>") + 1);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, std::size(values)));
}

TEST(PathologicalTest, StyleElementsThatAreNeverClosed) {
    constexpr std::size_t kStyles = 50000;
    const PackageTexts texts = test::UnclosedStyles(kStyles);
    // Only the empty elements are styles; the unclosed ones are none.
    EXPECT_EQ(test::LoadedContext(texts).styleTable.size(), kStyles / 10);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(convert(texts)), 0, 1));
}

TEST(PathologicalTest, AHundredThousandFootnotes) {
    constexpr std::size_t kNotes = 100000;
    const std::string page = test::ConvertTexts(test::ManyFootnotes(kNotes));
    ASSERT_TRUE(page.ends_with("</body></html>"));
    // Each note linked both ways, the notes' own links resolved through their own part, and every
    // reference that reaches no note gone with the other foreign elements.
    EXPECT_EQ(countOf(page, "<sup><a href=\"#fn-"), kNotes);
    EXPECT_EQ(countOf(page, "<sup><a name=\"fn-"), kNotes);
    EXPECT_EQ(countOf(page, "<a href=\"note\">link</a>"), kNotes);
    EXPECT_EQ(countOf(page, "<footnoteReference"), 0u);
    EXPECT_EQ(countOf(page, "<hr/>"), 1u);
    EXPECT_NE(page.find("<a name=\"fn-1\" href=\"#fnref-1\">100000</a>"), std::string::npos);
    EXPECT_TRUE(wordsInOrder(test::TextOfPage(page), 0, 2 * kNotes));
}

} // namespace
} // namespace quillet
