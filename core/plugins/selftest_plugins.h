// The "plugins" self-test: the store and the extension host end to end on the fixture libraries
// (fixture_echo, fixture_provider, fixture_rogue), with a store index the test writes and signs
// itself: the store's refusals, an extension's whole life, a provider extension's endpoint and
// the host permissions. One line per check on standard output.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::plugins::selftest {

boost::asio::awaitable<bool> run_plugins(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::plugins::selftest
