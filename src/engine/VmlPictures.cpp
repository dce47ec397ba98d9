// Pictures drawn as VML shapes (Word 2003-style pictures and the previews of embedded objects)
// become image elements, before the pre-clean pass deletes the VML tags.

#include "engine/Passes.h"
#include "engine/Units.h"
#include "text/Rebuild.h"
#include "text/Scan.h"

#include <optional>
#include <string>

namespace quillet {

namespace {

constexpr std::string_view kImageData = "<v:imagedata";

// A CSS length of a VML shape's style as whole pixels at 96 per inch, rounded half away from zero;
// empty when it is not a length of a universal unit, "px" or none (pixels too), or is negative.
std::string cssLengthToPx(std::string_view value) {
    while (!value.empty() && IsXmlSpace(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && IsXmlSpace(value.back()))
        value.remove_suffix(1);
    if (value.ends_with("px"))
        value.remove_suffix(2);
    const std::optional<int> px = TryReadMeasure(value, MeasureUnit::Pixels);
    return px && *px >= 0 ? std::to_string(*px) : std::string();
}

// The value of declaration name in a CSS style text ("width:12pt;height:3pt"); empty when absent.
std::string_view declarationOf(std::string_view style, std::string_view name) {
    std::size_t at = 0;
    while (at < style.size()) {
        std::size_t end = style.find(';', at);
        if (end == std::string_view::npos)
            end = style.size();
        std::string_view declaration = style.substr(at, end - at);
        const std::size_t colon = declaration.find(':');
        if (colon != std::string_view::npos) {
            std::string_view key = declaration.substr(0, colon);
            while (!key.empty() && IsXmlSpace(key.front()))
                key.remove_prefix(1);
            while (!key.empty() && IsXmlSpace(key.back()))
                key.remove_suffix(1);
            if (key == name)
                return declaration.substr(colon + 1);
        }
        at = end + 1;
    }
    return {};
}

// Where a picture stands: whether it is inside a picture or object element, and inside a
// fallback (the alternative content a reader uses when it cannot read the first choice), and the
// style of the VML shape that holds it. Kept up to date by reading every tag in order.
struct VmlState {
    int pictures = 0;
    int fallbacks = 0;
    std::string_view shapeStyle;

    void read(std::string_view tag) {
        const bool end = tag.starts_with("</");
        const bool empty = tag.ends_with("/>");
        const std::string_view name = tag.substr(end ? 2 : 1);
        const auto named = [&](std::string_view n) {
            return name.starts_with(n) && (name.size() == n.size() || name[n.size()] == '>' || name[n.size()] == '/' ||
                                           IsXmlSpace(name[n.size()]));
        };
        if (named("w:pict") || named("w:object")) {
            if (!empty)
                pictures += end ? (pictures > 0 ? -1 : 0) : 1;
        } else if (named("mc:Fallback")) {
            if (!empty)
                fallbacks += end ? (fallbacks > 0 ? -1 : 0) : 1;
        } else if (!end && name.starts_with("v:") && !named("v:imagedata")) {
            const std::string_view style = AttributeOf(tag, "style");
            if (!style.empty() || named("v:shape") || named("v:rect"))
                shapeStyle = style;
        }
    }
};

std::string imageFor(const ConversionContext& ctx, std::string_view imageData, std::string_view shapeStyle,
                     std::string_view mediaWord) {
    std::string_view id = AttributeOf(imageData, "r:id");
    if (id.empty())
        id = AttributeOf(imageData, "o:relid");
    const std::string target = id.empty() ? std::string() : RelTarget(ctx, id);
    if (target.empty())
        return {};
    std::string element = "<img src=\"";
    element += PictureSource(target, mediaWord, ctx.outputBaseName);
    element += '"';
    if (const std::string width = cssLengthToPx(declarationOf(shapeStyle, "width")); !width.empty())
        element += " width=" + width;
    if (const std::string height = cssLengthToPx(declarationOf(shapeStyle, "height")); !height.empty())
        element += " height=" + height;
    element += "/>";
    return element;
}

} // namespace

void VmlPicturePass(ConversionContext& ctx, std::string_view mediaWord) {
    const std::string_view text = ctx.workText;
    if (FindLiteral(text, kImageData) == kNone)
        return;
    TextRebuild out(text);
    VmlState state;
    for (std::size_t lt = FindByte(text, 0, '<'); lt != kNone; lt = FindByte(text, lt + 1, '<')) {
        const std::size_t gt = FindByte(text, lt, '>');
        if (gt == kNone)
            break;
        const std::string_view tag = text.substr(lt, gt + 1 - lt);
        if (IsTagNamed(text, lt, kImageData.substr(1))) {
            // A picture outside a picture or object element is no picture the document shows; one
            // in a fallback stands for a first choice that the page shows instead.
            if (state.pictures > 0 && state.fallbacks == 0)
                out.replace(lt, gt + 1, imageFor(ctx, tag, state.shapeStyle, mediaWord));
        } else {
            state.read(tag);
        }
        lt = gt;
    }
    ctx.workText = out.finish();
}

} // namespace quillet
