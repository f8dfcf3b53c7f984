#include "core/account/sealed_config.h"

#include <algorithm>

#include <boost/url/parse.hpp>

#include "core/cloud/release_list.h"
#include "core/util/text.h"
#include "zanvel/deployment.h"

namespace zanvel::account::config {
namespace {

struct ServiceDefaults {
  std::string_view name;
  std::string_view setting;
  std::string_view address;
  std::string_view digests;
};

constexpr ServiceDefaults kServices[] = {
    {"gateway", "gatewayURL", deployment::kGatewayUrl, deployment::kGatewayDigests},
    {"context", "contextURL", deployment::kContextUrl, deployment::kContextDigests},
};

// Whether the "<name>Digests" setting holds at least one piece between line feeds, blanks and commas.
bool switch_on(const settings::SettingsStore& settings, std::string_view name) {
  auto value = settings.get_string(std::string(name) + "Digests");
  if (!value) return false;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const auto end = rest.find_first_of("\n ,");
    if (!util::trim_whitespace(rest.substr(0, end)).empty()) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

bool is_loopback(const boost::urls::url& address) {
  const auto host = cloud::host_key(address);
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

bool origin_listed(const std::vector<cloud::SealedService>& services, const boost::urls::url& base) {
  return std::any_of(services.begin(), services.end(),
                     [&](const cloud::SealedService& service) { return same_origin(service.base, base); });
}

void add_services(std::vector<cloud::SealedService>& services, const settings::SettingsStore& settings,
                  const ServiceDefaults& defaults, bool test_keys) {
  const std::set<std::string> digests = cloud::fetch::parse_digest_list(defaults.digests);
  if (auto base = check_service_address(defaults.address)) {
    cloud::SealedService builtin{*base, std::nullopt, digests};
    const std::string list_text = std::string(deployment::kSealedListBase) + std::string(defaults.name) + ".txt";
    auto list = boost::urls::parse_absolute_uri(list_text);
    if (list) builtin.list = boost::urls::url(*list);
    services.push_back(std::move(builtin));
  }
  auto configured = url_or_default(settings, defaults.setting, defaults.address);
  if (!configured || !(test_keys || switch_on(settings, defaults.name))) return;
  if (!origin_listed(services, *configured)) services.push_back({*configured, std::nullopt, digests});
}

}  // namespace

SealedConfig read_sealed_config(const settings::SettingsStore& settings, const std::optional<boost::urls::url>& test_key_set) {
  SealedConfig config;
  if (test_key_set && is_loopback(*test_key_set)) config.key_set_address = test_key_set;
  for (const auto& defaults : kServices) add_services(config.services, settings, defaults, config.key_set_address.has_value());
  return config;
}

namespace {

std::expected<std::shared_ptr<cloud::SealedClient>, AccountError> sealed_client(
    std::vector<cloud::SealedService> services, std::optional<boost::urls::url> key_set_address, cloud::TrustAnchors roots) {
  auto client = cloud::SealedClient::create(std::move(services), std::move(key_set_address), std::move(roots));
  if (!client) return std::unexpected(AccountError::sealed(client.error().message()));
  return std::move(*client);
}

}  // namespace

std::expected<std::shared_ptr<cloud::SealedClient>, AccountError> from_json(
    const settings::SettingsStore& settings, cloud::TrustAnchors roots, const std::optional<boost::urls::url>& test_key_set) {
  SealedConfig config = read_sealed_config(settings, test_key_set);
  return sealed_client(std::move(config.services), std::move(config.key_set_address), std::move(roots));
}

std::expected<std::shared_ptr<cloud::SealedClient>, AccountError> new_sealed_client(
    std::vector<cloud::SealedService> services, std::optional<boost::urls::url> key_set_address) {
  auto roots = cloud::TrustAnchors::system();
  if (!roots) return std::unexpected(AccountError::sealed(roots.error().message()));
  return sealed_client(std::move(services), std::move(key_set_address), std::move(*roots));
}

}  // namespace zanvel::account::config
