#include "core/cloud_context/vault_registration.h"

#include <memory>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "core/account/addresses.h"
#include "core/cloud/key_hash.h"
#include "core/cloud/sealed_client.h"
#include "core/cloud_context/context_request.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/util/base64.h"
#include "zanvel/deployment.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context::ops {

namespace {

constexpr int kMinModulusBytes = 98;

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using Bignum = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// The RSAPublicKey inside the SubjectPublicKeyInfo's BIT STRING; the algorithm is not inspected.
std::optional<std::string_view> rsa_public_key_bytes(std::string_view der) {
  auto outer = cloud::pin::parse_der_sequence(der);
  if (!outer || outer->empty() || outer->front().tag != 0x30) return std::nullopt;
  auto inner = cloud::pin::parse_der_sequence(outer->front().contents);
  if (!inner || inner->size() != 2 || (*inner)[1].tag != 0x03 || (*inner)[1].contents.empty()) return std::nullopt;
  return (*inner)[1].contents.substr(1);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The modulus odd and above the exponent, the exponent odd in [3, 2^33), the modulus 98 bytes or more.
bool acceptable(const RSA* rsa) {
  const BIGNUM* n = nullptr;
  const BIGNUM* e = nullptr;
  RSA_get0_key(rsa, &n, &e, nullptr);
  if (n == nullptr || e == nullptr || !BN_is_odd(n) || !BN_is_odd(e) || BN_cmp(n, e) <= 0) return false;
  Bignum three(BN_new(), BN_free), limit(BN_new(), BN_free);
  if (!three || !limit || BN_set_word(three.get(), 3) != 1 || BN_lshift(limit.get(), BN_value_one(), 33) != 1) return false;
  return BN_cmp(e, three.get()) >= 0 && BN_cmp(e, limit.get()) < 0 && BN_num_bytes(n) >= kMinModulusBytes;
}

Pkey public_key(std::string_view rsa_der) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(rsa_der.data());
  RSA* rsa = d2i_RSAPublicKey(nullptr, &cursor, static_cast<long>(rsa_der.size()));
  if (rsa == nullptr) return Pkey(nullptr, EVP_PKEY_free);
  const bool whole = cursor == reinterpret_cast<const unsigned char*>(rsa_der.data() + rsa_der.size());
  Pkey key(EVP_PKEY_new(), EVP_PKEY_free);
  if (!whole || !acceptable(rsa) || !key || EVP_PKEY_assign_RSA(key.get(), rsa) != 1) {
    RSA_free(rsa);
    return Pkey(nullptr, EVP_PKEY_free);
  }
  return key;
}
#pragma GCC diagnostic pop

std::optional<std::string> oaep_sha256(EVP_PKEY* key, std::string_view message) {
  PkeyContext context(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) != 1) {
    return std::nullopt;
  }
  const auto* in = reinterpret_cast<const unsigned char*>(message.data());
  std::size_t length = 0;
  if (EVP_PKEY_encrypt(context.get(), nullptr, &length, in, message.size()) != 1) return std::nullopt;
  std::string out(length, '\0');
  if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, message.size()) != 1) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace

std::optional<std::string> wrap_vault_key(std::string_view server_key_der, std::string_view vault_key) {
  auto rsa_der = rsa_public_key_bytes(server_key_der);
  if (!rsa_der) return std::nullopt;
  Pkey key = public_key(*rsa_der);
  if (!key) return std::nullopt;
  return oaep_sha256(key.get(), vault_key);
}

asio::awaitable<std::expected<void, CloudContextError>> register_vault_key(CloudContext& store, SyncState& state,
                                                                           std::string_view vault_key) {
  auto address = account::url_or_default(*store.settings, "contextURL", deployment::kContextUrl);
  if (!address) co_return std::unexpected(CloudContextError(CloudContextErrorKind::NotConfigured));
  auto attested = co_await cloud::fetch_sealed_copy(store.account->sealed(), *address);
  if (!attested) co_return std::unexpected(CloudContextError::attestation(attested.error()));
  std::optional<std::string> wrapped;
  if (attested->server_key) wrapped = wrap_vault_key(*attested->server_key, vault_key);
  if (!wrapped) co_return std::unexpected(CloudContextError::attestation(cloud::CloudError(cloud::CloudErrorKind::WrapFailed)));
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["wrapped"] = util::base64_encode(*wrapped);
  const std::string text = json::write_compact(body);
  auto sent = co_await context_request(*store.account, "PUT", "context/key", text);
  if (!sent) co_return std::unexpected(sent.error());
  state.digest = attested->image_digest;
  co_return std::expected<void, CloudContextError>{};
}

std::expected<std::vector<std::string>, CloudContextError> seeded_ids(std::string_view reply) {
  auto parsed = json::parse_ordered(reply);
  if (!parsed) return std::unexpected(CloudContextError::serialization(parsed.error().to_string()));
  std::vector<std::string> ids;
  if (!parsed->is_object() || parsed->empty()) return ids;
  auto listed = parsed->find("ids");
  if (listed == parsed->end() || !listed->is_array()) return ids;
  for (const auto& entry : *listed) {
    if (!entry.is_string()) continue;
    const auto& id = entry.get_ref<const std::string&>();
    if (id.starts_with("chat:") || id == "preferences") continue;
    ids.push_back(id);
  }
  return ids;
}

asio::awaitable<std::expected<void, CloudContextError>> seed_remote_ids(CloudContext& store, SyncState& state) {
  auto reply = co_await context_request(*store.account, "GET", "context/ids", std::nullopt);
  if (!reply) co_return std::unexpected(reply.error());
  auto ids = seeded_ids(*reply);
  if (!ids) co_return std::unexpected(ids.error());
  for (auto& id : *ids) state.hashes[std::move(id)] = "";
  co_return std::expected<void, CloudContextError>{};
}

}  // namespace zanvel::cloud_context::ops
