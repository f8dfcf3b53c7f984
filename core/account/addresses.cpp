#include "core/account/addresses.h"

#include <boost/url/parse.hpp>

#include "core/util/recent_results.h"
#include "core/util/text.h"
#include "zanvel/deployment.h"

namespace zanvel::account {
namespace {

namespace urls = boost::urls;

bool is_loopback_name(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

std::string host_text(const urls::url_view_base& url) { return util::ascii_lower(url.encoded_host()); }

std::string port_or_default(const urls::url_view_base& url) {
  if (url.has_port()) return std::string(url.port());
  if (url.scheme_id() == urls::scheme::https) return "443";
  if (url.scheme_id() == urls::scheme::http) return "80";
  return {};
}

bool stored_matches(const settings::SettingsStore& settings, std::string_view key, const urls::url_view_base& target) {
  auto stored = settings.get_string(key);
  if (!stored) return false;
  auto checked = check_service_address(*stored);
  return checked && same_origin(*checked, target);
}

std::optional<urls::url> parse_service_address(std::string_view text) {
  std::string_view trimmed = util::trim_whitespace(text);
  if (trimmed.empty()) return std::nullopt;
  auto parsed = urls::parse_absolute_uri(trimmed);
  if (!parsed) return std::nullopt;
  const urls::url_view_base& url = *parsed;
  if (!url.has_authority() || url.encoded_host().empty()) return std::nullopt;
  if (url.has_userinfo() || url.encoded_authority().find('@') != std::string_view::npos) return std::nullopt;
  if (url.has_query() || url.has_fragment()) return std::nullopt;
  std::string scheme = util::ascii_lower(url.scheme());
  if (scheme == "https") return urls::url(url);
  if (scheme == "http" && is_loopback_name(host_text(url))) return urls::url(url);
  return std::nullopt;
}

// Every request checks the same one or two addresses; parsing them is most of its own work.
constexpr std::size_t kRecentAddresses = 4;

}  // namespace

std::optional<urls::url> check_service_address(std::string_view text) {
  thread_local util::RecentResults<std::optional<urls::url>, kRecentAddresses> recent;
  return recent.get(text, parse_service_address);
}

std::optional<urls::url> url_or_default(const settings::SettingsStore& settings, std::string_view key,
                                        std::string_view fallback) {
  auto stored = settings.get_string(key);
  if (!stored || stored->empty()) return check_service_address(fallback);
  return check_service_address(*stored);
}

provider::CloudSignIn cloud_sign_in(const settings::SettingsStore& settings) {
  auto base = url_or_default(settings, "gatewayURL", deployment::kGatewayUrl);
  if (!base) return provider::CloudSignIn::NotInThisBuild;
  const std::string host = util::ascii_lower(base->host());
  const bool reserved = host == "invalid" || host.ends_with(".invalid") || host.ends_with(".invalid.");
  return reserved ? provider::CloudSignIn::NotInThisBuild : provider::CloudSignIn::Offered;
}

std::expected<urls::url, AccountError> service_url(std::string_view base, std::string_view route) {
  std::string joined(base);
  if (!joined.ends_with('/')) joined.push_back('/');
  while (route.starts_with('/')) route.remove_prefix(1);
  joined += "v1/";
  joined += route;
  thread_local util::RecentResults<std::optional<urls::url>, kRecentAddresses> recent;
  const auto& parsed = recent.get(joined, [](std::string_view text) -> std::optional<urls::url> {
    auto reference = urls::parse_uri_reference(text);
    if (!reference) return std::nullopt;
    return urls::url(*reference);
  });
  if (!parsed) return std::unexpected(AccountError(AccountErrorKind::InvalidServiceAddress));
  return *parsed;
}

std::optional<std::string> context_test_identity(const settings::SettingsStore& settings, TestMode mode) {
  if (mode == TestMode::Off) return std::nullopt;
  auto context = url_or_default(settings, "contextURL", deployment::kContextUrl);
  if (!context || util::ascii_lower(context->scheme()) != "http") return std::nullopt;
  auto identity = settings.get_string("contextTestIdentity");
  if (!identity || !identity->starts_with("test:")) return std::nullopt;
  return identity;
}

bool same_origin(const urls::url_view_base& a, const urls::url_view_base& b) {
  return util::ascii_lower(a.scheme()) == util::ascii_lower(b.scheme()) && host_text(a) == host_text(b) &&
         port_or_default(a) == port_or_default(b);
}

std::expected<CredentialTarget, AccountError> check_credential_target(std::span<const std::string> attested_bases,
                                                                      const urls::url_view_base& target,
                                                                      const settings::SettingsStore& settings) {
  thread_local util::RecentResults<std::optional<urls::url>, kRecentAddresses> recent;
  for (const std::string& base : attested_bases) {
    const auto& parsed = recent.get(base, [](std::string_view text) -> std::optional<urls::url> {
      auto absolute = urls::parse_absolute_uri(text);
      if (!absolute) return std::nullopt;
      return urls::url(*absolute);
    });
    if (parsed && same_origin(*parsed, target)) return CredentialTarget::Attested;
  }
  if (stored_matches(settings, "gatewayURL", target) || stored_matches(settings, "contextURL", target)) {
    return CredentialTarget::ConfiguredUnattested;
  }
  return std::unexpected(AccountError::unsealed_host(std::string(target.encoded_host())));
}

}  // namespace zanvel::account
