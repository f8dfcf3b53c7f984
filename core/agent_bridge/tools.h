// The agent_* tools and ask_question: list, read, prompt, answer and stop coding-agent sessions
// and the assistant's own sub-agents. Every failure is an {"error": ...} answer. Runs on the
// shared runtime; the bridge lock is held only for lookups.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/agent_bridge/bridge.h"
#include "core/connections/services.h"

namespace zanvel::agent_bridge::tools {

// Nothing for a name that is not one of the six tools.
boost::asio::awaitable<std::optional<Json>> run(std::shared_ptr<Bridge> bridge, std::string tool, Json args);

Json list_sessions(Bridge& bridge);
Json send_prompt(Bridge& bridge, const Json& args);
Json answer_question(const std::shared_ptr<Bridge>& bridge, const Json& args);

// The bridge as the connection tools reach it.
class BridgeTools final : public connections::AgentBridge {
 public:
  explicit BridgeTools(std::shared_ptr<Bridge> bridge) : bridge_(std::move(bridge)) {}
  boost::asio::awaitable<std::optional<Json>> run(std::string tool, Json args) override;

 private:
  std::shared_ptr<Bridge> bridge_;
};

}  // namespace zanvel::agent_bridge::tools

namespace zanvel::agent_bridge::tools_context {

boost::asio::awaitable<Json> read_context(std::shared_ptr<Bridge> bridge, Json args);
boost::asio::awaitable<Json> stop(std::shared_ptr<Bridge> bridge, Json args);

}  // namespace zanvel::agent_bridge::tools_context
