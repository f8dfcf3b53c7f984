#include "core/cloud/verifiers.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/cloud/key_hash.h"
#include "core/log/log.h"

namespace zanvel::cloud {
namespace {

int check_index() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

int verify_certificate(int chain_ok, X509_STORE_CTX* store) {
  if (chain_ok != 1) return 0;
  if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (ssl == nullptr) return 0;
  const auto* check = static_cast<const LeafCheck*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), check_index()));
  if (check == nullptr) return 0;
  std::string refusal;
  if (check->accept(certificate_der(X509_STORE_CTX_get_current_cert(store)), refusal)) return 1;
  log::write_line("account: TLS refused: " + refusal);
  X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

}  // namespace

bool LeafCheck::apply(void* ssl_ctx) const {
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  if (!roots_.install(ctx)) return false;
  if (SSL_CTX_set_ex_data(ctx, check_index(), const_cast<LeafCheck*>(this)) != 1) return false;
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &verify_certificate);
  return true;
}

bool LeafWatch::accept(std::string_view certificate_der, std::string& refusal) const {
  auto hash = pin::spki_sha256(certificate_der);
  if (!hash) {
    refusal = kLeafUnreadable;
    return false;
  }
  std::lock_guard lock(slot_->mutex);
  slot_->hash = std::move(hash);
  return true;
}

const SealedService* pinned_service(const std::vector<SealedService>& services, std::string_view host) {
  for (const auto& service : services) {
    if (service.base.scheme() != "https") continue;
    auto key = host_key(service.base);
    if (key && *key == host) return &service;
  }
  return nullptr;
}

bool PinVerifier::accept(std::string_view certificate_der, std::string& refusal) const {
  const SealedService* service = pinned_service(context_->services, host_);
  if (service == nullptr) return true;
  auto hash = pin::spki_sha256(certificate_der);
  if (!hash) {
    refusal = kSealedLeafUnreadable;
    return false;
  }
  if (context_->state->pin(host_) == hash) return true;
  if (need_) {
    need_->needed.store(true);
    refusal = kKeyNotYetAttested;
    return false;
  }
  if (reattest(*service) == hash) return true;
  refusal = kPinCheckFailed;
  return false;
}

std::shared_ptr<const PinVerifier> PinVerifiers::for_host(std::string_view host) const {
  std::lock_guard lock(mutex_);
  for (const auto& verifier : kept_) {
    if (verifier->host() == host) return verifier;
  }
  if (kept_.size() == kKept) kept_.erase(kept_.begin());
  return kept_.emplace_back(std::make_shared<const PinVerifier>(roots_, context_, std::string(host)));
}

std::optional<std::string> PinVerifier::reattest(const SealedService& service) const {
  PinState& state = *context_->state;
  std::shared_ptr<AttestationCell> cell;
  bool leader = false;
  {
    std::lock_guard lock(state.mutex);
    auto found = state.in_flight.find(host_);
    if (found != state.in_flight.end()) {
      cell = found->second;
    } else {
      cell = std::make_shared<AttestationCell>();
      state.in_flight[host_] = cell;
      leader = true;
    }
  }
  if (!leader) return cell->wait();
  std::optional<std::string> bound = context_->reattest(service);
  {
    std::lock_guard lock(state.mutex);
    state.in_flight.erase(host_);
    if (bound) state.pins[host_] = *bound;
  }
  cell->finish(bound);
  return bound;
}

std::string certificate_der(X509* certificate) {
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(certificate, &bytes);
  if (length <= 0) return {};
  std::string der(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(bytes);
  return der;
}

}  // namespace zanvel::cloud
