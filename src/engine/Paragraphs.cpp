#include "engine/Passes.h"

namespace quillet {

// Not converted yet: the markup these passes handle passes through unchanged.
void ParagraphPass(ConversionContext&) {}
void RunMarkupCleanup(ConversionContext&) {}
void TabPass(ConversionContext&) {}

} // namespace quillet
