#pragma once
// The optional tidying of a finished page: white space normalised, a few word-processor attributes
// and declarations dropped, and repeated inline style attributes turned into numbered classes that
// are written into the page's style sheet.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// The distinct style attribute texts of one page (each in its full form style="..."), in the order
// of their first appearance. Entry n (counted from 1) is the rule of class "s" + n. Look-ups go
// through an open-addressing hash index, so building and searching the catalog costs the total
// length of the attributes, also with a hundred thousand distinct entries.
class StyleCatalog {
public:
    void clear();
    // Enters attribute unless an equal text is already there; returns its number.
    std::size_t add(std::string_view attribute);
    // Number of the entry equal to attribute, or 0.
    std::size_t find(std::string_view attribute) const;
    std::size_t size() const { return m_entries.size(); }
    // Entry n, 1 <= n <= size().
    const std::string& entry(std::size_t n) const { return m_entries[n - 1]; }

private:
    // One place of the index: the entry's hash and number; number 0 marks a free place.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t number = 0;
    };
    // The place that holds attribute, or the free place where it would go.
    std::size_t slotOf(std::string_view attribute, std::uint32_t hash) const;
    void grow();

    std::vector<std::string> m_entries;
    // Power-of-two size, at most half full.
    std::vector<Slot> m_slots;
};

// The HTML cleaner. An instance holds only the catalog of the page being cleaned; its pattern
// steps run on the calling thread's SharedRegex and each starts from a fresh subject. Every step
// takes the page as an in/out text and leaves what it does not recognise unchanged.
class TWordHTM {
public:
    // Normalises white space and drops word-processor leftovers: FlattenTagWhitespace,
    // CollapseSpaces, the page-break style, the table class, empty "&nbsp;" paragraphs (to "<br>"),
    // StripStyleWidths, StripCellHeights and "MsoNormal" shortened to "ms".
    void CleanMarkup(std::string& html);

    // Replaces every double-quoted, non-empty style attribute inside a tag by "class=s" + n, where n
    // numbers the distinct attribute texts by first appearance, and writes their rules after the
    // page's own style rules. A style attribute right after a class attribute ("class=x style=")
    // stays, and so does one whose value holds the block's start or end tag. A page without a
    // "<style" ... "</style>" block has nowhere to put the rules and is left unchanged.
    void StylesToClasses(std::string& html);

    // Inside tags (from a "<" not followed by "!" to the next ">") every line feed and tab becomes a
    // space; the length stays.
    static void FlattenTagWhitespace(std::string& html);
    // A run of two or more spaces becomes one space, or disappears when it has three or more spaces
    // and follows ":" or ";". Only the space character counts.
    static void CollapseSpaces(std::string& html);
    // Every <p [^>]+><span [^>]+>&nbsp;</span></p> (letters in either case) becomes "<br>".
    static void ReplaceEmptyParagraphs(std::string& html);
    // In a tag with a " width=" attribute, removes the first "width:" declaration after it: through
    // its ";", else up to the tag's next "'"; a declaration with neither stays.
    static void StripStyleWidths(std::string& html);
    // In each "<td " tag, removes the text from "height:" up to the tag's next "'"; a tag without
    // that "'" stays.
    static void StripCellHeights(std::string& html);

    // The replacement scan of StylesToClasses, against the current catalog.
    void ReplaceStyleAttributes(std::string& html);
    // Rewrites the first style block (at-rules, font definitions and comment markers dropped, four
    // margin declarations joined) and appends the generated rules and "-->" before its "</style>".
    // A page without the block is left unchanged.
    void RewriteStyleBlock(std::string& html, std::string_view rules);

    // The catalog of the page last given to StylesToClasses.
    const StyleCatalog& Catalog() const { return m_styleCatalog; }

private:
    // The style block's start tag and end tag, as 0-based ranges [first, last). A style attribute
    // that overlaps either (its value holds "<style" or "</style>") is left in place, so that
    // renaming the attribute cannot remove the block the rules are written to.
    struct BlockTags {
        std::size_t startFirst = std::string_view::npos;
        std::size_t startLast = std::string_view::npos;
        std::size_t endFirst = std::string_view::npos;
        std::size_t endLast = std::string_view::npos;
        // Whether the attribute text [first, last) overlaps either tag.
        bool overlap(std::size_t first, std::size_t last) const;
    };

    // Fills the catalog from the style attributes of html. keptPositions are the ascending 0-based
    // positions of the attributes that stay inline (those right after a class attribute).
    void collectStyles(std::string_view html, const BlockTags& block, const std::vector<std::size_t>& keptPositions);
    void replaceStyleAttributes(std::string& html, const BlockTags& block,
                                const std::vector<std::size_t>& keptPositions);

    StyleCatalog m_styleCatalog;
};

} // namespace quillet
