// The "calendar" self-test: the filled event-form link and the read-back that calendar_event
// builds, with a fixed clock and Europe/London, and the refusals of bad input. No network, no
// account, no files. Prints one line per check.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::calendar::selftest_link {

boost::asio::awaitable<bool> run(zanvel::selftest::SelftestContext context);

}  // namespace zanvel::calendar::selftest_link
