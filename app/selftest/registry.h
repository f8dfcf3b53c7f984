// The program's table of self-tests: every core and app self-test by name. A plain value; build
// it, then read it from any thread.
#pragma once

#include "core/selftest/registry.h"

namespace zanvel::selftest {

// Every self-test the program runs with "--selftest NAME", each mapped to its module's entry.
SelftestRegistry program_registry();

}  // namespace zanvel::selftest
