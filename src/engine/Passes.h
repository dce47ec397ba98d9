#pragma once
// Every pass of the conversion, grouped by the file that implements it. Each rewrites ctx.workText
// as a whole; the order they run in is the table in Pipeline.cpp.

#include "engine/ConversionContext.h"

#include <string>
#include <string_view>

namespace quillet {

// PreClean.cpp -------------------------------------------------------------------------------------

// Removes the "w:" prefix where it begins an element or attribute name (never in character data or
// attribute values) and white space directly before "/>" inside a tag, in one sweep.
std::string StripWordPrefixes(std::string_view xml);
// First pass: prefixes, text element tags, paragraph and row attributes, VML tags, proofing marks
// and smart tags.
void PreCleanPass(ConversionContext& ctx);
// The text as it reads with every tracked change accepted: the old properties recorded by
// formatting changes, deleted and moved-away runs and deleted text go; the wrappers of inserted
// and moved-here runs go but their content stays. PreCleanPass ends with it.
void AcceptTrackedChanges(std::string& text);
// Deletes every line feed directly followed by a carriage return, with that carriage return.
void LinePairRemoval(ConversionContext& ctx);
// Last pass: a CR LF before every "<" that opens a tag starting with p, t or d.
void FinalLineBreakPass(ConversionContext& ctx);

// PageAssembly.cpp ---------------------------------------------------------------------------------

// Reads the page size (w, h) and the four margins from the first "pgSz" and "pgMar" elements, by
// attribute name, when they are all digits (both sizes or neither, all four margins or none), and
// the XML declaration's encoding into the context.
void ReadPageSetup(ConversionContext& ctx);
// The encoding the XML declaration at the start of xml names, in double or single quotes; "UTF-8",
// the XML default, when it names none or there is no declaration.
std::string DeclaredEncoding(std::string_view xml);
// Cuts workText to the body and wraps it into the finished HTML page.
void AssemblePage(ConversionContext& ctx);

// StyleTranslator.cpp ------------------------------------------------------------------------------

// Rebuilds ctx.styleTable from ctx.stylesText.
void BuildStyleTable(ConversionContext& ctx);

// Tables.cpp ---------------------------------------------------------------------------------------
void TablePass(ConversionContext& ctx);

// Lists.cpp ----------------------------------------------------------------------------------------

// Sets ctx.listsPresent when workText holds a numbering element, and wraps each numbered paragraph
// that has text (anything outside its tags, a blank included) in "<li>" and "</li>". A paragraph
// whose numbering identifier is 0 (numbering switched off) is no item.
void ListItemPass(ConversionContext& ctx);
// When ctx.listsPresent is set: wraps each run of list items (only white space between them) in
// "<ol>" or "<ul>" by its first item's numbering, then opens a nested list before each item
// deeper than the one before it and closes one before each item shallower. Raises EConvertError
// when an item's level element holds no whole number.
void ListBuildPass(ConversionContext& ctx);
// "ol" when the numbering named by the first numbering identifier element of text has the format
// "decimal" at its first level, else "ul" (also when ctx.numberingText does not define it).
std::string ListTag(const ConversionContext& ctx, std::string_view text);

// Paragraphs.cpp -----------------------------------------------------------------------------------
void ParagraphPass(ConversionContext& ctx);
void RunMarkupCleanup(ConversionContext& ctx);
void TabPass(ConversionContext& ctx);

// LinksImagesFields.cpp ----------------------------------------------------------------------------

// Wraps each paragraph holding a drop-cap frame in "<div style="float:left">" and "</div>".
void DropCapPass(ConversionContext& ctx);
// Hyperlinks become anchors to "#" + their anchor or to their relationship's target (empty
// hyperlink elements first, then those with content); bookmark starts become named anchors and
// every other bookmark element goes. Targets reach the page verbatim.
void LinkPass(ConversionContext& ctx);
// Each drawing element becomes an image element with the picture's relationship target as source,
// its horizontal alignment and its extent in pixels. A source in the package's folder mediaWord
// ("media/...") is pointed into the page's media folder, OutputBaseName + "." + mediaWord. Raises
// EConvertError when an extent is not a whole number.
void ImagePass(ConversionContext& ctx, std::string_view mediaWord);
// Treats everything from the first field begin marker to the last field end marker as one field
// region: instructions go everywhere, the two outer markers and the separators go, every further
// begin marker becomes a right-floating span, and empty spans and bold elements with attributes
// inside the region go. Without both markers only the instructions go.
void FieldPass(ConversionContext& ctx);

// The target of the relationship whose Id attribute is id, wherever that attribute stands in the
// element; empty when ctx.relsText has no such relationship or it has no target.
std::string RelTarget(const ConversionContext& ctx, std::string_view id);
// An integer text in EMU (914400 per inch) as whole pixels at 96 per inch: divided by 9525 and
// rounded to the nearest integer. Raises EConvertError when the text is not a whole number.
std::string EmuToPx(std::string_view emu);

// HtmlCleanerStep.cpp ------------------------------------------------------------------------------

// Runs the HTML cleaner over the finished page when ctx.optimizeHtml is set.
void HtmlCleanerStep(ConversionContext& ctx);

} // namespace quillet
