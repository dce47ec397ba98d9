#include "text/FileIO.h"
