// The cleaner against its former implementation (reference/CleanerBefore.inc) on many random texts
// made of the pieces its steps look for and of broken pieces of them: every step, and the whole
// cleaner, must leave the very same bytes whatever the input.

#include "cleaner/TWordHTM.h"
#include "text/StrUtils.h"
#include "text/TQvRegEx.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// clang-format off
#include "reference/CleanerBefore.inc"
// clang-format on

namespace quillet {
namespace {

using cleaner_before::OldTWordHTM;

const std::vector<std::string_view> kPieces = {
    "<p ",
    "<P ",
    "<p>",
    "<p class=x>",
    "<span ",
    "<SPAN ",
    "<span lang=EN>",
    "&nbsp;",
    "&NBSP;",
    "</span>",
    "</p>",
    "&nbsp;</span></p>",
    "&nbsp;</SPAN></P>",
    "<p class=MsoNormal><span lang=EN>&nbsp;</span></p>",
    ">",
    ">",
    "<",
    "<",
    "<!",
    "<!--",
    "-->",
    "<--",
    "\n",
    "\t",
    "\r\n",
    " ",
    "  ",
    "   ",
    ":",
    ";",
    "style=",
    "STYLE=",
    "style=\"",
    "Style=\"",
    "style='",
    "\"",
    "\"",
    "'",
    "a",
    "color:red;",
    "class=",
    "class=x ",
    "CLASS=b_2 ",
    "class=\xc3\xa9 ",
    " width=",
    "width:",
    "width:5;",
    "height:",
    "height:2pt",
    "<td ",
    "<TD ",
    "<td style='height:1pt'>",
    "<style>",
    "</style>",
    "<style",
    "MsoNormal",
    " class=MsoNormalTable",
    " CLASS=msonormaltable",
    "style='page-break-after:avoid'",
    "margin-top:1;  margin-right:2; margin-bottom:3; margin-left:4;",
    "@page x{y}",
    "/* Font Definitions */",
    "/* Style Definitions */",
    "=",
    "x",
};

std::string randomText(std::mt19937& random, int maxPieces) {
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> length(0, maxPieces);
    std::string text;
    for (int k = length(random); k > 0; --k)
        text += kPieces[pick(random)];
    return text;
}

template <typename Step>
std::string after(std::string text, Step step) {
    step(text);
    return text;
}

TEST(CleanerEquivalenceTest, EveryStepMatchesItsFormerSelfOnRandomTexts) {
    using Step = std::function<void(std::string&)>;
    const std::vector<std::pair<const char*, std::pair<Step, Step>>> steps = {
        {"FlattenTagWhitespace", {TWordHTM::FlattenTagWhitespace, OldTWordHTM::FlattenTagWhitespace}},
        {"CollapseSpaces", {TWordHTM::CollapseSpaces, OldTWordHTM::CollapseSpaces}},
        {"StripStyleWidths", {TWordHTM::StripStyleWidths, OldTWordHTM::StripStyleWidths}},
        {"StripCellHeights", {TWordHTM::StripCellHeights, OldTWordHTM::StripCellHeights}},
        {"ReplaceEmptyParagraphs",
         {TWordHTM::ReplaceEmptyParagraphs,
          [](std::string& html) { RegexReplaceAll(html, "<p [^>]+><span [^>]+>&nbsp;</span></p>", "<br>"); }}},
        {"CleanMarkup",
         {[](std::string& html) { TWordHTM().CleanMarkup(html); },
          [](std::string& html) { OldTWordHTM().CleanMarkup(html); }}},
        {"StylesToClasses",
         {[](std::string& html) { TWordHTM().StylesToClasses(html); },
          [](std::string& html) { OldTWordHTM().StylesToClasses(html); }}},
        {"whole cleaner",
         {[](std::string& html) {
              TWordHTM cleaner;
              cleaner.CleanMarkup(html);
              cleaner.StylesToClasses(html);
          },
          [](std::string& html) {
              OldTWordHTM cleaner;
              cleaner.CleanMarkup(html);
              cleaner.StylesToClasses(html);
          }}},
    };
    std::mt19937 random(31);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, round < 20000 ? 24 : 160);
        for (const auto& [name, pair] : steps)
            ASSERT_EQ(after(text, pair.first), after(text, pair.second)) << name << " on: " << text;
    }
}

} // namespace
} // namespace quillet
