#include "core/voice/service_account.h"

#include "core/account/addresses.h"
#include "core/voice/sealed_pins.h"
#include "zanvel/deployment.h"

namespace zanvel::voice {

namespace {

CredentialOrigin origin_of(account::CredentialTarget target) {
  return target == account::CredentialTarget::Attested ? CredentialOrigin::Sealed : CredentialOrigin::Configured;
}

}  // namespace

std::expected<std::shared_ptr<ServiceAccount>, tls::TlsConfigError> ServiceAccount::create(
    std::shared_ptr<account::AccountService> service) {
  auto sealed_tls = tls::sealed_client_config(service);
  if (!sealed_tls) return std::unexpected(sealed_tls.error());
  return std::shared_ptr<ServiceAccount>(new ServiceAccount(std::move(service), std::move(*sealed_tls)));
}

provider::AccountState ServiceAccount::state() const { return service_->state(); }

bool ServiceAccount::has_test_identity() const {
  return account::context_test_identity(service_->settings(), service_->test_mode()).has_value();
}

std::string ServiceAccount::default_gateway_url() const { return std::string(deployment::kGatewayUrl); }

std::optional<boost::urls::url> ServiceAccount::service_url_or_default(std::string_view key,
                                                                       std::string_view default_url) const {
  return account::url_or_default(service_->settings(), key, default_url);
}

std::expected<CredentialOrigin, AccountError> ServiceAccount::check_credential_origin(
    const boost::urls::url& url) const {
  auto target = account::check_credential_target(service_->attested_bases(), url, service_->settings());
  if (!target) return std::unexpected(target.error().to_port());
  return origin_of(*target);
}

std::expected<boost::urls::url, AccountError> ServiceAccount::parse_service_url(std::string_view base,
                                                                                std::string_view route) const {
  auto joined = account::service_url(base, route);
  if (!joined) return std::unexpected(joined.error().to_port());
  return std::move(*joined);
}

boost::asio::awaitable<std::expected<std::string, AccountError>> ServiceAccount::fresh_id_token() {
  auto token = co_await service_->id_token();
  if (!token) co_return std::unexpected(token.error().to_port());
  co_return std::move(*token);
}

}  // namespace zanvel::voice
