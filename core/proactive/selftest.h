// The "reminders" self-test: reminders made through the real tools and single scheduler passes at
// chosen local times, on a private state file in the scratch home, with a recording sink and a
// stub model. Prints its progress lines on standard output.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::proactive::selftest {

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::proactive::selftest
