// The store's self-tests. "plugins-store" refreshes the store index and checks every listing's
// names, tool prefixes and digest. "agents-app-install" installs the companion app from its
// listing, finds it as the sub-agent desk does and asks the running app for its agents and
// projects ("--no-thread" stops there). Without "-pluginIndexURL" both read a local index and
// package signed with a key made for the run; with it, "-pluginIndexKey <64 hex>" may name the
// key in place of the built-in one. Each runs as one task on the self-test runtime and
// prints its lines on standard output.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::plugins::selftest {

boost::asio::awaitable<bool> store_test(::zanvel::selftest::SelftestContext context);

boost::asio::awaitable<bool> agents_app_install_test(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::plugins::selftest
