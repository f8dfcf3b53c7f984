#include "core/account/sealed_exchange.h"

#include <fmt/format.h>

#include "core/account/addresses.h"
#include "core/json/reader.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::account {
namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(15);

// The body moves into the request: a copy would cost as much as a large body's own send.
http::Request to_http(Exchange& exchange) {
  http::Request request;
  request.method = exchange.request.method;
  request.url = std::string(exchange.address.buffer());
  request.headers = {{"Authorization", "Bearer " + exchange.bearer}};
  if (exchange.request.body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(*exchange.request.body);
  }
  request.timeout = exchange.request.timeout;
  request.connect_timeout = kConnectTimeout;
  return request;
}

AccountError transport_error(const cloud::SealedClient& client, const Exchange& exchange, const http::HttpError& error) {
  const auto host = cloud::host_key(exchange.address);
  if (host && cloud::pin::requires_update(client.pin_state(), *host)) {
    return AccountError(AccountErrorKind::OutdatedForCloud);
  }
  return AccountError::transport(exchange.label, error.message);
}

}  // namespace

AccountError service_error(std::string_view label, long status, std::string_view body) {
  auto code = static_cast<std::uint16_t>(status);
  if (auto parsed = json::parse_ordered(body); parsed && parsed->is_object()) {
    auto error = parsed->find("error");
    if (error != parsed->end() && error->is_object()) {
      auto message = error->find("message");
      if (message != error->end() && message->is_string()) {
        return AccountError::service_error(code, message->get<std::string>());
      }
    }
  }
  return AccountError::service_error(code, fmt::format("{} request failed ({})", label, status));
}

namespace exchange {

std::expected<void, AccountError> check_status(long status, std::string_view body, std::string_view label) {
  if (status >= 200 && status <= 299) return {};
  return std::unexpected(service_error(label, status, body));
}

asio::awaitable<std::expected<std::string, AccountError>> sealed_request(const cloud::SealedClient& client,
                                                                        const settings::SettingsStore& settings,
                                                                        std::span<const std::string> attested_bases,
                                                                        Exchange exchange) {
  if (auto guard = check_credential_target(attested_bases, exchange.address, settings); !guard) {
    co_return std::unexpected(guard.error());
  }
  // Named before the await: g++ 12 destroys a temporary argument of an awaited call twice.
  http::Request request = to_http(exchange);
  auto reply = co_await client.send(std::move(request));
  if (!reply) co_return std::unexpected(transport_error(client, exchange, reply.error()));
  if (auto status = check_status(reply->status, reply->body, exchange.label); !status) {
    co_return std::unexpected(status.error());
  }
  co_return std::move(reply->body);
}

asio::awaitable<std::expected<http::ResponseStream, AccountError>> build_request(const cloud::SealedClient& client,
                                                                                Exchange& exchange) {
  http::Request request = to_http(exchange);
  auto reply = co_await client.stream(std::move(request));
  if (!reply) co_return std::unexpected(transport_error(client, exchange, reply.error()));
  co_return std::move(*reply);
}

asio::awaitable<std::expected<std::string, AccountError>> read_reply(http::ResponseStream& reply, std::string_view label) {
  std::string body;
  while (true) {
    auto piece = co_await reply.next_bytes();
    if (!piece) co_return std::unexpected(AccountError::transport(std::string(label), piece.error().message));
    if (!*piece) co_return body;
    body += **piece;
  }
}

}  // namespace exchange
}  // namespace zanvel::account
