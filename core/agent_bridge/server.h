// The agent bridge's socket-file server: an AF_UNIX stream socket of the current user only,
// one reader and one writer task per connection, every parsed line handed to the protocol task.
// start must be called on the shared runtime's threads or any thread; it never blocks on a peer.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/agent_bridge/bridge.h"
#include "core/agent_bridge/protocol.h"

namespace zanvel::agent_bridge {

// Lines of at most this many bytes are parsed; a longer unterminated run is discarded.
inline constexpr std::size_t kMaxLineBytes = 262'144;

// Takes every complete line out of `pending` and hands each parsed JSON value to `deliver`;
// empty, over-long and unparsable lines are dropped.
template <class Deliver>
void split_lines(std::string& pending, Deliver&& deliver);

}  // namespace zanvel::agent_bridge

namespace zanvel::agent_bridge::server {

// Starts the server on `path` and its protocol task; a running server on the same path is
// stopped first, another one after the new server listens. The error text says why it failed.
std::expected<void, std::string> start(const std::shared_ptr<Bridge>& bridge, const std::string& path);

}  // namespace zanvel::agent_bridge::server

namespace zanvel::agent_bridge {

template <class Deliver>
void split_lines(std::string& pending, Deliver&& deliver) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t newline = pending.find('\n', start);
    if (newline == std::string::npos) {
      break;
    }
    const std::size_t length = newline - start;
    if (length >= 1 && length <= kMaxLineBytes) {
      Json value = Json::parse(std::string_view(pending).substr(start, length), nullptr, false);
      if (!value.is_discarded()) {
        deliver(std::move(value));
      }
    }
    start = newline + 1;
  }
  pending.erase(0, start);
  if (pending.size() > kMaxLineBytes) {
    pending.clear();
  }
}

}  // namespace zanvel::agent_bridge
