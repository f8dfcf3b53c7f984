// Runs a talk self-test's scenario on a blocking thread of the run's runtime and reports it: a
// failure, or a task that ended by an exception (Worker), prints its message on standard error.
#pragma once

#include <expected>
#include <functional>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/runtime.h"
#include "core/talk/selftest_error.h"

namespace zanvel::talk::selftest {

using Scenario = std::function<std::expected<void, TalkSelftestError>()>;

// True when the scenario passed.
boost::asio::awaitable<bool> run_scenario(runtime::Runtime& runtime, Scenario scenario);

}  // namespace zanvel::talk::selftest
