#include "cloud/testing/test_gateway.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/account/form.h"
#include "core/util/base64.h"
#include "core/util/crypto.h"

namespace zanvel::cloud::testing {
namespace {

net::Response json_reply(unsigned status, const nlohmann::json& body) {
  net::Response response;
  response.status = status;
  response.headers.set("Content-Type", "application/json");
  response.body = body.dump();
  return response;
}

net::Response refused(unsigned status, std::string_view why) {
  return json_reply(status, {{"error", {{"message", why}}}});
}

// A form body read with the query rules (the same encoding).
std::optional<std::string> form_value(const std::string& body, std::string_view name) {
  net::Request form;
  form.query = body;
  return form.query_value(name);
}

bool equals(const std::optional<std::string>& value, std::string_view expected) {
  return value && *value == expected;
}

nlohmann::json candidate(std::string_view text) {
  return {{"candidates", {{{"content", {{"parts", {{{"text", text}}}}, {"role", "model"}}}}}}};
}

std::string event_line(std::string_view text) { return "data: " + candidate(text).dump() + "\n\n"; }

bool wants_stream(const std::string& body) {
  auto envelope = nlohmann::json::parse(body, nullptr, false);
  return envelope.is_object() && envelope.value("stream", false) == true;
}

}  // namespace

struct TestGateway::Tables {
  std::mutex mutex;
  TestGatewayOptions options;                   // access guarded by mutex
  std::map<std::string, std::string> codes;     // code -> challenge, guarded by mutex
  std::set<std::string> refresh_tokens;         // guarded by mutex
  std::set<std::string> id_tokens;              // guarded by mutex
  int issued = 0, checks = 0, minted = 0;       // guarded by mutex
  std::string last_generate_body;               // guarded by mutex

  // A new refresh token the service accepts; under mutex.
  std::string mint_locked() {
    std::string refresh = fmt::format("refresh-{}", ++minted);
    refresh_tokens.insert(refresh);
    return refresh;
  }
};

struct TestGateway::Handling {
  Tables& tables;

  net::Response sign_in_page(const net::Request& request) const {
    auto state = request.query_value("state");
    auto challenge = request.query_value("code_challenge");
    bool well_formed = state && !state->empty() && challenge && challenge->size() == 43 &&
                       equals(request.query_value("response_type"), "code") &&
                       equals(request.query_value("client_id"), "zanvel-desktop") &&
                       equals(request.query_value("redirect_uri"), "zanvel://auth") &&
                       equals(request.query_value("code_challenge_method"), "S256");
    if (!well_formed) return refused(400, "invalid sign-in request");
    std::string code = util::hex_lower(util::random_bytes(16).value_or("fixed-test-code"));
    {
      std::lock_guard lock(tables.mutex);
      tables.codes[code] = *challenge;
    }
    net::Response response;
    response.status = 302;
    response.headers.set("Location", fmt::format("zanvel://auth?code={}&state={}", code, account::form_encode(*state)));
    return response;
  }

  net::Response exchange_code(const net::Request& request) const {
    const std::string& body = request.body;
    auto code = form_value(body, "code");
    auto verifier = form_value(body, "code_verifier");
    if (!equals(form_value(body, "grant_type"), "authorization_code") ||
        !equals(form_value(body, "redirect_uri"), "zanvel://auth") ||
        !equals(form_value(body, "client_id"), "zanvel-desktop") || !code || !verifier) {
      return refused(400, "invalid code exchange");
    }
    std::lock_guard lock(tables.mutex);
    auto found = tables.codes.find(*code);
    if (found == tables.codes.end()) return refused(400, "unknown or used code");
    std::string challenge = found->second;
    tables.codes.erase(found);  // a code is good once, whatever the verifier
    if (util::base64_encode(util::sha256(*verifier), util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) != challenge) return refused(400, "code verifier mismatch");
    return json_reply(200, {{"refresh_token", tables.mint_locked()}, {"email", tables.options.email}});
  }

  net::Response refresh(const net::Request& request) const {
    auto refresh = form_value(request.body, "refresh_token");
    std::lock_guard lock(tables.mutex);
    if (!equals(request.query_value("key"), tables.options.api_key)) return refused(400, "API key not valid");
    if (!equals(form_value(request.body, "grant_type"), "refresh_token") || !refresh ||
        !tables.refresh_tokens.contains(*refresh)) {
      return refused(400, "INVALID_REFRESH_TOKEN");
    }
    std::string id = fmt::format("id-{}", ++tables.minted);
    tables.id_tokens.insert(id);
    ++tables.issued;
    return json_reply(200, {{"id_token", id},
                            {"refresh_token", *refresh},
                            {"expires_in", std::to_string(tables.options.token_lifetime_seconds)}});
  }

