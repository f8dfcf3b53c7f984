#include "core/account/open_account.h"

#include <cstdlib>

#include <boost/url/parse.hpp>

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
    boost::asio::any_io_executor executor) {
  auto endpoint = token_endpoint(executor);
  if (!endpoint) return std::unexpected(endpoint.error());
  AccountParts parts;
  parts.credentials_path = home / "account.json";
  parts.settings = std::move(settings);
  parts.token_endpoint = std::move(*endpoint);
  parts.clock = std::make_shared<SystemClock>();
  parts.gateway_client = std::make_shared<http::Client>(executor);
  return AccountService::open(std::move(parts));
}

}  // namespace zanvel::account
