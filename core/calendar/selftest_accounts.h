// The "calendar-accounts" self-test: two Google accounts at two Workspace domains, each
// refreshed with its own domain's client, searched, changed and booked with the calendar
// named, one disconnected, the status rows, a browser sign-in through the loopback redirect and
// the client import. Prints one line per check.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::calendar::selftest_accounts {

boost::asio::awaitable<bool> run(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::calendar::selftest_accounts
