#include "engine/ConversionContext.h"

namespace quillet {

void PrepareEngine(ConversionContext& ctx, bool optimizeHtml, bool pageMargin) {
    ctx.spliceSpans.clear();
    ctx.spliceTexts.clear();
    ctx.optimizeHtml = optimizeHtml;
    ctx.pageMargin = pageMargin;
}

void SetDocumentDefaults(ConversionContext& ctx) {
    ctx.twipsPerPixel = 15;
    ctx.autoShadeColor = "#eeeeee";
}

void ResetDocumentState(ConversionContext& ctx) {
    ctx.spliceSpans.clear();
    ctx.spliceTexts.clear();
    ctx.outputBaseName.clear();
    ctx.documentXml.clear();
    ctx.workText.clear();
    ctx.relsText.clear();
    ctx.numberingText.clear();
    // Each page depends on its own document only: a document without page settings must not
    // inherit the page box of the one converted before it.
    ctx.pageWidthPx.clear();
    ctx.pageHeightPx.clear();
    ctx.marginTopPx.clear();
    ctx.marginRightPx.clear();
    ctx.marginBottomPx.clear();
    ctx.marginLeftPx.clear();
    ctx.footnotesXml.clear();
    ctx.endnotesXml.clear();
    ctx.themeFonts = ThemeFonts{};
    ctx.defaultFont.clear();
    ctx.defaultFontSize.clear();
    ctx.defaultSpacing.clear();
}

} // namespace quillet
