// The GitHub context: the one record every GitHub operation receives (API root, secret store,
// the latest user turn, clock, link opener, HTTP client, gh token source) and its state behind
// one lock (the cached login, the pending comment, the gh token cache). Safe from any thread;
// the lock is held only to copy or store a field, never across a request.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/agent/shared_services.h"
#include "core/connections/consent.h"
#include "core/connections/services.h"

namespace zanvel::http {
class Client;
}
namespace zanvel::secrets {
class SecretStore;
}

namespace zanvel::github {

inline constexpr std::string_view kApiBase = "https://api.github.com";
inline constexpr std::string_view kWebHost = "github.com";
inline constexpr std::string_view kTokenSecret = "github-token";

// A failure of a GitHub operation: a sentence for the model or the user, the HTTP status when
// GitHub answered outside 200-299, and whether GitHub could not be reached at all (no name, no
// connection, no answer in time).
struct GitHubError {
  std::string message;
  std::optional<std::uint16_t> status;
  bool unreachable = false;
};

// Asks gh for its sign-in's token; none when it has none.
using GhTokenSource = std::function<boost::asio::awaitable<std::optional<std::string>>()>;
// A text that differs whenever gh's sign-in may have changed since it was last taken.
using GhSignInStamp = std::function<std::string()>;

struct GitHubState {
  std::optional<std::string> login;
  // The token that `login` was found for.
  std::optional<std::string> login_token;
  std::optional<connections::ConsentAsk> pending;
  // Absent: not looked up; holding none: looked up without a token.
  std::optional<std::optional<std::string>> cli_token;
  // gh's sign-in stamp taken just before cli_token was looked up.
  std::optional<std::string> cli_stamp;
};

// The GitHub service the connection tools call: one per assembly of the shared services.
struct GitHubContext : connections::GitHubService {
  // github::read::call on this context.
  boost::asio::awaitable<nlohmann::json> call(std::string tool, nlohmann::json args) override;

  std::string api_base = std::string(kApiBase);
  std::string web_host = std::string(kWebHost);
  std::shared_ptr<secrets::SecretStore> secrets;
  std::shared_ptr<agent::CalendarTimeCell> last_user_turn;
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  // The language the user's yes is read in.
  std::function<std::string()> language = [] { return std::string("en"); };
  // Absent: opening a link fails with the do-nothing opener's text.
  std::shared_ptr<connections::LinkOpener> browser;
  // Made on the first request's executor when absent.
  std::shared_ptr<const http::Client> http;
  GhTokenSource gh;
  // Absent: gh's sign-in counts as never changing.
  GhSignInStamp gh_stamp;

  std::mutex mutex;
  GitHubState state;  // guarded by mutex
};

// The production context: GitHub's API, gh's sign-in, the store and the turn cell given.
std::shared_ptr<GitHubContext> make_context(std::shared_ptr<secrets::SecretStore> secrets,
                                            std::shared_ptr<agent::CalendarTimeCell> last_user_turn,
                                            std::shared_ptr<connections::LinkOpener> browser);

}  // namespace zanvel::github
