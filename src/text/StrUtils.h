#pragma once
// Literal-text operations over byte strings. Every position at this interface is 1-based: position 1
// is the first byte, a search that finds nothing gives 0. Nothing is decoded: a text is just bytes.
//
// The cutting functions share one clipping rule (Copy): a start below 1 counts as 1 without
// shortening the count, a start past the end or a count <= 0 gives the empty text, a count running
// past the end stops at the end.

#include "text/Scan.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

using Pos = std::ptrdiff_t;
using StringList = std::vector<std::string>;

// Copy(text, start, count) under the clipping rule above.
std::string Copy(std::string_view text, Pos start, Pos count);
// The first n bytes; empty for n <= 0.
std::string LeftStr(std::string_view text, Pos n);
// The last n bytes; the whole text when n exceeds its length.
std::string RightStr(std::string_view text, std::size_t n);
// Copy(text, start, count); count == 0 means "up to the end".
std::string MidStr(std::string_view text, Pos start, Pos count);
// From start to the end; start <= 1 gives the whole text.
std::string TailFrom(std::string_view text, Pos start);

// First position of literal, or 0. An empty literal is never found.
Pos PosIn(std::string_view text, std::string_view literal);
// Smallest p >= start where literal occurs; 0 when none or start > length. ignoreCase folds A-Z only.
Pos PosFrom(std::string_view text, std::string_view literal, Pos start, bool ignoreCase = false);
// Smallest p >= start where lit1, lit2 or lit3 occurs (tested in that order at each p); 0 if none.
Pos PosFirstOf(std::string_view text, std::string_view lit1, std::string_view lit2, std::string_view lit3, Pos start);
// Smallest p >= start where literal occurs and ends before limit (p + length(literal) <= limit); 0 if none.
Pos PosBefore(std::string_view text, std::string_view literal, Pos start, Pos limit);
// Largest p <= from where literal occurs (it may extend past from); from == 0 means the length; 0 if none.
Pos LastPos(std::string_view text, std::string_view literal, Pos from);

// The text strictly between the first open and the next close after it; empty when either is
// missing or when close follows open directly.
std::string TextBetween(std::string_view text, std::string_view open, std::string_view close, bool ignoreCase = false);
// From the first open through the next close after it, both included; empty when either is missing.
std::string SpanBetween(std::string_view text, std::string_view open, std::string_view close);
// SpanBetween whose search for open begins at start.
std::string SpanBetweenFrom(std::string_view text, std::string_view open, std::string_view close, Pos start);

// Every occurrence of find replaced, left to right, without overlap; replacement text is never
// rescanned. ignoreCase compares with A-Z folded and copies the unmatched bytes as they are.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                       bool ignoreCase = false);
// ReplaceAll on text itself: the same bytes, without a copy when nothing is found, and edited in
// place when the replacement is not longer than find.
void ReplaceAllInPlace(std::string& text, std::string_view find, std::string_view replacement, bool ignoreCase = false);

// The pieces between separators. The byte right after a separator never starts another one, and
// the last byte of the text is never taken as the start of a separator (see the tests for the
// consequences). An empty separator gives the whole text as one piece.
StringList SplitString(std::string_view text, std::string_view separator);
// Items joined with separator between them; empty for an empty list.
std::string JoinList(const StringList& list, std::string_view separator);
std::string JoinArray(std::span<const std::string> items, std::string_view separator);

// Copies source[first..last] (1-based, inclusive) into buffer at writePos and advances writePos.
// The buffer grows as needed; nothing happens when last < first. The caller starts with a buffer
// of length >= 1 and writePos == 1, and cuts the buffer to writePos - 1 at the end.
void AppendRange(std::string& buffer, Pos& writePos, std::string_view source, Pos first, Pos last);

} // namespace quillet
