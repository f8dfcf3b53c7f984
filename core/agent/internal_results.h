// What the actor does with the results its own tasks send back: screen frames, tool labels and
// tool batch results. Results of cancelled work carry an old generation and are dropped.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/agent/actor_state.h"

namespace zanvel::agent::results {

void screen_frame(Actor& agent, ScreenFrame frame);
void tool_label(Actor& agent, ToolLabel label);
boost::asio::awaitable<void> tool_batch(Actor& agent, ToolBatchResult result);

}  // namespace zanvel::agent::results
