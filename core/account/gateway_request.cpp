#include "core/account/gateway_request.h"

#include <fmt/format.h>

#include "core/json/reader.h"
#include "zanvel/deployment.h"

namespace zanvel::account {
namespace {

constexpr std::string_view kGatewayLabel = "Zanvel gateway";

// The checked request address and the bearer header for it.
struct Prepared {
  std::string url;
  std::string bearer;
};

asio::awaitable<std::expected<Prepared, AccountError>> prepare(AccountService& account, const std::string& route) {
  auto base = url_or_default(account.settings(), "gatewayURL", deployment::kGatewayUrl);
  if (!base) co_return std::unexpected(AccountError(AccountErrorKind::GatewayNotConfigured));
  auto target = service_url(base->buffer(), route);
  if (!target) co_return std::unexpected(target.error());
  if (auto guard = check_credential_target(account.attested_bases(), *target, account.settings()); !guard) {
    co_return std::unexpected(guard.error());
  }
  auto token = co_await account.id_token();
  if (!token) co_return std::unexpected(token.error());
  co_return Prepared{std::string(target->buffer()), "Bearer " + *token};
}

http::Request post(const Prepared& prepared, std::optional<std::string> body, std::chrono::milliseconds timeout) {
  http::Request request;
  request.method = "POST";
  request.url = prepared.url;
  request.headers = {{"Authorization", prepared.bearer}};
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(*body);
  }
  request.timeout = timeout;
  request.connect_timeout = std::chrono::seconds(15);
  return request;
}

asio::awaitable<std::string> read_rest(http::ResponseStream& stream) {
  std::string body;
  while (true) {
    auto piece = co_await stream.next_bytes();
    if (!piece || !*piece) co_return body;
    body += **piece;
  }
}

}  // namespace

std::string_view access_status_name(AccessStatus status) {
  return status == AccessStatus::Waitlist ? "Waitlist" : "Approved";
}

AccountError service_error(std::string_view label, long status, std::string_view body) {
  auto code = static_cast<std::uint16_t>(status);
  if (auto parsed = json::parse(body); parsed && parsed->is_object()) {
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

asio::awaitable<std::expected<std::string, AccountError>> connect_gateway(AccountService& account, std::string route,
                                                                          std::optional<std::string> body,
                                                                          std::chrono::milliseconds timeout) {
  auto prepared = co_await prepare(account, route);
  if (!prepared) co_return std::unexpected(prepared.error());
  auto reply = co_await account.gateway_client().send(post(*prepared, std::move(body), timeout));
  if (!reply) co_return std::unexpected(AccountError::transport(std::string(kGatewayLabel), reply.error().message));
  if (reply->status < 200 || reply->status > 299) co_return std::unexpected(service_error(kGatewayLabel, reply->status, reply->body));
  co_return std::move(reply->body);
}

asio::awaitable<std::expected<http::ResponseStream, AccountError>> connect_gateway_stream(
    AccountService& account, std::string route, std::string body, std::chrono::milliseconds timeout) {
  auto prepared = co_await prepare(account, route);
  if (!prepared) co_return std::unexpected(prepared.error());
  auto stream = co_await account.gateway_client().stream(post(*prepared, std::move(body), timeout));
  if (!stream) co_return std::unexpected(AccountError::transport(std::string(kGatewayLabel), stream.error().message));
  if (stream->status() == 200) co_return std::move(*stream);
  long status = stream->status();
  std::string rest = co_await read_rest(*stream);
  if (status >= 200 && status <= 299) {
    co_return std::unexpected(
        AccountError::service_error(static_cast<std::uint16_t>(status), fmt::format("{} request failed ({})", kGatewayLabel, status)));
  }
  co_return std::unexpected(service_error(kGatewayLabel, status, rest));
}

asio::awaitable<std::expected<AccessStatus, AccountError>> check_access(AccountService& account) {
  if (!account.state().has_credentials) co_return std::unexpected(AccountError(AccountErrorKind::NotSignedIn));
  auto reply = co_await connect_gateway(account, "access", std::nullopt, std::chrono::seconds(20));
  if (!reply) co_return std::unexpected(reply.error());
  bool waitlisted = false;
  if (auto parsed = json::parse(*reply); parsed && parsed->is_object()) {
    auto access = parsed->find("access");
    waitlisted = access != parsed->end() && access->is_string() && access->get<std::string>() == "waitlist";
  }
  {
    AccountService::Locked locked = account.lock();
    locked->waitlisted = waitlisted;
    account.publish(locked);
  }
  co_return waitlisted ? AccessStatus::Waitlist : AccessStatus::Approved;
}

asio::awaitable<std::expected<std::string, provider::AccountError>> AccountService::connect_gateway_core(
    std::chrono::milliseconds timeout, std::string operation, std::string body) {
  auto reply = co_await connect_gateway(*this, std::move(operation), std::move(body), timeout);
  if (!reply) co_return std::unexpected(reply.error().to_port());
  co_return std::move(*reply);
}

asio::awaitable<std::expected<http::ResponseStream, provider::AccountError>> AccountService::connect_sealed_gateway(
    std::string operation, std::string body, std::chrono::milliseconds timeout) {
  auto stream = co_await connect_gateway_stream(*this, std::move(operation), std::move(body), timeout);
  if (!stream) co_return std::unexpected(stream.error().to_port());
  co_return std::move(*stream);
}

}  // namespace zanvel::account
