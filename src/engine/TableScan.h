#pragma once
// What the files of the table pass share: reading whole elements out of the working text
// (TableElements.cpp) and the steps that end the pass (TableTags.cpp). Positions are 0-based
// indices into the text; kNone means none.

#include "engine/ConversionContext.h"
#include "text/Scan.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::tables {

// One element found in a text. For an empty element ("<x/>" or "<x a="1"/>") the content is empty
// and starts and ends at `end`.
struct Element {
    std::size_t start = 0;
    std::size_t contentBegin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0; // just past the element
};

// For an element named `name` whose content starts at `from`, the index of the end tag that closes
// it, counting nested elements of the same name (a change record holds an older copy of the
// properties); kNone when the text ends first. Reading an element costs its own length, not the
// distance to the next element of that name.
std::size_t closingTagOf(std::string_view text, std::string_view name, std::size_t from);

// Reads the element named `name` whose start tag begins at `at` (IsTagNamed holds there) into el.
// False when its start tag or its end tag is missing.
bool elementAt(std::string_view text, std::string_view name, std::size_t at, Element& el);

// The name of an element text starting with "<", as TagName gives it, viewing text.
std::string_view tagNameOf(std::string_view text);

// The next whole element of text at or after the 0-based index `at`, as NextElement finds it,
// viewing text: `at` is left at the ">" of an empty element or just past the end tag of an element
// with content. Empty when no element follows.
std::string_view nextElementAt(std::string_view text, std::size_t& at);

// Row property blocks: a row whose block starts with a height element becomes "<tr height="N">"
// (rowHeights), then the blocks left are deleted (deleteRowProperties).
void rowHeights(ConversionContext& ctx);
void deleteRowProperties(ConversionContext& ctx);
// Row spans moved into their cell start tags and cell start tags with attributes renamed.
void cellsWithAttributes(std::string& text);
// The other cell and table tags renamed, grid columns made HTML columns, grid tags dropped.
void finalTags(const ConversionContext& ctx, std::string& text);

} // namespace quillet::tables
