// The self-test runner: runs one named test on a scratch home folder and prints its result line.
// Call it from the thread that blocks on the run; the test's own code runs there too.
#pragma once

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/registry.h"

namespace zanvel::selftest {

// Exit codes of a run.
enum RunResult : int {
  kPassed = 0,
  kFailed = 1,  // the test failed, or the run could not be prepared
  kUnknownTest = 2,
};

// Looks the name up (before anything else), requires ZANVEL_HOME to name a scratch folder,
// creates it, installs the log there, opens the settings with the overrides found in `args`,
// runs the test and prints "\tSELFTEST PASS name" or "\tSELFTEST FAIL name".
boost::asio::awaitable<int> run_named(const SelftestRegistry& registry, std::string name,
                                      std::vector<std::string> args, runtime::Runtime& runtime);

// "SELFTEST FAIL name" without the leading tab: the run could not be prepared.
void print_preparation_failure(const std::string& name);

}  // namespace zanvel::selftest
