#pragma once
// The optional tidying of a finished page.

#include "text/StrUtils.h"

#include <string>

namespace quillet {

class TWordHTM {
public:
    // Normalises white space and drops word-processor leftovers in html.
    void CleanMarkup(std::string& html);
    // Replaces repeated inline style attributes by numbered classes in the page's style sheet.
    void StylesToClasses(std::string& html);

private:
    StringList m_styleCatalog;
};

} // namespace quillet
