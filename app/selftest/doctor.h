// The "doctor" self-test: a report of the desktop as the desktop tools see it (open windows,
// browser tabs, the frontmost app), one screenshot of every display, and the model back-end's
// readiness. Fails only when the desktop is unusable. Runs on the self-test's main thread.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::doctor {

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::doctor
