#include "cleaner/TWordHTM.h"
#include "engine/Passes.h"

namespace quillet {

void HtmlCleanerStep(ConversionContext& ctx) {
    if (!ctx.optimizeHtml)
        return;
    // One cleaner serves every document; it keeps no state between pages that matters.
    static TWordHTM cleaner;
    cleaner.CleanMarkup(ctx.workText);
    cleaner.StylesToClasses(ctx.workText);
}

} // namespace quillet
