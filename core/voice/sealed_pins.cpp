#include "core/voice/sealed_pins.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/cloud/sealed_client.h"
#include "core/cloud/verifiers.h"
#include "core/log/log.h"

namespace zanvel::voice::tls {
namespace {

// What the OpenSSL context's verify callback reaches through its ex_data slot.
class SealedPins {
 public:
  explicit SealedPins(std::shared_ptr<account::AccountService> service) : service_(std::move(service)) {
    const cloud::SealedClient& sealed = service_->sealed();
    auto context = std::make_shared<cloud::PinContext>();
    context->services = sealed.services();
    // The sealed client's own pin state, kept alive with the account service that owns it.
    context->state = std::shared_ptr<cloud::PinState>(service_, &sealed.pin_state());
    std::weak_ptr<cloud::PinState> state = context->state;
    context->reattest = [key_set = sealed.key_set_address(), roots = sealed.roots(),
                         state](const cloud::SealedService& service) -> std::optional<std::string> {
      auto shared = state.lock();
      if (!shared) return std::nullopt;
      return cloud::reattest_on_thread(service, key_set, roots, *shared);
    };
    context_ = std::move(context);
  }

  const cloud::TrustAnchors& roots() const { return service_->sealed().roots(); }

  // True lets the handshake go on.
  bool accept(const std::string& host, std::string_view certificate_der) const {
    std::string refusal = std::string(cloud::kPinCheckFailed);
    if (cloud::pinned_service(context_->services, host) != nullptr &&
        verifier_for(host)->accept(certificate_der, refusal)) {
      return true;
    }
    log::write_line("voice: TLS refused: " + refusal);
    return false;
  }

 private:
  std::shared_ptr<const cloud::PinVerifier> verifier_for(const std::string& host) const {
    std::lock_guard lock(mutex_);
    for (const auto& verifier : verifiers_) {
      if (verifier->host() == host) return verifier;
    }
    return verifiers_.emplace_back(std::make_shared<const cloud::PinVerifier>(roots(), context_, host));
  }

  std::shared_ptr<account::AccountService> service_;
  std::shared_ptr<const cloud::PinContext> context_;
  mutable std::mutex mutex_;
  // One a sealed host, so never more than the sealed services.
  mutable std::vector<std::shared_ptr<const cloud::PinVerifier>> verifiers_;
};

int pins_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// The host the socket was set to check: its name, or its address for an IP host.
std::string expected_host(SSL* ssl) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (const char* name = X509_VERIFY_PARAM_get0_host(param, 0)) return cloud::host_text(name);
  char* address = X509_VERIFY_PARAM_get1_ip_asc(param);
  if (address == nullptr) return {};
  std::string text = cloud::host_text(address);
  OPENSSL_free(address);
  return text;
}

int verify_sealed(int chain_ok, X509_STORE_CTX* store) {
  if (chain_ok != 1) return 0;
  if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (ssl == nullptr) return 0;
  const auto* pins = static_cast<const SealedPins*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), pins_index()));
  const std::string der = cloud::certificate_der(X509_STORE_CTX_get_current_cert(store));
  if (pins != nullptr && pins->accept(expected_host(ssl), der)) {
    return 1;
  }
  X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

// The context and the pins its OpenSSL context points to, dropped in that order.
struct PinnedContext {
  std::shared_ptr<SealedPins> pins;
  std::shared_ptr<boost::asio::ssl::context> context;
};

}  // namespace

std::expected<std::shared_ptr<boost::asio::ssl::context>, TlsConfigError> sealed_client_config(
    std::shared_ptr<account::AccountService> service) {
  auto config = client_config();
  if (!config) return std::unexpected(config.error());
  auto made = std::make_shared<PinnedContext>(PinnedContext{std::make_shared<SealedPins>(std::move(service)), *config});
  SSL_CTX* ctx = made->context->native_handle();
  if (!made->pins->roots().install(ctx) || SSL_CTX_set_ex_data(ctx, pins_index(), made->pins.get()) != 1) {
    return std::unexpected(TlsConfigError{"the sealed key check could not be installed"});
  }
  // A resumed session would skip the key check.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &verify_sealed);
  return std::shared_ptr<boost::asio::ssl::context>(made, made->context.get());
}

}  // namespace zanvel::voice::tls
