// The "subagents-zoo" self-test: the transcript mirror of outside sessions and the running-agents
// list through a finished job, an open question and a finished outside session. Prints
// "subagents-zoo: grouped=3 detached=1 mirrored=ok", or one line naming the failed check.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::subagents::selftest_zoo {

boost::asio::awaitable<bool> run(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::subagents::selftest_zoo
