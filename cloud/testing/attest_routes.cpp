#include "cloud/testing/attest_routes.h"

#include <chrono>

#include <openssl/evp.h>

#include "core/cloud/key_hash.h"
#include "core/json/writer.h"
#include "core/util/base64.h"
#include "core/util/crypto.h"
#include "zanvel/deployment.h"

namespace zanvel::cloud::testing {
namespace {

constexpr std::string_view kAttestPrefix = "/v1/attest?nonce=";
constexpr std::int64_t kTokenLifetimeSeconds = 600;
constexpr std::string_view kHeader = R"({"alg":"RS256","kid":"k1"})";

void count(TlsSlot& slot, std::uint64_t TlsSlot::*counter) {
  std::lock_guard lock(slot.mutex);
  ++(slot.*counter);
}

std::optional<std::string> sign_rs256(EVP_PKEY* key, std::string_view input) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t length = 0;
  if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
      EVP_DigestSign(md.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    return std::nullopt;
  }
  std::string signature(length, '\0');
  if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    return std::nullopt;
  }
  signature.resize(length);
  return signature;
}

std::int64_t unix_now() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(0, seconds.count());
}

RouteReply attest(const TestServerState& state, std::string_view nonce, bool refuse, std::string_view tls_binding) {
  count(*state.tls_slot, &TlsSlot::attestation_requests);
  if (refuse) return {"500 Internal Server Error", R"({"error":"unsealed"})"};
  auto token = mint_token(state, nonce, tls_binding, unix_now());
  if (!token) return {"500 Internal Server Error", R"({"error":"signature operation failed"})"};
  return {"200 OK", json::write_compact(nlohmann::json{{"publicKey", state.public_key}, {"token", *token}})};
}

}  // namespace

std::optional<std::string> mint_token(const TestServerState& state, std::string_view nonce, std::string_view tls_binding,
                                      std::int64_t unix_seconds) {
  const nlohmann::json claims{
      {"iss", deployment::kAttestationIssuer},
      {"aud", state.audience},
      {"exp", unix_seconds + kTokenLifetimeSeconds},
      {"swname", "CONFIDENTIAL_SPACE"},
      {"dbgstat", "disabled-since-boot"},
      {"submods", {{"container", {{"image_digest", state.image_digest}}}}},
      {"eat_nonce", {nonce, tls_binding, pin::hash_text(state.key_binding)}},
  };
  return signed_token(state.signing_key.get(), kHeader, json::write_compact(claims));
}

std::optional<std::string> signed_token(EVP_PKEY* key, std::string_view header, std::string_view claims) {
  const std::string input = util::base64_encode(header, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded) + "." + util::base64_encode(claims, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
  auto signature = sign_rs256(key, input);
  if (!signature) return std::nullopt;
  return input + "." + util::base64_encode(*signature, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
}

RouteReply route_request(const TestServerState& state, std::string_view target, bool refuse_attestation,
                         std::string_view tls_binding) {
  if (target.starts_with(kAttestPrefix)) {
    return attest(state, target.substr(kAttestPrefix.size()), refuse_attestation, tls_binding);
  }
  if (target == "/health") {
    count(*state.tls_slot, &TlsSlot::service_requests);
    return {"200 OK", R"({"ok":true})"};
  }
  if (target == "/v1/live") {
    count(*state.tls_slot, &TlsSlot::service_requests);
    return {"101 Switching Protocols", ""};
  }
  return {"404 Not Found", R"({"error":"not found"})"};
}

std::string reply_frame(const RouteReply& reply) {
  return "HTTP/1.1 " + reply.status + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
}

std::pair<std::uint64_t, std::uint64_t> read_request_counts(TlsSlot& slot) {
  std::lock_guard lock(slot.mutex);
  return {slot.attestation_requests, slot.service_requests};
}

}  // namespace zanvel::cloud::testing
