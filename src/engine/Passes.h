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

// NormalizeMarkup.cpp ------------------------------------------------------------------------------

// Brings markup that Word writes in more than one way to the one spelling the passes read, in one
// sweep: an on/off property with an "on" value ("<b val="true"/>", "1" or "on") becomes the bare
// element ("<b/>"); paragraph and run property start tags and table grid start tags lose their
// attributes; a grid column keeps only its width, as whole twips. Characters stored as elements
// become characters: "<noBreakHyphen/>" "&#8209;", "<softHyphen/>" "&shy;", "<cr/>" "<br/>", and
// "<sym font="F" char="XXXX"/>" the character "&#xXXXX;" in a span with font family F (the Symbol
// font's private characters F020-F0FF as their Unicode equivalents). Raises EConvertError for a
// grid column width that is not a measure.
void NormalizeMarkup(std::string& text);
// NormalizeMarkup on workText; runs right after PreCleanPass.
void NormalizeMarkupPass(ConversionContext& ctx);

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

// Rebuilds ctx.styleTable from ctx.stylesText: one entry per style element, each linked to its base
// style wherever that stands, each slot a style leaves empty taken from the nearest style along its
// chain of bases (a chain that comes back to a style already in it stops there). Reads the document
// defaults (font, size, paragraph spacing) into ctx.defaultFont, defaultFontSize and defaultSpacing.
void BuildStyleTable(ConversionContext& ctx);

// Tables.cpp (MergedCellsPass: MergedCells.cpp; TagName, NextElement: TableElements.cpp) -----------

// Turns tables, rows and cells into HTML table markup: the property passes below, then the renames
// of the remaining tags, row heights and grid columns. The paragraphs inside cells stay for the
// paragraph pass.
void TablePass(ConversionContext& ctx);

// Each table start tag with its property block becomes "<table", the width, the other attributes in
// the order of their elements, ">". A block without its end tag ends the rewrite there: the rest of
// the text stays as it is. A table start tag with attributes of its own but no property block
// becomes "<tbl>", left for the rename to "<table>".
void TablePropertiesPass(ConversionContext& ctx);
// The width of a table width element: "100%" for a "pct" width of 5000, "638px" for a "dxa" width
// of 9576, the bare number for other types, empty for a missing or zero width.
std::string TableWidth(const ConversionContext& ctx, std::string_view tag);
// " border=N" from the first inside-horizontal border's size, then the style attribute with the
// group's border CSS; each only when present.
std::string TableBorderAttributes(const ConversionContext& ctx, std::string_view group);
// The body of the style element whose start tag ends with styleId="ID">, from stylesText; empty
// when there is none.
std::string StyleDefinition(const ConversionContext& ctx, std::string_view styleId);

// Vertical merges become row spans on the merge's first cell, written "<tc><rowspan=N>", and the
// cells that continue them are removed with their content; horizontal spans become " colspan=N"
// right after "<tc". Continuing cells are matched to the merge start above them by grid column,
// within their own table. A continuing cell with no merge start above it stays as a plain cell.
// Raises EConvertError for a span that is not a whole number in a row that holds a merge.
void MergedCellsPass(ConversionContext& ctx);
// Each cell property block is removed and its CSS put on the cell start tag as style="...". A
// block without its end tag ends the rewrite there: the rest of the text stays as it is.
void CellPropertiesPass(ConversionContext& ctx);
// Padding declarations of a cell margin element: the shorthand when all four sides are given,
// else one declaration per given side (top, left, right, bottom); empty when none is given.
std::string CellMarginsCss(const ConversionContext& ctx, std::string_view element);

// Replaces every match of SharedRegex's current pattern in workText by prefix + the pixels of the
// twips in submatch `group` + suffix, through the splice lists and one rebuild.
void ReplaceTwipsGroup(ConversionContext& ctx, int group, std::string_view prefix, std::string_view suffix);
// Rebuilds workText once with the replacements recorded in spliceSpans and spliceTexts; nothing
// happens when spliceTexts is empty.
void ApplySplices(ConversionContext& ctx);

