// Fuzz target for the HTML cleaner: the input is taken as a finished page and cleaned as the
// pass sequence does with Optimize HTML on. The cleaner raises nothing on purpose, so any
// exception, crash or sanitizer report is a finding. A cleaned page must keep its style block.
#include "cleaner/TWordHTM.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string page(reinterpret_cast<const char*>(data), size);
    const bool hadStyleBlock = page.find("</style>") != std::string::npos;
    quillet::TWordHTM cleaner;
    cleaner.CleanMarkup(page);
    cleaner.StylesToClasses(page);
    if (hadStyleBlock && page.find("</style>") == std::string::npos)
        std::abort();
    return 0;
}
