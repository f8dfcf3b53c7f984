// The calendar context: the one record the Google sign-in, the token gate and the calendar tools
// work on (Google's addresses, the secret store, the latest user turn, clock, link opener, HTTP
// client, local zone) and its state behind one lock (the last event, the pending question, the
// access tokens). Safe from any thread; the lock is held only to copy or store a field, never
// across a request.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/agent/shared_services.h"
#include "core/connections/consent.h"
#include "core/connections/services.h"
#include "core/proactive/local_time.h"

namespace zanvel::http {
class Client;
}
namespace zanvel::secrets {
class SecretStore;
}

namespace zanvel::calendar {

// Where Google answers. The build's own are kGoogle; tests point a context at a mock.
struct GoogleEndpoints {
  std::string api_base;    // the Calendar API for the primary calendar
  std::string token_url;   // OAuth 2.0 token endpoint
  std::string revoke_url;  // token revocation
  std::string auth_url;    // the consent page
};

inline const GoogleEndpoints kGoogle{
    "https://www.googleapis.com/calendar/v3/calendars/primary",
    "https://oauth2.googleapis.com/token",
    "https://oauth2.googleapis.com/revoke",
    "https://accounts.google.com/o/oauth2/v2/auth",
};

// The events scope, and the two claims that name the signed-in address.
inline constexpr std::string_view kScope = "https://www.googleapis.com/auth/calendar.events openid email";
// The domain of Google's own mail accounts.
inline constexpr std::string_view kConsumerDomain = "gmail.com";
inline constexpr std::chrono::seconds kDefaultSignInWait{180};

// Secret-store names; per-account and per-domain ones add ":" and the lower-case name.
inline constexpr std::string_view kAccountsKey = "google-calendar-accounts";
inline constexpr std::string_view kRefreshPrefix = "google-calendar-refresh";
inline constexpr std::string_view kClientIdPrefix = "google-client-id";
inline constexpr std::string_view kClientSecretPrefix = "google-client-secret";
inline constexpr std::string_view kClientDomainsKey = "google-client-domains";

// A failure of a Calendar request: a message for the caller's sentence, and the HTTP status
// when Google answered outside 200-299.
struct CalendarApiError {
  std::string message;
  std::optional<std::uint16_t> status;
};

struct GoogleClient {
  std::string client_id;  // never empty
  std::string client_secret;
};

struct CalendarAccountStatus {
  std::optional<std::string> account;
  std::string domain;
  bool connected = false;
};

struct CachedToken {
  std::string access_token;
  std::chrono::system_clock::time_point expires_at;
};

// The event the tools last dealt with.
struct LastEvent {
  std::string id;
  std::string title;
  std::string account;
};

// The event calendar_event last saved or opened as a form.
struct Booking {
  std::string title;
  std::string account;
  std::chrono::sys_time<std::chrono::microseconds> start;
};

struct CalendarState {
  std::optional<LastEvent> last_event;
  std::optional<Booking> booking;
  std::optional<connections::ConsentAsk> pending;
  std::map<std::string, CachedToken> tokens;
};

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The calendar service the connection tools call: one per assembly of the shared services.
struct CalendarContext : connections::CalendarService {
  // calendar_day.
  nlohmann::json open_day(const nlohmann::json& args) override;
  // calendar_event.
  boost::asio::awaitable<nlohmann::json> create_event(nlohmann::json args) override;
  // calendar_find, calendar_change, calendar_delete, calendar_connect.
  boost::asio::awaitable<nlohmann::json> mutate(std::string tool, nlohmann::json args) override;

  GoogleEndpoints endpoints = kGoogle;
  // How long the sign-in waits for Google's redirect; absent: kDefaultSignInWait.
  std::optional<std::chrono::milliseconds> sign_in_wait;
  std::shared_ptr<secrets::SecretStore> secrets;
  std::shared_ptr<agent::CalendarTimeCell> last_user_turn;
  Clock clock = [] { return std::chrono::system_clock::now(); };
  // The language the user's yes is read in.
  std::function<std::string()> language = [] { return std::string("en"); };
  // Absent: opening a link fails with the do-nothing opener's text.
  std::shared_ptr<connections::LinkOpener> browser;
  // Made on the first request's executor when absent.
  std::shared_ptr<const http::Client> http;
  proactive::time::Zone time_zone = nullptr;

  std::mutex mutex;
  CalendarState state;  // guarded by mutex
};

// The context's time zone, UTC where none is set.
proactive::time::Zone zone_of(CalendarContext& context);

// The production context: Google's addresses, the computer's zone, the store, turn cell and
// opener given.
std::shared_ptr<CalendarContext> make_context(std::shared_ptr<secrets::SecretStore> secrets,
                                              std::shared_ptr<agent::CalendarTimeCell> last_user_turn,
                                              std::shared_ptr<connections::LinkOpener> browser);

// "name:suffix".
std::string secret_name(std::string_view prefix, std::string_view suffix);

// The text after the last "@", or "" without one.
std::string domain_of(std::string_view account);

// Opens `link` with the context's opener; the error text when that fails.
std::expected<void, std::string> open_link(CalendarContext& context, const std::string& link);

}  // namespace zanvel::calendar
