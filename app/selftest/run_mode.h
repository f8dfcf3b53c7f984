// The "--selftest" run mode: one named test on a runtime of its own. Runs on the main thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>


namespace zanvel::selftest {

struct SelftestInvocation {
  std::string name;               // the argument after "--selftest", or empty
  std::vector<std::string> args;  // every other argument, in order
};

// Splits the arguments after the program path around the "--selftest" at `switch_index`.
SelftestInvocation split_selftest_args(const std::vector<std::string>& args,
                                       std::size_t switch_index);

// Builds the runtime and the registry, blocks on the runner and gives its exit code.
int run_mode(const std::vector<std::string>& args, std::size_t switch_index);

}  // namespace zanvel::selftest
