#pragma once
// Moved to core/DataPaths.h; this name stays for code written against the old place.
#include "core/DataPaths.h"
