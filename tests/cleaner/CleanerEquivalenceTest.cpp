// The cleaner against an oracle written from its rules in the plainest form: the literal searches,
// cuts and replacements of the string toolkit (1-based, as the rules count) and the pattern
// replacements of SharedRegex, one step after another, and a tag test that reads the text from its
// start; nothing of the cleaner's own sweeps. On many random texts made of the pieces its steps
// look for and of broken pieces of them, every step, and the whole cleaner, must leave the very
// same bytes.
//
// Where the cleaner deliberately goes beyond the literal rules, the oracle states the rule as
// built: a " width=" or "style=" outside a tag is not an attribute; a width declaration ending
// neither with ";" nor before a "'" stays, as does the rest of the text after a tag that never ends;
// a style attribute that overlaps the style block's start or end tag stays; the block's end is
// looked for after its start, and a page without the block is left as it is; and the attributes
// kept after a class attribute keep their letter case.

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

namespace quillet {
namespace {
namespace oracle {

// Whether the byte at 1-based position pos lies inside a tag: reading the text from its start, a "<"
// not followed by "!" opens a tag and a ">" closes it.
bool insideTag(std::string_view text, Pos pos) {
    bool inside = false;
    for (Pos i = 1; i < pos; ++i) {
        const char c = text[static_cast<std::size_t>(i - 1)];
        if (c == '>')
            inside = false;
        else if (c == '<' && Copy(text, i + 1, 1) != "!")
            inside = true;
    }
    return inside;
}

void flattenTagWhitespace(std::string& html) {
    for (Pos i = 1; i <= static_cast<Pos>(html.size()); ++i) {
        char& c = html[static_cast<std::size_t>(i - 1)];
        if ((c == '\n' || c == '\t') && insideTag(html, i))
            c = ' ';
    }
}

void collapseSpaces(std::string& html) {
    RegexDeleteAll(html, "(?<=[:;])   +");
    RegexReplaceAll(html, "  +", " ");
}

void replaceEmptyParagraphs(std::string& html) {
    RegexReplaceAll(html, "<p [^>]+><span [^>]+>&nbsp;</span></p>", "<br>");
}

void stripStyleWidths(std::string& html) {
    for (Pos at = PosFrom(html, " width=", 1); at != 0;) {
        if (!insideTag(html, at)) {
            at = PosFrom(html, " width=", at + 7);
            continue;
        }
        const Pos tagEnd = PosFrom(html, ">", at + 7);
        if (tagEnd == 0)
            break;
        // Every search below stays inside the tag.
        const std::string upToTagEnd = LeftStr(html, tagEnd - 1);
        Pos removed = 0;
        if (const Pos declaration = PosFrom(upToTagEnd, "width:", at + 7); declaration != 0) {
            const Pos semicolon = PosFrom(upToTagEnd, ";", declaration);
            const Pos quote = PosFrom(upToTagEnd, "'", declaration);
            const Pos cut = semicolon != 0 ? semicolon + 1 : quote;
            if (cut != 0) {
                removed = cut - declaration;
                html.erase(static_cast<std::size_t>(declaration - 1), static_cast<std::size_t>(removed));
            }
        }
        at = PosFrom(html, " width=", tagEnd - removed + 1);
    }
}

void stripCellHeights(std::string& html) {
    for (Pos at = PosFrom(html, "<td ", 1); at != 0;) {
        const Pos tagEnd = PosFrom(html, ">", at + 4);
        if (tagEnd == 0)
            break;
        const std::string upToTagEnd = LeftStr(html, tagEnd - 1);
        Pos removed = 0;
        if (const Pos declaration = PosFrom(upToTagEnd, "height:", at + 4); declaration != 0) {
            if (const Pos quote = PosFrom(upToTagEnd, "'", declaration); quote != 0) {
                removed = quote - declaration;
                html.erase(static_cast<std::size_t>(declaration - 1), static_cast<std::size_t>(removed));
            }
        }
        at = PosFrom(html, "<td ", tagEnd - removed + 1);
    }
}

void cleanMarkup(std::string& html) {
    flattenTagWhitespace(html);
    collapseSpaces(html);
    html = ReplaceAll(html, "style='page-break-after:avoid'", "");
    html = ReplaceAll(html, " class=MsoNormalTable", "", true);
    replaceEmptyParagraphs(html);
    stripStyleWidths(html);
    stripCellHeights(html);
    html = ReplaceAll(html, "MsoNormal", "ms");
}

void rewriteStyleBlock(std::string& html, std::string_view rules) {
    const Pos from = PosFrom(html, "<style", 1);
    const Pos to = PosFrom(html, "</style>", from);
    std::string block = Copy(html, from, to - from);
    RegexReplaceAll(block, R"(/\* Font Definitions \*/.+?/\* Style Definitions \*/)", "/* Style Definitions */");
    RegexDeleteAll(block, R"(@[^\{]+\{[^\}]+\})");
    RegexReplaceAll(block, R"(margin\-top:(.+?);\s+margin\-right:(.+?);\s+margin\-bottom:(.+?);\s+margin\-left:(.+?);)",
                    "margin:$1 $2 $3 $4;");
    block = ReplaceAll(block, "-->", "", true);
    block = ReplaceAll(block, "<--", "", true);
    html = LeftStr(html, from - 1) + block + "/* =====================*/\r\n/* Generated by Sheenout */" +
           std::string(rules) + "\r\n-->\r\n" + TailFrom(html, to);
}

// The cleaner's catalog: the distinct attribute texts, searched linearly.
using Catalog = std::vector<std::string>;

void stylesToClasses(std::string& html, Catalog& catalog) {
    catalog.clear();
    const Pos blockStart = PosFrom(html, "<style", 1);
    const Pos blockEnd = blockStart == 0 ? 0 : PosFrom(html, "</style>", blockStart);
    if (blockEnd == 0)
        return;
    // Whether the attribute [first, last] overlaps the block's start tag or end tag.
    const auto overlapsBlock = [&](Pos first, Pos last) {
        return (first < blockStart + 6 && blockStart <= last) || (first < blockEnd + 8 && blockEnd <= last);
    };

    // Every "style=" that is no attribute (right after a class attribute, or outside a tag) gets
    // "\x01" for its "=" for the time being, which keeps the length and the letter case; the
    // generated texts never hold that byte.
    RegexReplaceAll(html, R"((class=\w+ style)=)", "$1\x01");
    for (Pos at = PosFrom(html, "style=", 1, true); at != 0; at = PosFrom(html, "style=", at + 1, true))
        if (!insideTag(html, at))
            html[static_cast<std::size_t>(at + 4)] = '\x01';

    TQvRegEx& regex = SharedRegex();
    regex.SetSubject(html);
    regex.SetPattern(R"(style="[^"]+")");
    while (regex.MatchNext()) {
        const std::string attribute = regex.MatchText();
        if (!overlapsBlock(regex.MatchStart(), regex.MatchEnd() - 1) &&
            std::find(catalog.begin(), catalog.end(), attribute) == catalog.end())
            catalog.push_back(attribute);
    }
    std::string rules;
    for (std::size_t n = 1; n <= catalog.size(); ++n)
        rules += "\r\n.s" + std::to_string(n) + "{" +
                 Copy(catalog[n - 1], 8, static_cast<Pos>(catalog[n - 1].size()) - 8) + "}";
    rules += "\r\ntd{vertical-align:top}";

    // The replacement scan.
    std::string out;
    Pos copied = 1;
    for (Pos s = PosFrom(html, "style=", 1); s != 0;) {
        const std::string quote = Copy(html, s + 6, 1);
        const Pos close = quote == "\"" || quote == "'" ? PosFrom(html, quote, s + 8) : 0;
        if (close == 0) {
            s = PosFrom(html, "style=", s + 6);
            continue;
        }
        const std::string attribute = Copy(html, s, close - s + 1);
        const auto entry = std::find(catalog.begin(), catalog.end(), attribute);
        if (entry != catalog.end() && !overlapsBlock(s, close)) {
            out += Copy(html, copied, s - copied) + "class=s" + std::to_string(entry - catalog.begin() + 1);
            copied = close + 1;
        }
        s = PosFrom(html, "style=", close + 1);
    }
    html = out + TailFrom(html, copied);

    rewriteStyleBlock(html, rules);
    html = ReplaceAll(html, "\x01", "=");
}

} // namespace oracle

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

TEST(CleanerEquivalenceTest, EveryStepFollowsItsRulesOnRandomTexts) {
    using Step = std::function<void(std::string&)>;
    const std::vector<std::pair<const char*, std::pair<Step, Step>>> steps = {
        {"FlattenTagWhitespace", {TWordHTM::FlattenTagWhitespace, oracle::flattenTagWhitespace}},
        {"CollapseSpaces", {TWordHTM::CollapseSpaces, oracle::collapseSpaces}},
        {"StripStyleWidths", {TWordHTM::StripStyleWidths, oracle::stripStyleWidths}},
        {"StripCellHeights", {TWordHTM::StripCellHeights, oracle::stripCellHeights}},
        {"ReplaceEmptyParagraphs", {TWordHTM::ReplaceEmptyParagraphs, oracle::replaceEmptyParagraphs}},
        {"CleanMarkup", {[](std::string& html) { TWordHTM().CleanMarkup(html); }, oracle::cleanMarkup}},
        {"StylesToClasses",
         {[](std::string& html) { TWordHTM().StylesToClasses(html); },
          [](std::string& html) {
              oracle::Catalog catalog;
              oracle::stylesToClasses(html, catalog);
          }}},
        {"whole cleaner",
         {[](std::string& html) {
              TWordHTM cleaner;
              cleaner.CleanMarkup(html);
              cleaner.StylesToClasses(html);
          },
          [](std::string& html) {
              oracle::Catalog catalog;
              oracle::cleanMarkup(html);
              oracle::stylesToClasses(html, catalog);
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
