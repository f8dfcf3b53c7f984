#include "core/calendar/http.h"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/calendar/gate.h"
#include "core/http/client.h"
#include "core/http/method_name.h"
#include "core/json/reader.h"

namespace zanvel::calendar::http {
namespace {

namespace asio = boost::asio;

Json json_or_empty(std::string_view body) {
  auto parsed = json::parse_sorted(body, {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed) return Json::object();
  return std::move(*parsed);
}

CalendarApiError status_error(long status, std::string_view body) {
  std::string message = fmt::format("HTTP {}", status);
  auto parsed = json::parse_sorted(body, {.duplicates = json::DuplicateKeys::KeepLast});
  if (parsed && parsed->is_object()) {
    const auto error = parsed->find("error");
    if (error != parsed->end() && error->is_object()) {
      const auto text = error->find("message");
      if (text != error->end() && text->is_string()) message = text->get<std::string>();
    }
  }
  return {std::move(message), static_cast<std::uint16_t>(status)};
}

std::string api_url(std::string_view base, std::string_view path, const Pairs& query) {
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string url = std::string(base) + "/" + std::string(path);
  if (!query.empty()) url += "?" + write_pairs(query);
  return url;
}

asio::awaitable<std::shared_ptr<const zanvel::http::Client>> client_of(CalendarContext& context) {
  const auto executor = co_await asio::this_coro::executor;
  const std::lock_guard lock(context.mutex);
  if (!context.http) context.http = std::make_shared<const zanvel::http::Client>(executor);
  co_return context.http;
}

zanvel::http::Request limited(std::string method, std::string url) {
  zanvel::http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.timeout = kRequestLimit;
  request.connect_timeout = kConnectLimit;
  return request;
}

}  // namespace

std::string url_encode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

std::string write_pairs(const Pairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    out += name;
    out += '=';
    out += url_encode_component(value);
  }
  return out;
}

asio::awaitable<std::expected<Json, std::string>> post_form(CalendarContext& context, std::string url, Pairs pairs) {
  auto request = limited("POST", std::move(url));
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = write_pairs(pairs);
  const auto client = co_await client_of(context);
  auto response = co_await client->send(std::move(request));
  if (!response) co_return std::unexpected(response.error().message);
  co_return json_or_empty(response->body);
}

asio::awaitable<std::expected<Json, CalendarApiError>> send_json(CalendarContext& context, std::string access_token,
                                                                 std::string method, std::string path, Pairs query,
                                                                 std::optional<Json> body) {
  if (!zanvel::http::is_method_name(method)) co_return std::unexpected(CalendarApiError{"invalid HTTP method", std::nullopt});
  auto request = limited(std::move(method), api_url(context.endpoints.api_base, path, query));
  request.headers = {{"Authorization", "Bearer " + access_token}};
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = body->dump();
  }
  const auto client = co_await client_of(context);
  auto response = co_await client->send(std::move(request));
  if (!response) co_return std::unexpected(CalendarApiError{response.error().message, std::nullopt});
  if (response->status < 200 || response->status > 299) {
    co_return std::unexpected(status_error(response->status, response->body));
  }
  co_return json_or_empty(response->body);
}

asio::awaitable<std::expected<Json, CalendarApiError>> authorized_request(CalendarContext& context, std::string account,
                                                                          std::string method, std::string path,
                                                                          Pairs query, std::optional<Json> body) {
  auto token = co_await gate::access_token(context, account);
  if (!token) co_return std::unexpected(token.error());
  auto reply = co_await send_json(context, std::move(*token), std::move(method), std::move(path), std::move(query),
                                  std::move(body));
  if (!reply && reply.error().status == 401) gate::forget_token(context, account);
  co_return reply;
}

asio::awaitable<std::expected<Json, CalendarApiError>> get_event(CalendarContext& context, std::string account,
                                                                 std::string event_id) {
  co_return co_await authorized_request(context, std::move(account), "GET", "events/" + url_encode_component(event_id),
                                        {}, std::nullopt);
}

}  // namespace zanvel::calendar::http
