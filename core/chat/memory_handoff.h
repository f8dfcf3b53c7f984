// The chat's two hand-offs to the long-term memory: a finished exchange to the extraction pass,
// a closed conversation's transcript to the end-of-conversation pass. Each builds a fresh pass
// model and awaits the pass; failures are the passes' to log. Safe from any thread; several
// hand-offs may run at once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/chat/memory_port.h"

namespace zanvel::provider {
class Provider;
}

namespace zanvel::chat {

// What a hand-off asks its model through: one new model for every hand-off.
using PassModelFactory = std::function<std::shared_ptr<PassModel>()>;

// A factory of `MemoryPassModel`s over `provider` with the 120-second limit.
PassModelFactory memory_pass_models(std::shared_ptr<provider::Provider> provider);

// One finished exchange: the user's text, the reply text and the action labels.
struct ChatExchange {
  std::string user = {};
  std::string assistant = {};
  std::vector<std::string> actions = {};

  friend bool operator==(const ChatExchange&, const ChatExchange&) = default;
};

namespace handoff {

boost::asio::awaitable<void> learn(std::shared_ptr<MemoryStore> memory, PassModelFactory models, ChatExchange exchange);

boost::asio::awaitable<void> consolidate(std::shared_ptr<MemoryStore> memory, PassModelFactory models,
                                         std::string transcript);

}  // namespace handoff
}  // namespace zanvel::chat
