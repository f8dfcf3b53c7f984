// The endpoint step of the live voice connection: the gateway's live route as a ws or wss address
// and the bearer for it, read afresh from the account at every call. Safe to call from any task.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>

#include "core/voice/account_port.h"

namespace zanvel::voice {

struct LiveEndpoint {
  boost::urls::url url;       // scheme "ws" or "wss", path ending in /v1/live
  std::string authorization;  // "Bearer " + the ID token
};

// Checks the gateway address before any network traffic, then asks for the token.
boost::asio::awaitable<std::expected<LiveEndpoint, AccountError>> live_endpoint(LiveAccount& account);

}  // namespace zanvel::voice
