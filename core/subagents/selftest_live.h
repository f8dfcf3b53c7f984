// The "subagents-live" self-test: one hand-off end to end, hand-off, thread start, watcher and
// result card, against the scripted companion app whose thread completes at once with "READY".
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::subagents::selftest_live {

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::subagents::selftest_live