// The name of an element text starting with "<": empty when the text holds no white space at all,
// so bare elements such as "<vMerge/>" have no name.
std::string TagName(std::string_view text);
// The next whole element of text at or after the 1-based position pos: an empty element through
// its "/>", or an element with content through its end tag. pos moves past it. An element whose
// end tag is missing is passed over (with its content when an end tag of its bare name follows)
// and the search goes on. Empty when no element follows.
std::string NextElement(std::string_view text, Pos& pos);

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

// ParagraphWalk.cpp, Runs.cpp -----------------------------------------------------------------------

// Each paragraph becomes an HTML paragraph with its CSS and its runs converted (ConvertParagraph in
// Paragraphs.h).
void ParagraphPass(ConversionContext& ctx);
// Deletes the run markup the paragraph pass leaves (run and property tags) and merges adjacent
// spans that open identically.
void RunMarkupCleanup(ConversionContext& ctx);
// Each tab element becomes " <b class=tab></b>".
void TabPass(ConversionContext& ctx);

// LinksImagesFields.cpp ----------------------------------------------------------------------------

// Wraps each paragraph holding a drop-cap frame in "<div style="float:left">" and "</div>".
void DropCapPass(ConversionContext& ctx);
// Hyperlinks become anchors to "#" + their anchor or to their relationship's target (empty
// hyperlink elements first, then those with content); bookmark starts become named anchors and
// every other bookmark element goes. Targets reach the page verbatim.
void LinkPass(ConversionContext& ctx);
// Each drawing element becomes an image element with the picture's relationship target as source
// (its embedded picture, else its linked one), its horizontal alignment and its extent in pixels. A
// source in the package's folder mediaWord ("media/...") is pointed into the page's media folder,
// OutputBaseName + "." + mediaWord. A drawing without a picture, or whose picture's relationship has
// no target, gives no image. The drawing's text boxes (from its first "<txbxContent" through its
// last "</txbxContent>") stay after the image, or in the drawing's place; the rest of the drawing
// goes. Raises EConvertError when an extent is not a measure.
void ImagePass(ConversionContext& ctx, std::string_view mediaWord);
// Treats everything from the first field begin marker to the last field end marker as one field
// region: instructions go everywhere, the two outer markers and the separators go, every further
// begin marker becomes a right-floating span, and empty spans and bold elements with attributes
// inside the region go. Without both markers only the instructions go.
void FieldPass(ConversionContext& ctx);

// The source of a picture as the page sees it. Pictures of the package's media folder (mediaWord,
// "media") are copied into the page's media folder, baseName + "." + mediaWord, so a target inside
// that folder is pointed there; any other target (a picture linked from the web, say) is left as
// it is.
std::string PictureSource(std::string_view target, std::string_view mediaWord, std::string_view baseName);
// Each VML picture ("<v:imagedata r:id=.../>" or with "o:relid") inside a picture or object
// element, outside a fallback, becomes "<img src="SOURCE" width=W height=H/>" as a drawing's
// picture does, its size from the style of the VML shape that holds it, in pixels at 96 per inch;
// a picture whose relationship has no target gives nothing. Runs before PreCleanPass, which
// deletes the VML tags.
void VmlPicturePass(ConversionContext& ctx, std::string_view mediaWord);

// The target of the relationship whose Id attribute is id, wherever that attribute stands in the
// element; empty when ctx.relsText has no such relationship or it has no target.
std::string RelTarget(const ConversionContext& ctx, std::string_view id);
// An integer text in EMU (914400 per inch) as whole pixels at 96 per inch: divided by 9525 and
// rounded to the nearest integer. Raises EConvertError when the text is not a whole number.
std::string EmuToPx(std::string_view emu);

// HtmlCleanerStep.cpp ------------------------------------------------------------------------------

// Runs the HTML cleaner over the finished page when ctx.optimizeHtml is set.
void HtmlCleanerStep(ConversionContext& ctx);

