// A stand-in for the product's gateway and secure-token service on plain loopback: the sign-in
// page that sends the browser back through a "zanvel://auth" link with a one-time code, the code
// exchange (PKCE S256 checked, each code good once), the token refresh "/v1/token?key=", the
// access check "/v1/access" and the model route "/v1/generate" (one JSON reply, or server-sent
// events when the envelope asks for a stream). Every route past the token refresh wants a bearer
// the refresh issued. For tests and self-tests only. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/net/http_server.h"

namespace zanvel::cloud::testing {

struct TestGatewayOptions {
  std::string api_key = "test-api-key";
  // The address the sign-in hands out for the account.
  std::string email = "user@example.org";
  // The access check's answer: "approved" or "waitlist".
  std::string access = "approved";
  std::int64_t token_lifetime_seconds = 3600;
};

class TestGateway {
 public:
  static std::expected<std::unique_ptr<TestGateway>, net::NetError> start(boost::asio::any_io_executor executor,
                                                                          TestGatewayOptions options = {});
  TestGateway(const TestGateway&) = delete;
  TestGateway& operator=(const TestGateway&) = delete;

  // "http://127.0.0.1:PORT/"
  std::string base_url() const;
  // base_url() + "v1/token"
  std::string token_url() const;

  void set_access(std::string access);
  // A refresh token the service accepts, as a finished sign-in would hold.
  std::string mint_refresh_token();
  // Every ID token issued so far stops being accepted (the next request answers 401).
  void revoke_id_tokens();
  // What "/v1/generate" answers, and what its stream sends as "data:" lines.
  static std::string generated_text();
  // How many refreshes and access checks were answered with success.
  int tokens_issued() const;
  int access_checks() const;
  // The last envelope "/v1/generate" received.
  std::string last_generate_body() const;

 private:
  struct Tables;
  struct Handling;
  explicit TestGateway(std::shared_ptr<Tables> tables) : tables_(std::move(tables)) {}

  // Shared with the running handlers, which may outlive this object by a write.
  std::shared_ptr<Tables> tables_;
  // Last, so that it stops before the tables above go.
  std::unique_ptr<net::HttpServer> server_;
};

}  // namespace zanvel::cloud::testing
