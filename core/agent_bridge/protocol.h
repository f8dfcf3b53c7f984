// The bridge's protocol task: the one consumer of every connection's lines, in arrival order.
// Admits sessions by their hello, attributes hello-less messages by "session_id", turns
// questions into island items and withdraws them, and hands turn events on. Runs on the shared
// runtime; the bridge lock is released before publishing, sending or logging.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/agent_bridge/bridge.h"
#include "core/runtime/channel.h"

namespace zanvel::agent_bridge {

// One parsed line of a connection, or (without a value) its end.
struct BridgeInbound {
  std::uint64_t conn_id = 0;
  std::optional<Json> line;
};

}  // namespace zanvel::agent_bridge

namespace zanvel::agent_bridge::protocol {

// Handles one inbound item to its end.
void handle(const std::shared_ptr<Bridge>& bridge, BridgeInbound item);

// Runs until the inbound queue is closed and drained.
boost::asio::awaitable<void> run(std::shared_ptr<Bridge> bridge, runtime::Receiver<BridgeInbound> inbound);

}  // namespace zanvel::agent_bridge::protocol
