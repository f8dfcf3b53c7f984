// The "github" self-test: the GitHub tools end to end against the loopback mock API, with a
// self-test secret store, a settable clock, a recording link opener and a fake gh sign-in.
// Prints one line per check and a summary line on standard output.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::github::selftest {

boost::asio::awaitable<bool> github_selftest_entry(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::github::selftest
