// On the real documents of the shared corpus: every paragraph with text whose outline level, its
// own or else its style chain's, is 0 to 5 stands in the page as a heading of that level plus one,
// and no other paragraph does. Outline levels are read here from the styles and the paragraphs as
// the paragraph pass receives them, in the plainest way, apart from the engine's own readers.
// Skipped when the corpus is not beside the checkout.

#include "common/ConvertedCorpus.h"
#include "common/Corpus.h"
#include "engine/Pipeline.h"
#include "text/FileIO.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace quillet {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNone = std::string::npos;

// The value of attribute name (name=") in tag, or empty.
std::string valueOf(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(name + "=\"");
    if (at == kNone)
        return {};
    const std::size_t start = at + name.size() + 2;
    return tag.substr(start, tag.find('"', start) - start);
}

// The outline level that the first outline level element of text gives ("" without one).
std::string levelIn(const std::string& text) {
    for (std::size_t at = text.find("<outlineLvl"); at != kNone; at = text.find("<outlineLvl", at + 1)) {
        const char next = text[at + 11];
        if (next == ' ' || next == '/' || next == '>')
            return "=" + valueOf(text.substr(at, text.find('>', at) - at), "val");
    }
    return {};
}

struct Style {
    std::string base;
    std::string level; // "" when the style sets none, else "=" and the value
};

// The paragraph styles of a styles part, by identifier (the first of each), and the default one.
std::map<std::string, Style> readStyles(const std::string& styles, std::string& defaultId) {
    std::map<std::string, Style> table;
    for (std::size_t at = styles.find("<style "); at != kNone; at = styles.find("<style ", at + 1)) {
        const std::size_t gt = styles.find('>', at);
        const std::string tag = styles.substr(at, gt - at);
        const std::size_t end = tag.ends_with("/") ? gt : styles.find("</style>", gt);
        const std::string body = styles.substr(gt, end - gt);
        const std::string id = valueOf(tag, "styleId");
        if (valueOf(tag, "type") != "paragraph" || table.contains(id))
            continue;
        const std::string isDefault = valueOf(tag, "default");
        if (defaultId.empty() && (isDefault == "1" || isDefault == "true" || isDefault == "on"))
            defaultId = id;
        const std::size_t basedOn = body.find("<basedOn ");
        table[id] = {basedOn == kNone ? "" : valueOf(body.substr(basedOn, body.find('>', basedOn) - basedOn), "val"),
                     levelIn(body)};
    }
    return table;
}

// The heading level (1 to 6) of a level value, or 0.
int headingOf(const std::string& level) {
    std::string digits = level.substr(1);
    while (digits.size() > 1 && digits[0] == '0')
        digits.erase(0, 1);
    return digits.size() == 1 && digits[0] >= '0' && digits[0] <= '5' ? digits[0] - '0' + 1 : 0;
}

// The heading levels (0 for none) of the paragraphs with text of text (the paragraph pass's input),
// in order: those that hold no other paragraph or table, each with its own level, else its style
// chain's (the default paragraph style's when it names none of the part's styles).
std::vector<int> expectedHeadings(const std::string& text, const std::map<std::string, Style>& styles,
                                  const std::string& defaultId) {
    std::vector<int> headings;
    for (std::size_t at = text.find("<p>"); at != kNone; at = text.find("<p>", at + 1)) {
        const std::size_t end = text.find("</p>", at);
        if (end == kNone)
            break;
        const std::string paragraph = text.substr(at, end - at);
        if (paragraph.find("<p>", 3) != kNone || paragraph.find("<table") != kNone)
            continue;
        std::string properties;
        std::size_t innerStart = 3;
        if (const std::size_t p = paragraph.find("<pPr>"); p != kNone) {
            const std::size_t q = paragraph.find("</pPr>", p);
            if (q != kNone) {
                properties = paragraph.substr(p + 5, q - p - 5);
                innerStart = q + 6;
            }
        }
        properties = properties.substr(0, properties.find("<rPr"));
        // With text: something other than blanks in its content and something outside its tags.
        const std::string inner = paragraph.substr(innerStart);
        bool shown = false;
        bool outsideTags = false;
        for (char c : inner)
            shown = shown || static_cast<unsigned char>(c) > ' ';
        for (std::size_t i = 0; i < paragraph.size() && !outsideTags; ++i) {
            const std::size_t gt = paragraph[i] == '<' ? paragraph.find('>', i + 1) : kNone;
            if (gt == kNone || gt == i + 1)
                outsideTags = true;
            else
                i = gt;
        }
        if (!shown || !outsideTags)
            continue;
        std::string level = levelIn(properties);
        std::string id = properties.empty() ? "" : valueOf(paragraph, "<pStyle val");
        if (!styles.contains(id))
            id = defaultId;
        std::set<std::string> seen;
        while (level.empty() && styles.contains(id) && seen.insert(id).second) {
            level = styles.at(id).level;
            id = styles.at(id).base;
        }
        headings.push_back(level.empty() ? 0 : headingOf(level));
    }
    return headings;
}

// The levels of the headings of a page, in order.
std::vector<int> pageHeadings(const std::string& page) {
    std::vector<int> headings;
    for (std::size_t at = page.find("<h"); at != kNone; at = page.find("<h", at + 1))
        if (at + 3 < page.size() && page[at + 2] >= '1' && page[at + 2] <= '6' &&
            (page[at + 3] == ' ' || page[at + 3] == '>'))
            headings.push_back(page[at + 2] - '0');
    return headings;
}

TEST(HeadingsCorpusTest, ParagraphsWithOutlineLevelsZeroToFiveAreHeadings) {
    const std::vector<fs::path> documents = test::CorpusDocuments();
    if (documents.empty())
        GTEST_SKIP() << "no corpus at " << test::CorpusDir();

    std::size_t headings = 0;
    const auto check = [&](const std::string& output, ConversionContext& ctx) {
        RunPassesThrough(ctx, "DropCapPass");
        std::string defaultId;
        const std::map<std::string, Style> styles = readStyles(ctx.stylesText, defaultId);
        std::vector<int> want;
        for (const int level : expectedHeadings(ctx.workText, styles, defaultId))
            if (level != 0)
                want.push_back(level);
        EXPECT_EQ(pageHeadings(LoadTextFile(output)), want);
        headings += want.size();
    };
    test::ForEachConvertedDocument(documents, "quillet-headings", check);
    // The corpus has headings; a sweep that found none would prove nothing.
    EXPECT_GT(headings, 0u);
}

} // namespace
} // namespace quillet
