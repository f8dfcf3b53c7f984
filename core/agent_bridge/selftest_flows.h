// The agent-bridge self-test's flow checks: the assistant's own question, finished-turn and
// working-state items, a replacing connection of the same session and the agent tools on it.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/agent_bridge/selftest_harness.h"

namespace zanvel::agent_bridge::selftest_flows {

// Asks the one "Pick color?" question through the bridge; the ask's result unchanged.
boost::asio::awaitable<Json> ask_task(std::shared_ptr<Bridge> bridge);

boost::asio::awaitable<bool> ask_question_flow(std::string socket_path, std::shared_ptr<Bridge> bridge,
                                               selftest_harness::FakeAgent tui,
                                               runtime::WatchReceiver<selftest_harness::PromptList>& prompts);

boost::asio::awaitable<bool> replacement_tui_flow(std::shared_ptr<Bridge> bridge, std::string socket_path,
                                                  selftest_harness::FakeAgent old_client,
                                                  runtime::WatchReceiver<selftest_harness::PromptList>& prompts);

}  // namespace zanvel::agent_bridge::selftest_flows
