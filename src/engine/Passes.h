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
void ListItemPass(ConversionContext& ctx);
void ListBuildPass(ConversionContext& ctx);

// Paragraphs.cpp -----------------------------------------------------------------------------------
void ParagraphPass(ConversionContext& ctx);
void RunMarkupCleanup(ConversionContext& ctx);
void TabPass(ConversionContext& ctx);

// LinksImagesFields.cpp ----------------------------------------------------------------------------
void DropCapPass(ConversionContext& ctx);
void LinkPass(ConversionContext& ctx);
// mediaWord is the folder word of the package ("media"), replaced by OutputBaseName + ".media".
void ImagePass(ConversionContext& ctx, std::string_view mediaWord);
void FieldPass(ConversionContext& ctx);

// HtmlCleanerStep.cpp ------------------------------------------------------------------------------

// Runs the HTML cleaner over the finished page when ctx.optimizeHtml is set.
void HtmlCleanerStep(ConversionContext& ctx);

} // namespace quillet
