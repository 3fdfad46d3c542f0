#pragma once
// Moved to core/Console.h; this name stays for code written against the old place.
#include "core/Console.h"
