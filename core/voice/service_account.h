// The live voice layer's view of the account service: readiness, the address rules and the
// credential guard over the service's settings, its bearer, and the TLS configuration of the
// sealed services, which lets a handshake through only with a key their attestation bound.
// Safe to call from any thread.
#pragma once

#include <expected>
#include <memory>

#include "core/account/account_service.h"
#include "core/voice/account_port.h"
#include "core/voice/tls_config.h"

namespace zanvel::voice {

class ServiceAccount final : public LiveAccount {
 public:
  // Builds the sealed TLS configuration once; fails only when OpenSSL refuses it.
  static std::expected<std::shared_ptr<ServiceAccount>, tls::TlsConfigError> create(
      std::shared_ptr<account::AccountService> service);

  provider::AccountState state() const override;
  bool has_test_identity() const override;
  std::string default_gateway_url() const override;
  std::optional<boost::urls::url> service_url_or_default(std::string_view key,
                                                         std::string_view default_url) const override;
  std::expected<CredentialOrigin, AccountError> check_credential_origin(const boost::urls::url& url) const override;
  std::expected<boost::urls::url, AccountError> parse_service_url(std::string_view base,
                                                                  std::string_view route) const override;
  boost::asio::awaitable<std::expected<std::string, AccountError>> fresh_id_token() override;
  std::shared_ptr<boost::asio::ssl::context> sealed_tls_config() const override { return sealed_tls_; }

 private:
  ServiceAccount(std::shared_ptr<account::AccountService> service, std::shared_ptr<boost::asio::ssl::context> sealed_tls)
      : service_(std::move(service)), sealed_tls_(std::move(sealed_tls)) {}

  std::shared_ptr<account::AccountService> service_;
  std::shared_ptr<boost::asio::ssl::context> sealed_tls_;
};

}  // namespace zanvel::voice