// Notes.cpp ----------------------------------------------------------------------------------------

enum class NoteKind { Footnote, Endnote };

// Takes one notes part into the context: its text as loaded (prefixes kept) into footnotesXml or
// endnotesXml, and its relationships (prefixes removed) appended to relsText with every identifier
// marked as the part's own ("footnotes:rId1", "endnotes:rId1"), the marker NotesPass puts on the
// relationship references of the notes it shows; the notes' relationships therefore never meet the
// main part's.
void AddNotesPart(ConversionContext& ctx, NoteKind kind, std::string xml, std::string_view rels);
// First step, on the text as loaded: every footnote reference in the body ("<w:footnoteReference
// w:id="N"/>", prefix optional) becomes "<sup><a href="#fn-N" name="fnref-N">K</a></sup>", K
// counting the footnotes by their first reference, and every endnote reference the same with "en"
// and its own count; a reference with customMarkFollows on gives only the empty anchor, and the
// note no number. Right before the body's final section properties (before its end tag when there
// are none) come "<hr/>" and the content of each footnote referred to, then each endnote, in the
// order of their first reference: the note's own mark ("<w:footnoteRef/>") becomes
// "<sup><a name="fn-N" href="#fnref-N">K</a></sup>" (put before the content when it has none) and
// its relationship references carry the part's marker (see AddNotesPart); the later passes
// convert that content with the body. A reference whose identifier is not a whole number, or that
// names no note of the part, a separator note or a broken one, stays as it stands. A text without a
// reference to a shown note is left as it is.
void NotesPass(ConversionContext& ctx);

// ThemeFonts.cpp -----------------------------------------------------------------------------------

// The typefaces of a theme part's font scheme: the "typeface" of the latin, ea and cs elements of
// its majorFont and minorFont, whatever their prefix. Missing elements give empty typefaces; a text
// that is no theme gives none at all.
ThemeFonts ReadThemeFonts(std::string_view theme);
// The typeface of a theme font role as rFonts names it: majorHAnsi and majorAscii the major Latin
// font, minorHAnsi and minorAscii the minor one, majorEastAsia and minorEastAsia the East Asian
// ones, majorBidi and minorBidi the complex-script ones; empty for any other role or a role the
// theme leaves empty.
std::string ThemeFontFor(const ThemeFonts& fonts, std::string_view role);
// Each rFonts element of text (prefixes removed) whose asciiTheme names a role fonts has a typeface
// for is written as the passes read a font: "<rFonts ascii="TYPEFACE"" first, its other attributes
// after it as they stand, its own ascii (the theme wins over it) and asciiTheme gone. Every other
// rFonts element stays as it is.
void ResolveThemeFonts(std::string& text, const ThemeFonts& fonts);

// ForeignMarkup.cpp --------------------------------------------------------------------------------

// Right after NormalizeMarkupPass: removes what a document stores beside its text, with its
// content: field data ("fldData"), form-field data ("ffData"), content-control properties
// ("sdtPr", "sdtEndPr"), OLE object data ("o:OLEObject"), and the fallback of alternate content
// whose choice stands before it ("mc:Fallback" after "mc:Choice"). Inside a drawing, a picture or
// an object, and outside its text boxes, the text goes (position offsets, relative sizes), except
// a drawing's horizontal alignment, which ImagePass reads. An element whose end tag is missing is
// left as it is.
void ForeignContentPass(ConversionContext& ctx);
// After AssemblePage: every tag of an element that is not a page element goes, and nothing takes
// its place; the text between the tags stays. The page elements are html, head, title, meta, style,
// body, div, p, h1-h6, span, b, i, u, s, sub, sup, a, img, br, hr, table, col, tr, td, ol, ul, li
// and blockquote, in any letter case. What ForeignContentPass removes with its content, and a
// drawing's alignment, goes with its content here too.
void ForeignMarkupPass(ConversionContext& ctx);

} // namespace quillet
