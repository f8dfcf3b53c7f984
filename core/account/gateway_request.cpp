#include "core/account/gateway_request.h"

#include <cmath>

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"
#include "zanvel/deployment.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::account {
namespace {

using Json = nlohmann::ordered_json;

struct ServiceTarget {
  std::string_view setting;
  std::string_view fallback;
  AccountErrorKind not_configured;
  std::string_view label;
};

constexpr ServiceTarget kGateway{"gatewayURL", deployment::kGatewayUrl, AccountErrorKind::GatewayNotConfigured,
                                 "Zanvel gateway"};
constexpr ServiceTarget kContext{"contextURL", deployment::kContextUrl, AccountErrorKind::ContextNotConfigured,
                                 "Cloud context"};

// The address, the guard's first pass and the ID token.
asio::awaitable<std::expected<Exchange, AccountError>> prepare(AccountService& account, const ServiceTarget& service,
                                                               ServiceRequest request) {
  auto base = url_or_default(account.settings(), service.setting, service.fallback);
  if (!base) co_return std::unexpected(AccountError(service.not_configured));
  auto target = service_url(base->buffer(), request.route);
  if (!target) co_return std::unexpected(target.error());
  if (auto guard = check_credential_target(account.attested_bases(), *target, account.settings()); !guard) {
    co_return std::unexpected(guard.error());
  }
  auto token = co_await account.id_token();
  if (!token) co_return std::unexpected(token.error());
  co_return Exchange{std::move(request), std::move(*target), std::string(service.label), std::move(*token)};
}

asio::awaitable<std::expected<std::string, AccountError>> connect(AccountService& account, const ServiceTarget& service,
                                                                  ServiceRequest request) {
  auto prepared = co_await prepare(account, service, std::move(request));
  if (!prepared) co_return std::unexpected(prepared.error());
  co_return co_await exchange::sealed_request(account.sealed(), account.settings(), account.attested_bases(),
                                              std::move(*prepared));
}

std::optional<std::uint64_t> invites_left(const Json& reply) {
  auto left = reply.find("left");
  if (left == reply.end() || !left->is_number()) return std::nullopt;
  if (left->is_number_unsigned()) return left->get<std::uint64_t>();
  if (left->is_number_integer()) {
    const auto value = left->get<std::int64_t>();
    if (value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(value);
  }
  const double value = left->get<double>();
  if (value < 0 || std::floor(value) != value) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::string_view access_status_name(AccessStatus status) {
  return status == AccessStatus::Waitlist ? "Waitlist" : "Approved";
}

asio::awaitable<std::expected<std::string, AccountError>> connect_gateway(AccountService& account, std::string route,
                                                                          std::optional<std::string> body,
                                                                          std::chrono::milliseconds timeout) {
  ServiceRequest request{std::move(route), "POST", std::move(body), timeout};
  co_return co_await connect(account, kGateway, std::move(request));
}

asio::awaitable<std::expected<std::string, AccountError>> connect_context(AccountService& account,
                                                                          ServiceRequest request) {
  co_return co_await connect(account, kContext, std::move(request));
}

asio::awaitable<std::expected<http::ResponseStream, AccountError>> connect_gateway_stream(
    AccountService& account, std::string route, std::string body, std::chrono::milliseconds timeout) {
  // Named before the await: g++ 12 destroys a temporary argument of an awaited call twice.
  ServiceRequest request{std::move(route), "POST", std::move(body), timeout};
  auto prepared = co_await prepare(account, kGateway, std::move(request));
  if (!prepared) co_return std::unexpected(prepared.error());
  if (auto guard = check_credential_target(account.attested_bases(), prepared->address, account.settings()); !guard) {
    co_return std::unexpected(guard.error());
  }
  auto stream = co_await exchange::build_request(account.sealed(), *prepared);
  if (!stream) co_return std::unexpected(stream.error());
  const long status = stream->status();
  if (status == 200) co_return std::move(*stream);
  auto rest = co_await exchange::read_reply(*stream, kGateway.label);
  if (!rest) co_return std::unexpected(rest.error());
  if (auto judged = exchange::check_status(status, *rest, kGateway.label); !judged) co_return std::unexpected(judged.error());
  co_return std::unexpected(
      AccountError::service_error(static_cast<std::uint16_t>(status), fmt::format("{} request failed ({})", kGateway.label, status)));
}

asio::awaitable<std::expected<AccessStatus, AccountError>> check_access(AccountService& account) {
  if (!account.state().has_credentials) co_return std::unexpected(AccountError(AccountErrorKind::NotSignedIn));
  auto reply = co_await connect_gateway(account, "access", std::nullopt, std::chrono::seconds(20));
  if (!reply) co_return std::unexpected(reply.error());
  bool waitlisted = false;
  if (auto parsed = json::parse_ordered(*reply); parsed && parsed->is_object()) {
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

std::optional<provider::InvitesState> read_invites(std::string_view reply) {
  auto parsed = json::parse_ordered(reply);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  provider::InvitesState invites;
  invites.left = invites_left(*parsed);
  auto sent = parsed->find("sent");
  if (sent == parsed->end() || !sent->is_array()) return invites;
  for (const auto& entry : *sent) {
    if (!entry.is_object() || !entry.contains("email") || !entry["email"].is_string()) continue;
    auto joined = entry.find("joined");
    invites.sent.push_back({entry["email"].get<std::string>(), joined != entry.end() && joined->is_boolean() && joined->get<bool>()});
  }
  return invites;
}

asio::awaitable<std::expected<void, AccountError>> send_invite(AccountService& account, std::string email) {
  const std::string body = json::write_compact(Json{{"email", std::move(email)}});
  auto reply = co_await connect_gateway(account, "invites/send", body, std::chrono::seconds(30));
  if (!reply) co_return std::unexpected(reply.error());
  auto invites = read_invites(*reply);
  if (!invites) co_return std::expected<void, AccountError>{};
  AccountService::Locked locked = account.lock();
  locked->invites = std::move(*invites);
  account.publish(locked);
  co_return std::expected<void, AccountError>{};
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
