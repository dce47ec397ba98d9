#include "engine/Passes.h"

namespace quillet {

// Not converted yet: the markup these passes handle passes through unchanged.
void TablePass(ConversionContext&) {}

} // namespace quillet
