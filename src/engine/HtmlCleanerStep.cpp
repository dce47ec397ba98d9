#include "cleaner/TWordHTM.h"
#include "engine/Passes.h"

namespace quillet {

void HtmlCleanerStep(ConversionContext& ctx) {
    if (!ctx.optimizeHtml)
        return;
    // A cleaner per page: nothing is shared between documents, so pages may be cleaned on several
    // threads at once.
    TWordHTM cleaner;
    cleaner.CleanMarkup(ctx.workText);
    cleaner.StylesToClasses(ctx.workText);
}

} // namespace quillet
