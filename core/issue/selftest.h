// The "issue" self-test: issue reports end to end with a scripted confirmation and a fake gh, on
// a fixture log in the scratch home.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::issue::selftest {

boost::asio::awaitable<bool> issue_selftest_entry(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::issue::selftest
