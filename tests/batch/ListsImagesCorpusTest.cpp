// On the real documents of the shared corpus: every drawing whose picture the package holds becomes
// an image whose source names the picture's copy in the page's media folder, every numbered
// paragraph with text stands inside a list item, and so does every paragraph with text numbered
// through its style. Skipped when the corpus is not beside the checkout.

#include "batch/Batch.h"
#include "common/ConvertedCorpus.h"
#include "common/Corpus.h"
#include "engine/Passes.h"
#include "engine/Pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace quillet {
namespace {

namespace fs = std::filesystem;

std::string between(const std::string& text, std::size_t from, const std::string& open, const std::string& close) {
    const std::size_t a = text.find(open, from);
    if (a == kNone)
        return {};
    const std::size_t b = text.find(close, a + open.size());
    return b == kNone ? std::string() : text.substr(a + open.size(), b - a - open.size());
}

// The target of relationship id, read from the relationship element that carries it.
std::string targetOf(const std::string& rels, const std::string& id) {
    const std::size_t at = rels.find(" Id=\"" + id + "\"");
    if (at == kNone)
        return {};
    const std::size_t start = rels.rfind("<Relationship", at);
    const std::size_t end = rels.find('>', at);
    return between(rels.substr(start, end - start), 0, "Target=\"", "\"");
}

// Drawings and VML pictures of xml (the main part with the notes it refers to) whose picture is a
// file of the package.
std::size_t storedPictures(const ConversionContext& ctx, const std::string& xml) {
    std::size_t count = 0;
    for (std::size_t at = xml.find("<w:drawing>"); at != kNone; at = xml.find("<w:drawing>", at + 1)) {
        const std::size_t end = xml.find("</w:drawing>", at);
        if (end == kNone)
            break;
        const std::string id = between(xml.substr(at, end - at), 0, "<a:blip r:embed=\"", "\"");
        const std::string target = targetOf(ctx.relsText, id);
        if (!id.empty() && !target.empty() && fs::is_regular_file(ctx.packageDir + "word/" + target))
            ++count;
        at = end;
    }
    // VML pictures: inside a picture or object element and outside a fallback.
    const auto inside = [&](std::size_t at, std::string_view open, std::string_view close) {
        const std::size_t lastOpen = xml.rfind(open, at);
        const std::size_t lastClose = xml.rfind(close, at);
        return lastOpen != kNone && (lastClose == kNone || lastClose < lastOpen);
    };
    for (std::size_t at = xml.find("<v:imagedata "); at != kNone; at = xml.find("<v:imagedata ", at + 1)) {
        const std::string tag = xml.substr(at, xml.find('>', at) - at);
        std::string id = between(tag, 0, " r:id=\"", "\"");
        if (id.empty())
            id = between(tag, 0, " o:relid=\"", "\"");
        const std::string target = targetOf(ctx.relsText, id);
        if ((inside(at, "<w:pict>", "</w:pict>") || inside(at, "<w:object", "</w:object>")) &&
            !inside(at, "<mc:Fallback>", "</mc:Fallback>") && !id.empty() && !target.empty() &&
            fs::is_regular_file(ctx.packageDir + "word/" + target))
            ++count;
    }
    return count;
}

// Whether [from, to) keeps a character once its tags are deleted.
bool hasText(const std::string& text, std::size_t from, std::size_t to) {
    bool inTag = false;
    for (std::size_t i = from; i < to; ++i) {
        if (!inTag && text[i] == '<' && i + 1 < to && text[i + 1] != '>' && text.find('>', i + 1) < to)
            inTag = true;
        else if (inTag && text[i] == '>')
            inTag = false;
        else if (!inTag)
            return true;
    }
    return false;
}

// Walks a text's list item tags in order, telling for offsets that never decrease how many items
// are open there.
class ItemDepth {
public:
    explicit ItemDepth(const std::string& text)
        : m_text(text), m_nextOpen(text.find("<li>")), m_nextClose(text.find("</li>")) {}

