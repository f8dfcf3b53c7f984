// The "--selftest" run mode: one named test on a runtime of its own. Runs on the main thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/selftest/registry.h"

namespace zanvel::selftest {

struct SelftestInvocation {
  std::string name;               // the argument after "--selftest", or empty
  std::vector<std::string> args;  // every other argument, in order
};

// Splits the arguments after the program path around the "--selftest" at `switch_index`.
SelftestInvocation split_selftest_args(const std::vector<std::string>& args,
                                       std::size_t switch_index);

// Adds the desktop program's own tests to the core registry; an app test replaces a core test of
// the same name.
SelftestRegistry register_app_tests(SelftestRegistry registry);

// Builds the runtime and the registry, blocks on the runner and gives its exit code.
int run_mode(const std::vector<std::string>& args, std::size_t switch_index);

}  // namespace zanvel::selftest
