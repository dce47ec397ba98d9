#include "cleaner/TWordHTM.h"

namespace quillet {

// The tidying rules are not in place yet: the page passes through unchanged.
void TWordHTM::CleanMarkup(std::string&) {}

void TWordHTM::StylesToClasses(std::string&) {
    m_styleCatalog.clear();
}

} // namespace quillet
