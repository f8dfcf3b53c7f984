// The registry of self-tests: test name to entry, ordered by the bytes of the name.
// A plain value; build it, then read it from any thread.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest {

// A test: takes its context and gives true for pass. It reports its reasons on standard error.
using SelftestEntry = std::function<boost::asio::awaitable<bool>(SelftestContext)>;

// std::string compares as unsigned bytes, so iteration is in byte order ("memory" before
// "memory-dream"). Inserting a present name replaces its entry.
using SelftestRegistry = std::map<std::string, SelftestEntry>;

// The core self-tests, each mapped to its module's entry.
SelftestRegistry core_registry();

}  // namespace zanvel::selftest
