#include "engine/Passes.h"

namespace quillet {

void BuildStyleTable(ConversionContext& ctx) {
    // Style definitions are not translated yet: every paragraph gets its direct formatting only.
    ctx.styleTable.clear();
}

} // namespace quillet
