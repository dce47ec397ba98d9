/*
 * Tests the terminal text helpers: escaping controls and broken UTF-8 so that they show, counting
 * terminal cells rather than bytes, padding to a width and cutting to a width. The cases are byte
 * literals. Some are split after a "\x" escape, because a hex escape would otherwise take in the
 * letters that follow, such as the "b" of "berblick".
 */
#include "CliText.h"

#include <gtest/gtest.h>

namespace quillet::cli {
namespace {

TEST(EscapeControlsTest, ControlsAndBrokenBytesBecomeVisibleEscapes) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain name.docx", "plain name.docx"},
        {"tab\there", "tab\\there"},
        {"line\nbreak\r", "line\\nbreak\\r"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7F"},
        {"c1 \xc2\x9b", "c1 \\u009B"}, // U+009B, a control sequence introducer
        {"bidi \xe2\x80\xae"
         "cod.exe",
         "bidi \\u202Ecod.exe"}, // right-to-left override
        {"bad \xff\xfe", "bad \\xFF\\xFE"},
        {"cut \xe6\x97", "cut \\xE6\\x97"},
        {"\xc3\x9c"
         "berblick \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         "\xc3\x9c"
         "berblick \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"back\\slash", "back\\slash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(EscapeControls(c.text), c.expected);
    }
}

// Combining marks take no cell, while CJK, Hangul, full-width letters and emoji take two cells
// each.
TEST(DisplayWidthTest, CountsTerminalCellsNotBytes) {
    struct Case {
        const char* text;
        std::size_t width;
    } cases[] = {
        {"abc", 3},
        {"\xc3\x9c"
         "berblick",
         9},                                         // one cell for a two-byte letter
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 6}, // CJK: two cells each
        {"\xc3\x9c"
         "berblick \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         18},                                    // the dash takes one
        {"e\xcc\x81", 1},                        // e + combining acute
        {"\xed\x95\x9c\xea\xb8\x80", 4},         // Hangul
        {"\xef\xbc\xa1", 2},                     // full-width A
        {"\xf0\x9f\x98\x80", 2},                 // emoji
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 4}, // Hebrew
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DisplayWidth(c.text), c.width);
    }
}

TEST(DisplayWidthTest, ColumnsLineUpWhateverTheScript) {
    const std::string names[] = {"report.docx",
                                 "\xc3\x9c"
                                 "berblick \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                 "\xe6\x97\xa5\xe6\x9c\xac.docx"};
    for (const std::string& name : names) {
        // Padding "Überblick – 日本語" (18 cells) to 20 adds two spaces. The name stays at the start.
        const std::string cell = PadRight(name, 20);
        EXPECT_EQ(DisplayWidth(cell), 20u) << name;
        EXPECT_EQ(cell.rfind(name, 0), 0u);
        EXPECT_EQ(DisplayWidth(PadLeft(name, 20)), 20u) << name;
    }
    // A name wider than the width comes back whole, not cut.
    EXPECT_EQ(PadRight("longer than wide", 4), "longer than wide");
}

TEST(FitToWidthTest, NeverCutsACharacterInTwo) {
    const std::string cjk = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    // Each of the three CJK characters is three bytes and two cells. A width of 5 fits only two of
    // them (four cells), which is six bytes.
    EXPECT_EQ(FitToWidth(cjk, 5), cjk.substr(0, 6));
    EXPECT_EQ(FitToWidth(cjk, 6), cjk);
    EXPECT_EQ(FitToWidth("abc", 2), "ab");
    // "Ü" fills the single cell, so both of its bytes are kept.
    EXPECT_EQ(FitToWidth("\xc3\x9c"
                         "x",
                         1),
              "\xc3\x9c");
}

} // namespace
} // namespace quillet::cli