    long at(std::size_t limit) {
        for (;;) {
            if (m_nextOpen < limit && m_nextOpen < m_nextClose) {
                ++m_depth;
                m_nextOpen = m_text.find("<li>", m_nextOpen + 1);
            } else if (m_nextClose < limit) {
                --m_depth;
                m_nextClose = m_text.find("</li>", m_nextClose + 1);
            } else {
                return m_depth;
            }
        }
    }

private:
    const std::string& m_text;
    std::size_t m_nextOpen;
    std::size_t m_nextClose;
    long m_depth = 0;
};

// Numbered paragraphs with text (numbering identifier other than 0) that stand outside every list
// item, described by their start offsets. A numbering element belongs to the paragraph started last
// before it; the paragraph runs to the first end tag after it.
std::vector<std::size_t> itemsOutsideLists(const std::string& text) {
    std::vector<std::size_t> outside;
    ItemDepth depth(text);
    for (std::size_t at = text.find("<numPr>"); at != kNone; at = text.find("<numPr>", at + 1)) {
        const std::size_t start = text.rfind("<p>", at);
        const std::size_t end = text.find("</p>", at);
        if (start == kNone || end == kNone)
            continue;
        const long open = depth.at(start);
        const std::string numId = between(text, at, "<numId val=\"", "\"");
        if (numId != "0" && hasText(text, start, end) && open <= 0)
            outside.push_back(start);
        at = end;
    }
    return outside;
}

// The numbering identifier a paragraph style gives, read from the style definitions (prefixes
// removed): that of the first numbering element with an identifier in the style or the styles it
// is based on, nearest first; empty when there is none.
std::string styleNumId(const std::string& styles, std::string styleId) {
    for (int hops = 0; hops < 100 && !styleId.empty(); ++hops) {
        const std::size_t at = styles.find("styleId=\"" + styleId + "\"");
        if (at == kNone)
            return {};
        const std::size_t end = styles.find("</style>", at);
        const std::string style = styles.substr(at, end == kNone ? kNone : end - at);
        const std::string numPr = between(style, 0, "<numPr>", "</numPr>");
        if (numPr.find("<numId ") != kNone)
            return between(numPr, 0, "<numId val=\"", "\"");
        styleId = between(style, 0, "<basedOn val=\"", "\"");
    }
    return {};
}

// Paragraphs with text whose style numbers them (the paragraph's own numbering element, when it
// has one, holds no identifier) that stand outside every list item, by their start offsets, read
// from the paragraphs' own style names. Adds the paragraphs found so to found.
std::vector<std::size_t> styleNumberedOutsideLists(const std::string& text, const std::string& styles,
                                                   std::size_t& found) {
    std::vector<std::size_t> outside;
    ItemDepth depth(text);
    const std::string open = "<pStyle val=\"";
    for (std::size_t at = text.find(open); at != kNone; at = text.find(open, at + 1)) {
        const std::size_t start = text.rfind("<p>", at);
        const std::size_t end = text.find("</p>", at);
        const std::size_t properties = text.rfind("<pPr>", at);
        const std::size_t propertiesEnd = text.find("</pPr>", at);
        if (start == kNone || end == kNone || properties == kNone || propertiesEnd == kNone || properties < start)
            continue;
        const std::string numId = styleNumId(styles, between(text, at, open, "\""));
        const std::string own = text.substr(properties, propertiesEnd - properties);
        const std::size_t ownNumPr = own.find("<numPr>");
        // The own numbering element as it stood: the one written in from the style comes last.
        const std::string ownId =
            ownNumPr == kNone
                ? std::string()
                : between(own.substr(ownNumPr, own.find("</numPr>", ownNumPr) - ownNumPr), 0, "<numId val=\"", "\"");
        if (numId.empty() || numId.find_first_not_of('0') == std::string::npos || !hasText(text, start, end))
            continue;
        if (!ownId.empty() && ownId != numId)
            continue; // numbered (or switched off) by its own element
        ++found;
        if (depth.at(start) <= 0)
            outside.push_back(start);
    }
    return outside;
}

TEST(ListsImagesCorpusTest, StoredPicturesShowAndNumberedParagraphsAreItems) {
    const std::vector<fs::path> documents = test::CorpusDocuments();
    if (documents.empty())
        GTEST_SKIP() << "no corpus at " << test::CorpusDir();

    std::size_t pictures = 0;
    std::size_t numbered = 0;
    std::size_t styleNumbered = 0;
    // The text as the passes leave it after the pictures, before the page is cut out of it.
    const auto check = [&](const std::string& output, ConversionContext& ctx) {
        ConversionContext listed = ctx;
        RunPassesThrough(ctx, "ImagePass");
        RunPassesThrough(listed, "ListBuildPass");

        const std::string prefix = "<img src=\"" + ctx.outputBaseName + ".media/";
        std::size_t shown = 0;
        for (std::size_t at = ctx.workText.find(prefix); at != kNone; at = ctx.workText.find(prefix, at + 1)) {
            const std::size_t nameStart = at + prefix.size();
            const std::string name = ctx.workText.substr(nameStart, ctx.workText.find('"', nameStart) - nameStart);
            const fs::path copy = fs::path(MediaFolderFor(output)) / name;
            EXPECT_TRUE(fs::is_regular_file(copy)) << copy;
            ++shown;
        }
        // The notes the body refers to show their pictures too.
        ConversionContext spliced = ctx;
        spliced.workText = ctx.documentXml;
        NotesPass(spliced);
        const std::size_t stored = storedPictures(ctx, spliced.workText);
        EXPECT_EQ(shown, stored);
        pictures += stored;

        EXPECT_EQ(itemsOutsideLists(listed.workText), std::vector<std::size_t>{});
        EXPECT_EQ(styleNumberedOutsideLists(listed.workText, listed.stylesText, styleNumbered),
                  std::vector<std::size_t>{});
        for (std::size_t at = listed.workText.find("<li>"); at != kNone; at = listed.workText.find("<li>", at + 1))
            ++numbered;
    };
    test::ForEachConvertedDocument(documents, "quillet-lists-images", check);
    // The corpus has all three; a sweep that found none would prove nothing.
    EXPECT_GT(pictures, 0u);
    EXPECT_GT(numbered, 0u);
    EXPECT_GT(styleNumbered, 0u);
}

} // namespace
} // namespace quillet
