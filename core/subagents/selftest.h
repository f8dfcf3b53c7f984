// The "subagents" self-test: the sub-agent code driven as the voice agent and the island drive
// it, against the scripted companion app and the recording doubles, in a scratch tree of the
// self-test's home. Prints "subagents: all checks passed", or one line naming the failed check.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::subagents::selftest {

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::subagents::selftest
