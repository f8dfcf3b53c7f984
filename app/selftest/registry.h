// The program's table of self-tests: every core and app self-test by name. A plain value; build
// it, then read it from any thread.
#pragma once

#include "core/selftest/registry.h"

namespace zanvel::selftest {

// Every self-test the program runs with "--selftest NAME", each mapped to its module's entry.
SelftestRegistry program_registry();

// What a self-test needs set up before the run's runtime starts (process-wide variables); the
// step it gives undoes that after the runtime has stopped. Empty for most tests.
std::function<void()> prepare_before_runtime(const std::string& name);

}  // namespace zanvel::selftest
