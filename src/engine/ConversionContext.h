#pragma once
// The per-document conversion state that every pass reads and writes. Passes receive it by
// reference, so a test can drive any pass on a fresh context.

#include "text/StrUtils.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet {

// The nine CSS declaration texts of a style or a paragraph, in this fixed order: font family, font
// size, colour, indentation, spacing, alignment, bold, table borders, shading.
using DeclarationSlots = std::array<std::string, 9>;

// One style definition of styles.xml with its CSS declarations.
struct styleEntry {
    std::string styleId;
    DeclarationSlots slots;
    // The style element as it stands in stylesText, for the properties that are not CSS (its
    // numbering, outline level, direction).
    std::string definition;
    // Index of the entry of the style this one is based on (the first entry of that styleId,
    // wherever it stands), or -1.
    int base = -1;
};

// The typefaces a theme part gives its font roles: the major (headings) and minor (body) fonts,
// each for Latin, East Asian and complex-script text.
struct ThemeFonts {
    std::string majorLatin;
    std::string minorLatin;
    std::string majorEastAsia;
    std::string minorEastAsia;
    std::string majorBidi;
    std::string minorBidi;
};

struct ConversionContext {
    // The working text: starts as word/document.xml, ends as the HTML page.
    std::string workText;
    // Folder the current package is extracted into, ending in "/".
    std::string packageDir;
    // Output page name without ".htm": the page title and the stem of the media folder name.
    std::string outputBaseName;
    // word/document.xml exactly as loaded.
    std::string documentXml;
    // The three side parts with their "w:" prefixes removed. Read-only to the passes.
    std::string relsText;
    std::string stylesText;
    std::string numberingText;
    std::vector<styleEntry> styleTable;
    // The index of the first entry of each styleId in styleTable (BuildStyleTable).
    std::unordered_map<std::string, int> styleIndex;

    // Divisor of TwipsToPx; 15 whenever a document is loaded (SetDocumentDefaults).
    int twipsPerPixel = 0;
    // Colour written where a shading colour is "auto" (SetDocumentDefaults).
    std::string autoShadeColor;

    // Page box, in pixels as decimal digits (empty when the document gives none).
    std::string pageWidthPx;
    std::string pageHeightPx;
    std::string marginTopPx;
    std::string marginRightPx;
    std::string marginBottomPx;
    std::string marginLeftPx;
    // Encoding attribute of the document's XML declaration (empty if none).
    std::string docEncoding;

    // Whether the document has numbered paragraphs.
    bool listsPresent = false;

    // Pending replacements of WorkText, applied in one sweep: spliceSpans holds 1, then the start and
    // end position of each text to replace; spliceTexts the replacement for each pair.
    std::vector<Pos> spliceSpans;
    StringList spliceTexts;

    // The two user options; both start on.
    bool optimizeHtml = true;
    bool pageMargin = true;

    // The footnotes and endnotes parts as loaded (prefixes kept), for NotesPass; empty when the
    // document refers to no note (AddNotesPart).
    std::string footnotesXml;
    std::string endnotesXml;

    // The theme part's fonts (LoadPackageTexts), by role; empty where the theme names none.
    ThemeFonts themeFonts;
    // The document defaults of the styles part (BuildStyleTable), for the page's paragraph rule: the
    // font family (the typeface, as written), the font size ("15px") and the paragraph spacing
    // ("margin-top:0px;margin-bottom:11px;line-height:17px;"); each empty when the defaults give none.
    std::string defaultFont;
    std::string defaultFontSize;
    std::string defaultSpacing;
};

// Sets the two options (done once at start-up with both on).
void PrepareEngine(ConversionContext& ctx, bool optimizeHtml, bool pageMargin);

// Sets the values every document is converted with: twipsPerPixel 15 and autoShadeColor
// "#eeeeee". LoadPackageTexts does so first; a test or tool that fills a context by hand calls it
// before running passes.
void SetDocumentDefaults(ConversionContext& ctx);

// Clears what belongs to one document before the next: the splice lists, the texts and the page
// fields. The options and packageDir stay.
void ResetDocumentState(ConversionContext& ctx);

} // namespace quillet
