#include "core/voice/live_endpoint.h"

#include <utility>

namespace zanvel::voice {

namespace {

AccountError gateway_not_configured() { return {"Zanvel gateway is not configured", std::nullopt}; }

// The live route of the gateway with its scheme turned into ws or wss.
std::expected<boost::urls::url, AccountError> live_route(const LiveAccount& account) {
  auto base = account.service_url_or_default("gatewayURL", account.default_gateway_url());
  if (!base) {
    return std::unexpected(gateway_not_configured());
  }
  if (auto origin = account.check_credential_origin(*base); !origin) {
    return std::unexpected(origin.error());
  }
  auto url = account.parse_service_url(base->buffer(), "live");
  if (!url) {
    return std::unexpected(url.error());
  }
  // Both schemes are valid, so the replacement cannot be refused.
  url->set_scheme(url->scheme() == "http" ? "ws" : "wss");
  return std::move(*url);
}

}  // namespace

boost::asio::awaitable<std::expected<LiveEndpoint, AccountError>> live_endpoint(LiveAccount& account) {
  auto url = live_route(account);
  if (!url) {
    co_return std::unexpected(url.error());
  }
  auto token = co_await account.fresh_id_token();
  if (!token) {
    co_return std::unexpected(token.error());
  }
  co_return LiveEndpoint{std::move(*url), "Bearer " + *token};
}

}  // namespace zanvel::voice
