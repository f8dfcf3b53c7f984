// A stand-in for Google on a loopback port, for the calendar's tests and self-tests: the OAuth
// token and revoke endpoints and the primary calendar's events, over state kept in memory that
// the test seeds and reads back under its lock. Tokens follow a fixed rule: a refresh token R
// gives the access token kMockAccessPrefix + R; a code grant gives kMockCodeAccess and
// kMockCodeRefresh and signs in `code_grant_account`. Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "core/calendar/context.h"

namespace zanvel::net {
class HttpServer;
}

namespace zanvel::calendar::mock {

using Json = nlohmann::json;

inline constexpr std::string_view kMockAccessPrefix = "moc:";
inline constexpr std::string_view kMockCodeAccess = "moc:grant";
inline constexpr std::string_view kMockCodeRefresh = "refresh:grant";

// One authorised Calendar API request as it arrived.
struct MockRequest {
  std::string method;
  std::string query;  // raw, still percent-encoded; empty without "?"
  std::optional<Json> body;
};

struct MockGoogleState {
  std::vector<std::string> revoked_tokens;
  std::vector<MockRequest> requests;
  std::string code_grant_account;
  std::map<std::string, std::map<std::string, Json>> events;  // account -> id -> event
  std::map<std::string, std::string> tokens;                   // access token -> account
  std::map<std::string, std::string> refresh_clients;          // refresh token -> client id
  std::uint64_t next_event_number = 0;
};

struct SharedMockState {
  std::mutex mutex;
  MockGoogleState state;  // guarded by mutex
};

// The access token the mock mints for a refresh token.
std::string minted_access_token(std::string_view refresh_token);

class MockGoogle {
 public:
  // Listening when it returns; none when the port could not be bound.
  static std::unique_ptr<MockGoogle> start(boost::asio::any_io_executor executor, MockGoogleState state);
  MockGoogle(const MockGoogle&) = delete;
  MockGoogle& operator=(const MockGoogle&) = delete;
  ~MockGoogle();

  GoogleEndpoints endpoints() const { return endpoints_; }
  const std::shared_ptr<SharedMockState>& shared() const { return shared_; }

  // A copy of the state, taken under its lock.
  MockGoogleState snapshot() const;

 private:
  MockGoogle(std::unique_ptr<net::HttpServer> server, std::shared_ptr<SharedMockState> shared);

  std::unique_ptr<net::HttpServer> server_;
  std::shared_ptr<SharedMockState> shared_;
  GoogleEndpoints endpoints_;
};

}  // namespace zanvel::calendar::mock
