// The "calendar-book" self-test: calendar_event against the loopback Google stand-in with a
// settable clock and Europe/London: the read-back first, a save only after the user's yes, a
// correction asked again, guests needing the notify answer, the zone said only when it is not
// the local one, a past start refused. Prints one line per check.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::calendar::selftest_book {

boost::asio::awaitable<bool> run(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::calendar::selftest_book
