#include "core/voice/selftest_account.h"

#include <boost/url/parse.hpp>

#include "core/util/text.h"

namespace zanvel::voice {

namespace {

std::string_view default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "http" || scheme == "ws") return "80";
  return "";
}

bool same_origin(const boost::urls::url_view& a, const boost::urls::url_view& b) {
  auto port = [](const boost::urls::url_view& url) {
    return url.has_port() ? std::string(url.port()) : std::string(default_port(url.scheme()));
  };
  return a.scheme() == b.scheme() && util::ascii_lower(a.encoded_host()) == util::ascii_lower(b.encoded_host()) &&
         port(a) == port(b);
}

}  // namespace

std::optional<boost::urls::url> check_service_address(std::string_view text) {
  const std::string_view trimmed = util::trim_whitespace(text);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  auto parsed = boost::urls::parse_absolute_uri(trimmed);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) {
    return std::nullopt;
  }
  if (parsed->has_userinfo() || parsed->encoded_authority().find('@') != std::string_view::npos ||
      parsed->has_query() || parsed->has_fragment()) {
    return std::nullopt;
  }
  const std::string host = util::ascii_lower(parsed->encoded_host());
  const bool loopback = host == "localhost" || host == "127.0.0.1" || host == "[::1]";
  if (parsed->scheme() != "https" && !(parsed->scheme() == "http" && loopback)) {
    return std::nullopt;
  }
  return boost::urls::url(*parsed);
}

SelftestAccount::SelftestAccount(std::shared_ptr<settings::SettingsStore> settings, SelftestAccountOptions options)
    : settings_(std::move(settings)), options_(std::move(options)) {}

provider::AccountState SelftestAccount::state() const {
  provider::AccountState state;
  const auto stored_gateway = settings_->get_string("gatewayURL");
  state.gateway_mode = stored_gateway && !stored_gateway->empty() ? provider::GatewayMode::CustomGatewayUnsealed
                                                                  : provider::GatewayMode::ZanvelCloudSealed;
  state.has_credentials = options_.id_token.has_value() || has_test_identity();
  if (!service_url_or_default("gatewayURL", options_.default_gateway_url)) {
    state.readiness = provider::AccountReadiness::GatewayNotConfigured;
  } else {
    state.readiness = state.has_credentials ? provider::AccountReadiness::Ready : provider::AccountReadiness::SignedOut;
  }
  return state;
}

std::optional<std::string> SelftestAccount::test_identity() const {
  auto context = service_url_or_default("contextURL", "https://context.zanvel.invalid/");
  if (!context || context->scheme() != "http") {
    return std::nullopt;
  }
  auto identity = settings_->get_string("contextTestIdentity");
  if (!identity || !identity->starts_with("test:")) {
    return std::nullopt;
  }
  return identity;
}

bool SelftestAccount::has_test_identity() const { return test_identity().has_value(); }

std::optional<boost::urls::url> SelftestAccount::service_url_or_default(std::string_view key,
                                                                        std::string_view default_url) const {
  auto value = settings_->get_string(key);
  return check_service_address(value && !value->empty() ? std::string_view(*value) : default_url);
}

std::expected<CredentialOrigin, AccountError> SelftestAccount::check_credential_origin(
    const boost::urls::url& url) const {
  for (const auto& service : options_.sealed_services) {
    if (same_origin(service, url)) {
      return CredentialOrigin::Sealed;
    }
  }
  for (std::string_view key : {"gatewayURL", "contextURL"}) {
    auto stored = settings_->get_string(key);
    auto configured = stored ? check_service_address(*stored) : std::nullopt;
    if (configured && same_origin(*configured, url)) {
      return CredentialOrigin::Configured;
    }
  }
  const std::string host = url.encoded_host().empty() ? "unknown" : std::string(url.encoded_host());
  return std::unexpected(AccountError{"Refused to send credentials to unsealed host: " + host, std::nullopt});
}

std::expected<boost::urls::url, AccountError> SelftestAccount::parse_service_url(std::string_view base,
                                                                                 std::string_view route) const {
  std::string joined(base);
  if (!joined.ends_with('/')) {
    joined += '/';
  }
  while (route.starts_with('/')) {
    route.remove_prefix(1);
  }
  joined += "v1/";
  joined += route;
  auto parsed = boost::urls::parse_uri(joined);
  if (!parsed) {
    return std::unexpected(AccountError{"Invalid service address", std::nullopt});
  }
  return boost::urls::url(*parsed);
}

boost::asio::awaitable<std::expected<std::string, AccountError>> SelftestAccount::fresh_id_token() {
  if (auto identity = test_identity()) {
    co_return std::move(*identity);
  }
  if (options_.id_token) {
    co_return *options_.id_token;
  }
  co_return std::unexpected(provider::sign_in_first());
}

}  // namespace zanvel::voice
