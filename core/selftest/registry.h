// The shape of a self-test table: test name to entry, ordered by the bytes of the name. The
// program assembles its table in app/selftest/registry.cpp. A plain value; build it, then read it
// from any thread.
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

}  // namespace zanvel::selftest
