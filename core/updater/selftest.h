// The "updater" self-test: nine cases of the release pipeline, each against a scratch home of
// its own and a loopback release server serving freshly signed fixtures. Runs as one task on the
// self-test runtime and prints one line per case when all have run.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::updater::selftest {

boost::asio::awaitable<bool> updater_test(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::updater::selftest
