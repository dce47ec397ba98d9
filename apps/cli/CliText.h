#pragma once
// Texts for a terminal: names made safe to print, and columns measured in the cells a terminal
// gives them rather than in bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::cli {

// text as UTF-8 with every character that would move the cursor, recolour the terminal or reorder
// the line written as a visible escape: the C0 controls and DEL as "\t", "\n", "\r" or "\xNN", the
// C1 controls and the bidirectional formatting characters as "\uNNNN", and each byte that is not
// part of valid UTF-8 as "\xNN". Everything else, backslashes included, is kept.
std::string EscapeControls(std::string_view text);

// The number of terminal cells text takes: 2 for East Asian wide and full-width characters (CJK,
// Hangul, full-width forms, most emoji), 0 for combining marks and zero-width characters, 1 for the
// rest. Meant for text that went through EscapeControls; a byte that is not valid UTF-8 counts 1.
std::size_t DisplayWidth(std::string_view text);

// text followed (PadRight) or preceded (PadLeft) by blanks up to width cells; unchanged when it is
// already that wide.
std::string PadRight(std::string_view text, std::size_t width);
std::string PadLeft(std::string_view text, std::size_t width);

// The longest start of text that takes at most width cells, never cutting a character in two.
std::string_view FitToWidth(std::string_view text, std::size_t width);

} // namespace quillet::cli
