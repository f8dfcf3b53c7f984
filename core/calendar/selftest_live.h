// The "google-calendar-live" self-test: against the user's own connected Google Calendar (the
// home folder's store), it books a test event tomorrow, finds, renames, moves after a yes,
// picks it up with "last" and deletes it after a yes; at the end it deletes whatever is left of
// it, by id or else by title and day. Without the argument "live" it reports a skip.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::calendar::selftest_live {

boost::asio::awaitable<bool> run(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::calendar::selftest_live
