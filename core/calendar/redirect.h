// The one-shot listener Google's consent page sends the browser back to: a loopback HTTP server
// on 127.0.0.1 at a port of the system's choice, answering every request with a short plain page
// and ending at the first request with the expected state that brings a code or Google's error,
// or at the wait's end; a request without that state is ignored. A peer gets 5 seconds to send
// its request. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/net/net_error.h"
#include "core/net/request.h"

namespace zanvel::net {
class HttpServer;
}

namespace zanvel::calendar::oauth {

inline constexpr std::string_view kConnectedPage = "Zanvel is connected to Google Calendar. You can close this tab.";
inline constexpr std::string_view kUnfinishedPage =
    "Zanvel's Google sign-in didn't finish. You can close this tab and try again.";
inline constexpr std::chrono::seconds kRedirectReadLimit{5};

// What one request to the redirect address says.
struct RedirectVerdict {
  // Both only when the state matched.
  std::optional<std::string> code;
  bool refused = false;  // an "error" pair: Google refused or the user declined
};

RedirectVerdict judge_redirect(const net::Request& request, std::string_view expected_state);

class RedirectListener {
 public:
  struct Shared;

  // Listening when it returns.
  static std::expected<std::unique_ptr<RedirectListener>, net::NetError> start(boost::asio::any_io_executor executor,
                                                                              std::string expected_state);
  RedirectListener(const RedirectListener&) = delete;
  RedirectListener& operator=(const RedirectListener&) = delete;
  ~RedirectListener();

  std::uint16_t port() const;
  // The code; none when Google refused or `wait` passed first. The port is closed on return.
  boost::asio::awaitable<std::optional<std::string>> wait(std::chrono::milliseconds wait);
  // Closes the port at once.
  void stop();

 private:
  RedirectListener(std::unique_ptr<net::HttpServer> server, std::shared_ptr<Shared> shared);

  std::unique_ptr<net::HttpServer> server_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zanvel::calendar::oauth
