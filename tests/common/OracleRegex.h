#pragma once
// Regular-expression instances of the tests' own, for oracles that run a pass's patterns without
// touching SharedRegex: one matching letters in either case with "." any byte, as the passes'
// patterns run, and one exact. Each keeps its compiled patterns from call to call.

#include "text/TQvRegEx.h"

namespace quillet {

inline TQvRegEx& CaselessRegex() {
    static TQvRegEx regex;
    regex.SetOptions(preCaseLess | preSingleLine);
    return regex;
}

inline TQvRegEx& ExactRegex() {
    static TQvRegEx regex;
    regex.SetOptions(0);
    return regex;
}

} // namespace quillet
