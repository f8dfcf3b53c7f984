// The browser of the calendar's tests: asked to open a consent page that names a redirect
// address and a state, it plays Google's redirect, a GET of "/?code=<kFakeCode>&state=<state>"
// to 127.0.0.1 at the redirect's port, from a task of its own. Any other link is not opened.
// Opening always succeeds. Safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/connections/services.h"

namespace zanvel::calendar::mock {

inline constexpr std::string_view kFakeCode = "fake-code-here";

class RedirectBrowser : public connections::LinkOpener {
 public:
  explicit RedirectBrowser(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}
  std::expected<int, std::string> open(const std::string& link) override;

 private:
  boost::asio::any_io_executor executor_;
};

// Sends the redirect and reads the reply to its end; every failure ends it silently.
boost::asio::awaitable<void> answer_redirect(std::string redirect_uri, std::string state);

}  // namespace zanvel::calendar::mock
