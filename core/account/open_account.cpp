#include "core/account/open_account.h"

#include <cstdlib>

#include <boost/url/parse.hpp>

#include "core/account/sealed_config.h"
#include "zanvel/deployment.h"

namespace zanvel::account {
namespace {

std::string token_url() {
  const char* test_url = std::getenv("ZANVEL_TEST_TOKEN_URL");
  if (test_url != nullptr) {
    auto checked = check_service_address(test_url);
    if (checked && checked->scheme() == "http") return std::string(checked->buffer());
  }
  return std::string(deployment::kTokenUrl);
}

}  // namespace

std::expected<TokenEndpoint, AccountError> token_endpoint(boost::asio::any_io_executor executor) {
  std::string url = token_url();
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || parsed->encoded_host().empty()) {
    return std::unexpected(AccountError(AccountErrorKind::InvalidFirebaseEndpoint));
  }
  return TokenEndpoint{std::move(url), std::make_shared<http::Client>(executor)};
}

std::expected<std::shared_ptr<AccountService>, AccountError> open_account(
    const std::filesystem::path& home, std::shared_ptr<settings::SettingsStore> settings,
    boost::asio::any_io_executor executor, TestMode test_mode) {
  auto roots = cloud::TrustAnchors::system();
  if (!roots) return std::unexpected(AccountError::sealed(roots.error().message()));
  auto sealed = config::from_json(*settings, std::move(*roots));
  if (!sealed) return std::unexpected(sealed.error());
  auto endpoint = token_endpoint(executor);
  if (!endpoint) return std::unexpected(endpoint.error());
  AccountParts parts;
  for (const auto& service : (*sealed)->services()) parts.attested_bases.emplace_back(service.base.buffer());
  parts.credentials_path = home / "account.json";
  parts.settings = std::move(settings);
  parts.token_endpoint = std::move(*endpoint);
  parts.clock = std::make_shared<SystemClock>();
  parts.sealed = std::move(*sealed);
  parts.test_mode = test_mode;
  return AccountService::open(std::move(parts));
}

}  // namespace zanvel::account
