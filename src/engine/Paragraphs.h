#pragma once
// The steps of the paragraph passes (ParagraphPass, RunMarkupCleanup, TabPass in Passes.h), open to
// tests. They work on texts whose "w:" prefixes and text element tags are gone and whose paragraph
// start tags read "<p>". ParagraphWalk.cpp holds the paragraph walk and ConvertParagraph, Runs.cpp
// the run steps.

#include "engine/ConversionContext.h"
#include "engine/StyleTranslator.h"

#include <string>
#include <string_view>

namespace quillet {

// One paragraph, from its "<p>" through its first "</p>", as an HTML paragraph: an inline style
// from its properties (cut before the paragraph mark's "<rPr") and, where those leave slots empty,
// from its paragraph style (only font family and size inside a table), and its runs converted.
// Its outline level 0 to 5 makes it a heading "h1" to "h6" instead of "p", and "<bidi/>" gives it
// " dir=rtl" right after the tag name (with its "left" and "right" alignments swapped): each from
// its own properties, else from the nearest style of its paragraph style's chain (the default
// paragraph style's when it names none the table holds), inside tables as well.
// A paragraph with no content gives "<p>&nbsp;</p>"; one with markup but no text keeps its
// markup unconverted before "&nbsp;"; neither is a heading or right to left. Uses SharedRegex.
// Raises EConvertError for a measure that is not a whole number.
std::string ConvertParagraph(const ConversionContext& ctx, std::string_view paragraph, bool inTable,
                             const StyleLookup& styles);

// Converts the runs of one paragraph in inner: bold, italic, underline, subscript, superscript and
// strike-through (single or double, as "s") become tags around each run's content, then every run
// with properties becomes its content, in a span when its properties give a font, size, colour,
// shading, highlight, capitals or small capitals, less a font or colour that css already holds.
// Runs without properties keep their markup.
void ConvertRuns(const ConversionContext& ctx, std::string& inner, std::string_view css);

// For each "<name/>" marker inside a run's properties: "<name>" right after the run's "</rPr>"
// (after a directly following "</pPr>" instead) and "</name>" right before the run's "</r>".
// Later calls enclose the tags of earlier ones.
void WrapFlagRuns(std::string& holder, std::string_view name);
// The same for every literal occurrence of marker, with tag; nothing happens when it is absent.
void WrapValueRuns(std::string& holder, std::string_view marker, std::string_view tag);

// The replacement for one matched run with properties: a span with the run's declarations (font,
// size, colour, then from its properties shading, highlight, capitals and small capitals) around
// "$1" (the run's content), or "$1" alone when there are none. A font or colour declaration that
// css already holds is left out. Raises EConvertError for a size that is not a whole number.
std::string RunToSpan(const ConversionContext& ctx, std::string_view run, std::string_view css);

// text with every "</name>" removed that is followed, after tabs, line feeds and carriage returns
// only, by an opening tag identical to the one that began the chain (that tag goes too).
std::string MergeAdjacentTags(std::string_view text, std::string_view name);

} // namespace quillet
