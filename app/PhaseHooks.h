#pragma once
// Moved to core/PhaseHooks.h; this name stays for code written against the old place.
#include "core/PhaseHooks.h"
