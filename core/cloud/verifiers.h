// The certificate checks of the sealed client, set up on each TLS connection through
// http::TlsSetup: the standard chain check against the client's trust anchors, then a look at the
// end-entity certificate's key hash. LeafWatch records that hash for an attestation request;
// PinVerifier lets a sealed host through only with a key an attestation bound, re-attesting
// (and blocking the handshake's thread) when the key is not pinned, or, made with an
// AttestationNeed, refusing that key at once and noting that an attestation is needed.
// Safe from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/cloud/pin_state.h"
#include "core/cloud/sealed_service.h"
#include "core/cloud/trust_anchors.h"
#include "core/http/request.h"

typedef struct x509_st X509;

namespace zanvel::cloud {

inline constexpr std::string_view kLeafUnreadable = "could not extract server SPKI hash";
inline constexpr std::string_view kSealedLeafUnreadable = "could not extract sealed server SPKI hash";
inline constexpr std::string_view kPinCheckFailed = "sealed server TLS key failed attestation pin check";
inline constexpr std::string_view kKeyNotYetAttested = "sealed server TLS key not attested yet; attesting it first";

// Runs the standard chain check, then `accept` on the end-entity certificate's DER.
class LeafCheck : public http::TlsSetup {
 public:
  explicit LeafCheck(TrustAnchors roots) : roots_(std::move(roots)) {}
  bool apply(void* ssl_ctx) const override;
  const TrustAnchors& roots() const { return roots_; }
  // True lets the handshake go on; false refuses it with `refusal` set.
  virtual bool accept(std::string_view certificate_der, std::string& refusal) const = 0;

 private:
  TrustAnchors roots_;
};

// The standard check alone.
class StandardVerifier final : public LeafCheck {
 public:
  using LeafCheck::LeafCheck;
  bool accept(std::string_view, std::string&) const override { return true; }
};

// The key hash of the last chain it accepted.
struct CaptureSlot {
  std::mutex mutex;
  std::optional<std::string> hash;
};

class LeafWatch final : public LeafCheck {
 public:
  LeafWatch(TrustAnchors roots, std::shared_ptr<CaptureSlot> slot) : LeafCheck(std::move(roots)), slot_(std::move(slot)) {}
  bool accept(std::string_view certificate_der, std::string& refusal) const override;

 private:
  std::shared_ptr<CaptureSlot> slot_;
};

// Attests `service` and gives the key hash it bound, or none; blocks until the attestation ends.
using ReattestHook = std::function<std::optional<std::string>(const SealedService& service)>;

// What every connection of one sealed client shares.
struct PinContext {
  std::vector<SealedService> services;
  std::shared_ptr<PinState> state;
  ReattestHook reattest;
};

// Set by a verifier that refused a sealed key only because it was not pinned: the request never
// reached the server and may go again where a handshake can wait for the attestation.
struct AttestationNeed {
  std::atomic<bool> needed{false};
};

// The verifier of the connections to one host: `host` is the requests' host text. With `need`,
// a key that is not pinned is refused without waiting and noted there.
class PinVerifier final : public LeafCheck {
 public:
  PinVerifier(TrustAnchors roots, std::shared_ptr<const PinContext> context, std::string host,
              std::shared_ptr<AttestationNeed> need = nullptr)
      : LeafCheck(std::move(roots)), context_(std::move(context)), host_(std::move(host)), need_(std::move(need)) {}
  bool accept(std::string_view certificate_der, std::string& refusal) const override;
  const std::string& host() const { return host_; }

 private:
  // The hash the host's pin holds after the host was attested anew (or waited for).
  std::optional<std::string> reattest(const SealedService& service) const;

  std::shared_ptr<const PinContext> context_;
  std::string host_;
  std::shared_ptr<AttestationNeed> need_;
};

// The verifiers of one sealed client, one per host and made once: a verifier holds nothing of the
// request it checks. Keeps the last few hosts asked for.
class PinVerifiers {
 public:
  PinVerifiers(TrustAnchors roots, std::shared_ptr<const PinContext> context)
      : roots_(std::move(roots)), context_(std::move(context)) {}
  std::shared_ptr<const PinVerifier> for_host(std::string_view host) const;

 private:
  static constexpr std::size_t kKept = 8;
  TrustAnchors roots_;
  std::shared_ptr<const PinContext> context_;
  mutable std::mutex mutex_;
  mutable std::vector<std::shared_ptr<const PinVerifier>> kept_;  // oldest first
};

// The first https service whose host text is `host`.
const SealedService* pinned_service(const std::vector<SealedService>& services, std::string_view host);

// The DER bytes of a certificate; empty when it does not encode.
std::string certificate_der(X509* certificate);

}  // namespace zanvel::cloud
