// The loopback coding endpoint: the accept loop and one task per connection that reads a
// Gemini-shaped request, checks route, key, model and body, forwards it to the gateway as a
// "generate" task with the "coding" pot, and passes the answer back (one reply, or server-sent
// events relayed whole event by event). Every connection task runs on the runtime on its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/provider/account_port.h"
#include "core/runtime/oneshot.h"

namespace zanvel::cloud_coding::http {

// What every connection shares: the coding key and the account that reaches the gateway.
struct EndpointContext {
  std::shared_ptr<const std::string> key;
  std::shared_ptr<provider::AccountService> account;
};

struct EndpointLimits {
  // Connections served at once; more wait in the listen queue.
  std::size_t max_connections = 16;
  // A request that sends nothing for this long is closed.
  std::chrono::milliseconds idle = std::chrono::seconds(30);
};

inline constexpr std::chrono::seconds kGatewayTimeout{600};

// Accepts until the stop fires (or its sender goes away); connections already accepted finish.
boost::asio::awaitable<void> serve(boost::asio::ip::tcp::acceptor listener, runtime::OneshotReceiver<bool> stop,
                                   EndpointContext context, EndpointLimits limits = {});

// Serves one request and closes the connection.
boost::asio::awaitable<void> handle_connection(boost::asio::ip::tcp::socket socket, EndpointContext context,
                                               std::chrono::milliseconds idle);

// The error document with that status.
boost::asio::awaitable<void> write_error(boost::asio::ip::tcp::socket& socket, unsigned status,
                                         std::string_view message);

// The account error's own HTTP status when it carries one, else 502, with its message.
boost::asio::awaitable<void> write_account_error(boost::asio::ip::tcp::socket& socket,
                                                 const provider::AccountError& error);

}  // namespace zanvel::cloud_coding::http
