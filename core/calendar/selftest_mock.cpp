#include "core/calendar/selftest_mock.h"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse_query.hpp>
#include <boost/url/params_view.hpp>

#include "core/files/unicode_text.h"
#include "core/json/reader.h"
#include "core/net/http_server.h"
#include "core/util/base64.h"

namespace zanvel::calendar::mock {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kApiPrefix = "/calendar/v3/calendars/primary/";
constexpr std::string_view kApiPath = "/calendar/v3/calendars/primary";

struct Answer {
  unsigned status = 200;
  std::string body;
};

// The pairs of a form body; the last of a repeated name wins.
std::map<std::string, std::string> form_pairs(std::string_view body) {
  std::map<std::string, std::string> pairs;
  if (!boost::urls::parse_query(body)) return pairs;
  const boost::urls::encoding_opts plus_as_space(true);
  for (const auto& param : boost::urls::params_view(body, plus_as_space)) {
    pairs.insert_or_assign(std::string(param.key), std::string(param.value));
  }
  return pairs;
}

std::optional<std::string> first_query_value(std::string_view query, std::string_view name) {
  if (!boost::urls::parse_query(query)) return std::nullopt;
  const boost::urls::encoding_opts plus_as_space(true);
  for (const auto& param : boost::urls::params_view(query, plus_as_space)) {
    if (param.key == name) return std::string(param.value);
  }
  return std::nullopt;
}

Answer error_answer(unsigned status, std::string_view message) {
  return {status, Json{{"error", {{"message", message}}}}.dump()};
}

// An unsigned token whose claims name the signed-in address.
std::string id_token_for(const std::string& account) {
  const auto part = [](const Json& value) {
    return util::base64_encode(value.dump(), util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
  };
  return part(Json{{"alg", "none"}}) + "." + part(Json{{"email", account}}) + ".";
}

Answer token_endpoint(MockGoogleState& state, std::string_view body) {
  auto form = form_pairs(body);
  if (form["grant_type"] == "authorization_code") {
    state.tokens.insert_or_assign(std::string(kMockCodeAccess), state.code_grant_account);
    Json reply{{"access_token", kMockCodeAccess}, {"expires_in", 3600}, {"refresh_token", kMockCodeRefresh}};
    if (!state.code_grant_account.empty()) reply["id_token"] = id_token_for(state.code_grant_account);
    return {200, reply.dump()};
  }
  const std::string refresh = form["refresh_token"];
  if (const auto client = form.find("client_id"); client != form.end()) {
    state.refresh_clients.insert_or_assign(refresh, client->second);
  }
  return {200, Json{{"access_token", minted_access_token(refresh)}, {"expires_in", 3600}}.dump()};
}

Answer revoke_endpoint(MockGoogleState& state, std::string_view body) {
  const auto form = form_pairs(body);
  if (const auto token = form.find("token"); token != form.end()) state.revoked_tokens.push_back(token->second);
  return {200, {}};
}

Answer list_events(MockGoogleState& state, const std::string& account, std::string_view query) {
  const auto q = first_query_value(query, "q");
  const std::string needle = q ? files::to_lower(*q) : std::string();
  Json items = Json::array();
  if (const auto calendar = state.events.find(account); calendar != state.events.end()) {
    for (const auto& [id, event] : calendar->second) {
      std::string summary;
      if (event.is_object() && event.contains("summary") && event["summary"].is_string()) {
        summary = files::to_lower(event["summary"].get<std::string>());
      }
      if (summary.find(needle) != std::string::npos) items.push_back(event);
    }
  }
  return {200, Json{{"items", std::move(items)}, {"summary", account}}.dump()};
}

Answer insert_event(MockGoogleState& state, const std::string& account, const std::optional<Json>& body) {
  const std::string id = "new" + std::to_string(++state.next_event_number);
  Json event = body.value_or(Json::object());
  if (event.is_object()) event["id"] = id;
  state.events[account].insert_or_assign(id, event);
  return {200, event.dump()};
}

Answer one_event(MockGoogleState& state, const std::string& account, const std::string& method, std::string_view rest,
                 const std::optional<Json>& body) {
  while (rest.starts_with("events/")) rest.remove_prefix(7);
  const auto calendar = state.events.find(account);
  if (calendar == state.events.end()) return error_answer(404, "Not Found");
  const auto event = calendar->second.find(std::string(rest));
  if (event == calendar->second.end()) return error_answer(404, "Not Found");
  if (method == "PATCH") {
    if (event->second.is_object() && body && body->is_object()) {
      for (const auto& [name, value] : body->items()) event->second[name] = value;
    }
    return {200, event->second.dump()};
  }
  if (method == "DELETE") {
    calendar->second.erase(event);
    return {204, {}};
  }
  return {200, event->second.dump()};
}

Answer calendar_api(MockGoogleState& state, const net::Request& request) {
  std::string token;
  const auto authorization = request.headers.get("authorization");
  if (authorization && authorization->starts_with("Bearer ")) token = authorization->substr(7);
  const auto holder = state.tokens.find(token);
  if (holder == state.tokens.end()) return error_answer(401, "Invalid token");
  const std::string account = holder->second;
  std::string_view rest = request.path;
  while (rest.starts_with(kApiPrefix)) rest.remove_prefix(kApiPrefix.size());
  std::optional<Json> body;
  if (!request.body.empty()) {
    if (auto parsed = json::parse_sorted(request.body, {.duplicates = json::DuplicateKeys::KeepLast})) body = *parsed;
  }
  state.requests.push_back({request.method, request.query, body});
  if (rest == "events") {
    if (request.method == "POST") return insert_event(state, account, body);
    return list_events(state, account, request.query);
  }
  return one_event(state, account, request.method, rest, body);
}

Answer route(SharedMockState& shared, const net::Request& request) {
  const std::lock_guard lock(shared.mutex);
  if (request.path == "/token") return token_endpoint(shared.state, request.body);
  if (request.path == "/revoke") return revoke_endpoint(shared.state, request.body);
  return calendar_api(shared.state, request);
}

net::Handler mock_handler(std::shared_ptr<SharedMockState> shared) {
  return [shared](const net::Request& request, net::ResponseWriter& writer) -> asio::awaitable<void> {
    Answer answer = route(*shared, request);
    net::Response response{answer.status, {{"Content-Type", "application/json"}}, std::move(answer.body)};
    (void)co_await writer.send(std::move(response));
  };
}

}  // namespace

std::string minted_access_token(std::string_view refresh_token) {
  return std::string(kMockAccessPrefix) + std::string(refresh_token);
}

MockGoogle::MockGoogle(std::unique_ptr<net::HttpServer> server, std::shared_ptr<SharedMockState> shared)
    : server_(std::move(server)), shared_(std::move(shared)) {
  const std::string base = server_->base_url();
  endpoints_ = {base + std::string(kApiPath), base + "/token", base + "/revoke", base + "/o/oauth2/v2/auth"};
}

MockGoogle::~MockGoogle() { server_->stop(); }

std::unique_ptr<MockGoogle> MockGoogle::start(asio::any_io_executor executor, MockGoogleState state) {
  auto shared = std::make_shared<SharedMockState>();
  shared->state = std::move(state);
  net::ServerOptions options;
  options.max_header_bytes = 64 * 1024;
  options.read_timeout = std::chrono::seconds(5);
  auto server = net::HttpServer::start(std::move(executor), mock_handler(shared), options);
  if (!server) return nullptr;
  return std::unique_ptr<MockGoogle>(new MockGoogle(std::move(*server), std::move(shared)));
}

MockGoogleState MockGoogle::snapshot() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->state;
}

}  // namespace zanvel::calendar::mock
