// The accessibility helper's side of the socket: reads calls, runs each on a thread of its own
// (the work itself goes to the accessibility thread, one job after the other), answers each by
// its id, and tells every focus event. Answers a little before the caller's limit, so that an
// AT-SPI call that hangs is reported by the helper rather than taken for a hung helper.
#pragma once

#include <chrono>

#include "platform/linux/atspi_helper/call_table.h"

namespace zanvel::platform::atspi_helper {

// The time the helper keeps for answering out of a call's limit.
inline constexpr std::chrono::milliseconds kAnswerMargin{150};

// The limit the helper's own work gets out of a caller's `limit`.
std::chrono::milliseconds work_limit(std::chrono::milliseconds limit);

// Serves `calls` on the connected stream socket `fd` until the other end closes it. Sends the
// event "ready" once the accessibility thread runs. Blocks.
void serve(int fd, const CallTable& calls);

}  // namespace zanvel::platform::atspi_helper