  // Under the gateway's lock.
  bool bearer_known(const net::Request& request) const {
    auto bearer = request.headers.get("Authorization");
    return bearer && bearer->starts_with("Bearer ") && tables.id_tokens.contains(bearer->substr(7));
  }

  net::Response access(const net::Request& request) const {
    std::lock_guard lock(tables.mutex);
    if (!bearer_known(request)) return refused(401, "Sign in again");
    ++tables.checks;
    return json_reply(200, {{"access", tables.options.access}});
  }

  boost::asio::awaitable<void> generate(const net::Request& request, net::ResponseWriter& writer) const {
    bool known;
    {
      std::lock_guard lock(tables.mutex);
      known = bearer_known(request);
      if (known) tables.last_generate_body = request.body;
    }
    if (!known) {
      co_await writer.send(refused(401, "Sign in again"));
      co_return;
    }
    std::string text = TestGateway::generated_text();
    if (!wants_stream(request.body)) {
      co_await writer.send(json_reply(200, candidate(text)));
      co_return;
    }
    http::Headers headers;
    headers.set("Content-Type", "text/event-stream");
    if (!co_await writer.start_stream(200, std::move(headers))) co_return;
    std::size_t half = text.size() / 2;
    if (!co_await writer.write_chunk(event_line(text.substr(0, half)))) co_return;
    if (!co_await writer.write_chunk(event_line(text.substr(half)))) co_return;
    co_await writer.finish();
  }

  net::Response route(const net::Request& request) const {
    if (request.method == "GET" && request.path == "/signin") return sign_in_page(request);
    if (request.method == "POST" && request.path == "/v1/signin/token") return exchange_code(request);
    if (request.method == "POST" && request.path == "/v1/token") return refresh(request);
    if (request.method == "POST" && request.path == "/v1/access") return access(request);
    return refused(404, "no such route");
  }

  // The tables come in by value, so that they stay for as long as the request runs.
  static boost::asio::awaitable<void> serve(std::shared_ptr<Tables> tables, const net::Request& request,
                                            net::ResponseWriter& writer) {
    Handling handling{*tables};
    if (request.method == "POST" && request.path == "/v1/generate") {
      co_await handling.generate(request, writer);
    } else {
      co_await writer.send(handling.route(request));
    }
  }
};

std::expected<std::unique_ptr<TestGateway>, net::NetError> TestGateway::start(boost::asio::any_io_executor executor,
                                                                              TestGatewayOptions options) {
  auto tables = std::make_shared<Tables>();
  tables->options = std::move(options);
  std::unique_ptr<TestGateway> gateway(new TestGateway(tables));
  net::ServerOptions server_options;
  server_options.max_body_bytes = 64 * 1024;
  server_options.read_timeout = std::chrono::seconds(5);
  auto server = net::HttpServer::start(
      std::move(executor),
      [tables](const net::Request& request, net::ResponseWriter& writer) {
        return Handling::serve(tables, request, writer);
      },
      server_options);
  if (!server) return std::unexpected(server.error());
  gateway->server_ = std::move(*server);
  return gateway;
}

std::string TestGateway::base_url() const { return server_->base_url() + "/"; }

std::string TestGateway::token_url() const { return base_url() + "v1/token"; }

void TestGateway::set_access(std::string access) {
  std::lock_guard lock(tables_->mutex);
  tables_->options.access = std::move(access);
}

int TestGateway::tokens_issued() const {
  std::lock_guard lock(tables_->mutex);
  return tables_->issued;
}

std::string TestGateway::mint_refresh_token() {
  std::lock_guard lock(tables_->mutex);
  return tables_->mint_locked();
}

void TestGateway::revoke_id_tokens() {
  std::lock_guard lock(tables_->mutex);
  tables_->id_tokens.clear();
}

std::string TestGateway::generated_text() { return "Hello from the test gateway"; }

std::string TestGateway::last_generate_body() const {
  std::lock_guard lock(tables_->mutex);
  return tables_->last_generate_body;
}

int TestGateway::access_checks() const {
  std::lock_guard lock(tables_->mutex);
  return tables_->checks;
}

}  // namespace zanvel::cloud::testing
