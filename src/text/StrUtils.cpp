#include "text/StrUtils.h"
