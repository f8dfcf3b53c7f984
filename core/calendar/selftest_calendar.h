// The "google-calendar" self-test: the calendar tools as they ship, against the loopback Google
// stand-in with a settable clock and Europe/London as the local zone: "change it" finds the
// event the form made, a rename without guests is saved at once, a move waits for the user's
// yes and keeps its length. Prints one line per check.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::calendar::selftest_calendar {

boost::asio::awaitable<bool> run(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::calendar::selftest_calendar
