/*
 * Turns the property text of a style or paragraph into CSS declarations, one slot of
 * DeclarationSlots per kind of property. PropertiesToCss pulls attribute values and element texts
 * out with the scanning helpers and passes indentation, spacing, borders and shading to the
 * converters below it. IndentToCss and SpacingToCss write through appendTwipsAsPx, which skips an
 * absent attribute. BorderCss builds each side with BorderSideCss and then folds four equal sides
 * into one declaration.
 */
#include "engine/PropertyCss.h"

#include "engine/Units.h"
#include "text/Scan.h"

namespace quillet {

DeclarationSlots PropertiesToCss(const ConversionContext& ctx, std::string_view text, bool styleMode) {
    DeclarationSlots slots;
    const std::string font = AttrValue(text, "<rFonts ascii");
    const std::string color = AttrValue(text, "<color val");
    const std::string size = AttrValue(text, "<sz val");
    const std::string ind = TextBetween(text, "<ind", "/>");
    const std::string spacing = TextBetween(text, "<spacing", "/>");
    // Not const because the document's "both" must be rewritten to the CSS keyword "justify"
    // before it is written.
    std::string jc = AttrValue(text, "<jc val");

    if (const std::string shd = TextBetween(text, "<shd", "/>"); !shd.empty()) {
        if (const std::string colour = ShadingColor(ctx, shd); !colour.empty())
            slots[kSlotShading] = "background-color:" + colour + ";";
    }

    if (!spacing.empty())
        slots[kSlotSpacing] = SpacingToCss(ctx, spacing);
    if (!ind.empty())
        slots[kSlotIndent] = IndentToCss(ctx, ind);
    if (!font.empty())
        slots[kSlotFontFamily] = "font-family:'" + font + "';";
    if (!size.empty())
        slots[kSlotFontSize] = "font-size:" + HalfPointsToPx(size) + ";";
    if (!color.empty())
        slots[kSlotColor] = "color:#" + color + ";";
    if (jc == "both")
        jc = "justify";
    if (!jc.empty())
        slots[kSlotAlign] = "text-align:" + jc + ";";
    if (styleMode) {
        // A style's character looks, bold first, share the bold slot.
        std::string& looks = slots[kSlotBold];
        if (FindLiteral(text, "<b/>") != kNone)
            looks = "font-weight:bold;";
        if (FindLiteral(text, "<strike/>") != kNone || FindLiteral(text, "<dstrike/>") != kNone)
            looks += "text-decoration:line-through;";
        if (FindLiteral(text, "<caps/>") != kNone)
            looks += "text-transform:uppercase;";
        if (FindLiteral(text, "<smallCaps/>") != kNone)
            looks += "font-variant:small-caps;";
    }
    // The group is the text between the first two "Borders>" found, which runs from an opening
    // borders tag to its closing one. This slot is always assigned and stays empty when there is
    // no group.
    slots[kSlotBorders] = BorderCss(ctx, TextBetween(text, "Borders>", "Borders>"));
    return slots;
}

namespace {

// Appends the declaration property (its name, the colon and any sign) with a twips value in
// pixels, when the value is there.
void appendTwipsAsPx(std::string& css, const ConversionContext& ctx, std::string_view property,
                     std::string_view twips) {
    if (twips.empty())
        return;
    css += property;
    // Any sign comes from the property text, such as "text-indent:-", so TwipsToPx only converts
    // the magnitude.
    css += TwipsToPx(ctx, twips);
    css += "px;";
}

} // namespace

std::string IndentToCss(const ConversionContext& ctx, std::string_view ind) {
    const std::string hanging = AttrValue(ind, "hanging");
    std::string css;
    appendTwipsAsPx(css, ctx, "margin-left:", AttrValue(ind, "left"));
    appendTwipsAsPx(css, ctx, "margin-right:", AttrValue(ind, "right"));
    // A hanging indent takes precedence over firstLine: hanging="360" writes "text-indent:-"
    // followed by 360 twips in pixels, and firstLine is then ignored.
    if (!hanging.empty())
        appendTwipsAsPx(css, ctx, "text-indent:-", hanging);
    else
        appendTwipsAsPx(css, ctx, "text-indent:", AttrValue(ind, "firstLine"));
    return css;
}

std::string SpacingToCss(const ConversionContext& ctx, std::string_view spacing) {
    std::string css;
    appendTwipsAsPx(css, ctx, "margin-top:", AttrValue(spacing, "before"));
    appendTwipsAsPx(css, ctx, "margin-bottom:", AttrValue(spacing, "after"));
    // The line value counts as twips whatever its line rule.
    appendTwipsAsPx(css, ctx, "line-height:", AttrValue(spacing, "line"));
    return css;
}

std::string BorderCss(const ConversionContext& ctx, std::string_view group) {
    if (group.empty())
        return {};
    const std::string top = BorderSideCss(ctx, group, "top");
    const std::string left = BorderSideCss(ctx, group, "left");
    const std::string right = BorderSideCss(ctx, group, "right");
    const std::string bottom = BorderSideCss(ctx, group, "bottom");
    // When all four sides are equal they collapse into one declaration. Four "1px solid #000000;"
    // give "border:1px solid #000000;". Four empty sides, meaning a group with no side elements,
    // give "border:none;".
    if (top == left && top == right && top == bottom)
        return top.empty() ? "border:none;" : "border:" + top;
    std::string css;
    if (!top.empty())
        css += "border-top:" + top;
    if (!left.empty())
        css += "border-left:" + left;
    if (!right.empty())
        css += "border-right:" + right;
    if (!bottom.empty())
        css += "border-bottom:" + bottom;
    return css;
}

std::string BorderSideCss(const ConversionContext& ctx, std::string_view group, std::string_view side) {
    const std::string el = SpanBetween(group, "<" + std::string(side), "/>");
    if (el.empty())
        return {};
    std::string style = AttrValue(el, "val");
    if (style == "nil")
        return "none;";
    // The border's sz attribute is in eighths of a point, unlike the twips used by indentation and
    // spacing.
    std::string px = TwipsToPx(ctx, AttrValue(el, "sz"), MeasureUnit::EighthPoints);
    if (style == "single") {
        style = "solid";
    } else if (style == "double") {
        // A double line needs three pixels to show both strokes.
        if (!px.empty() && ParseWholeNumber(px) < 3)
            px = "3";
    }
    std::string color = AttrValue(el, "color");
    // The value "auto" is passed on as it is, without a "#".
    if (color != "auto")
        color.insert(0, "#");
    if (px.empty() || color.empty())
        return {};
    return px + "px " + style + " " + color + ";";
}

std::string ShadingColor(const ConversionContext& ctx, std::string_view shd) {
    const std::string pattern = AttrValue(shd, "val");
    if (pattern == "nil")
        return {};
    std::string fill = AttrValue(shd, "fill");
    if (fill == "auto")
        fill.clear();
    std::string colour;
    // For example, val="pct20" with fill="FFFF00" paints the fill. The same pattern with
    // fill="auto" paints the color attribute instead.
    if (pattern.empty() || pattern == "clear")
        colour = fill;
    else if (pattern == "solid" || fill.empty())
        colour = AttrValue(shd, "color");
    else
        colour = fill;
    // A fill of "auto" was already cleared, so only the color attribute can arrive here as "auto".
    return colour == "auto" ? ctx.autoShadeColor : colour;
}

std::string ElementVal(std::string_view text, std::string_view name) {
    std::string opener = "<";
    opener += name;
    opener += " val=\"";
    // For example, the name "jc" and the text <jc val="center"/> give "center".
    return TextBetween(text, opener, "\"/>");
}

} // namespace quillet
