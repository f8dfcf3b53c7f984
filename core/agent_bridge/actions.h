// The assistant's own questions to the user: shown on the island as a pending item, answered
// there. Runs on the shared runtime; the bridge lock is held only to register the waiter.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/agent_bridge/bridge.h"

namespace zanvel::agent_bridge::actions {

// The answered object, {"message":"Zanvel stopped","status":"cancelled"} after a teardown,
// {"answers":{},"status":"cancelled"} when the waiter is dropped, or the "Provide at least one
// question." error. A caller that stops waiting takes its item off the island.
boost::asio::awaitable<Json> ask_questions(std::shared_ptr<Bridge> bridge, std::vector<PromptQuestion> questions,
                                           std::optional<std::string> request_id);

}  // namespace zanvel::agent_bridge::actions
