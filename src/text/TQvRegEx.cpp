#include "text/TQvRegEx.h"
