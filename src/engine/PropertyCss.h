#pragma once
// Property-to-CSS converters shared by the style translator, the paragraph pass and the table pass.
// They are pure functions of their input text and of the context's twipsPerPixel and autoShadeColor.
// Every declaration they write ends in ";" with no blanks between declarations. A size, indentation,
// spacing or border width that is not a whole number raises EConvertError.

#include "engine/ConversionContext.h"

#include <string>
#include <string_view>

namespace quillet {

// Slot numbers of DeclarationSlots (0-based indices into the array).
enum Slot : std::size_t {
    kSlotFontFamily = 0,
    kSlotFontSize,
    kSlotColor,
    kSlotIndent,
    kSlotSpacing,
    kSlotAlign,
    kSlotBold,
    kSlotBorders,
    kSlotShading,
};

// The nine declaration slots of a property text. In style mode the text is a whole style element
// and "<b/>" anywhere in it gives bold, and "<strike/>" or "<dstrike/>", "<caps/>" and
// "<smallCaps/>" line-through, upper case and small capitals after it in the same slot; in
// paragraph mode it is a paragraph's properties cut before "<rPr" and that slot is never set.
DeclarationSlots PropertiesToCss(const ConversionContext& ctx, std::string_view text, bool styleMode);

// Margins and text indent of an indentation element's text ("left", "right", "firstLine", "hanging").
std::string IndentToCss(const ConversionContext& ctx, std::string_view ind);
// Top and bottom margins and line height of a spacing element's text ("before", "after", "line").
std::string SpacingToCss(const ConversionContext& ctx, std::string_view spacing);

// CSS for a group of border side elements: "border:..." when the four sides agree, else one
// declaration per side that has one. Empty for an empty group.
std::string BorderCss(const ConversionContext& ctx, std::string_view group);
// One side's value ("1px solid #000000;", "none;"), or empty when the side is absent or lacks a
// width or colour.
std::string BorderSideCss(const ConversionContext& ctx, std::string_view group, std::string_view side);

// The colour a shading element's text paints, as the document writes it (no "#"), or empty when
// it paints nothing: a "nil" pattern paints nothing; a "clear" pattern (or none) paints the fill,
// and nothing when the fill is "auto" or missing; a "solid" pattern paints the pattern colour
// ("color"); any other pattern paints the fill, or the pattern colour when the fill is "auto" or
// missing. A colour "auto" that is painted becomes ctx.autoShadeColor.
std::string ShadingColor(const ConversionContext& ctx, std::string_view shd);

// The value of an empty property element: the text between "<" + name + " val=\"" and the next
// "\"/>"; empty when either is missing.
std::string ElementVal(std::string_view text, std::string_view name);

} // namespace quillet
