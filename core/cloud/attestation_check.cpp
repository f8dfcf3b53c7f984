#include "core/cloud/attestation_check.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "core/cloud/key_hash.h"
#include "core/json/reader.h"
#include "core/util/base64.h"
#include "zanvel/deployment.h"

namespace zanvel::cloud {
namespace {

std::optional<std::string> url_decode(std::string_view text) {
  return util::base64_decode(text, util::Base64Alphabet::UrlSafe, util::Base64Padding::Unpadded);
}

using Json = nlohmann::ordered_json;

constexpr std::int64_t kTicksTo1970 = 116444736000000000;
constexpr double kNotBeforeLeewaySeconds = 60;

std::unexpected<CloudError> fail(CloudErrorKind kind) { return std::unexpected(CloudError(kind)); }

std::optional<Json> decode_object(std::string_view segment) {
  auto bytes = url_decode(segment);
  if (!bytes) return std::nullopt;
  auto parsed = json::parse_ordered(*bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

std::optional<std::string> string_member(const Json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A string gives one entry, an array of strings its entries, anything else none.
std::vector<std::string> string_list(const Json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end()) return {};
  if (found->is_string()) return {found->get<std::string>()};
  if (!found->is_array()) return {};
  std::vector<std::string> entries;
  for (const auto& entry : *found) {
    if (!entry.is_string()) return {};
    entries.push_back(entry.get<std::string>());
  }
  return entries;
}

std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa_key(const std::string& n, const std::string& e) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> none(nullptr, EVP_PKEY_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> modulus(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr), BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> exponent(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int>(e.size()), nullptr), BN_free);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!modulus || !exponent || !builder) return none;
  OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get());
  OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get());
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                 EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return none;
  }
  return {key, EVP_PKEY_free};
}

bool verify_rs256(const Jwk& key, std::string_view signed_text, const std::string& signature) {
  if (!key.n || !key.e) return false;
  auto n = url_decode(*key.n);
  auto e = url_decode(*key.e);
  if (!n || !e) return false;
  auto pkey = rsa_key(*n, *e);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signed_text.data()), signed_text.size()) == 1;
}

std::expected<void, CloudError> check_signature(const AttestationInput& input, const Json& header,
                                                std::string_view signed_text, const std::string& signature) {
  const auto kid = string_member(header, "kid");
  bool tried = false;
  for (const auto& key : input.keys) {
    if (key.kty != "RSA" || (kid && key.kid != kid)) continue;
    tried = true;
    if (verify_rs256(key, signed_text, signature)) return {};
  }
  return fail(!kid || tried ? CloudErrorKind::InvalidSignature : CloudErrorKind::UnknownKeyId);
}

std::expected<void, CloudError> check_times(const Json& payload, std::int64_t now) {
  const double seconds = now <= kTicksTo1970 ? 0.0 : static_cast<double>(now - kTicksTo1970) / 1e7;
  auto exp = payload.find("exp");
  if (exp == payload.end() || !exp->is_number() || !(exp->get<double>() > seconds)) {
    return fail(CloudErrorKind::TokenExpired);
  }
  auto nbf = payload.find("nbf");
  if (nbf != payload.end() && nbf->is_number() && nbf->get<double>() > seconds + kNotBeforeLeewaySeconds) {
    return fail(CloudErrorKind::TokenNotYetValid);
  }
  return {};
}

std::string_view without_trailing_slash(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

std::expected<void, CloudError> check_claims(const AttestationInput& input, const Json& payload) {
  if (string_member(payload, "iss") != deployment::kAttestationIssuer) return fail(CloudErrorKind::WrongIssuer);
  const std::string_view audience = without_trailing_slash(input.service->base.buffer());
  bool audience_ok = false;
  for (const auto& entry : string_list(payload, "aud")) audience_ok |= without_trailing_slash(entry) == audience;
  if (!audience_ok) return fail(CloudErrorKind::WrongAudience);
  if (string_member(payload, "swname") != "CONFIDENTIAL_SPACE") return fail(CloudErrorKind::WrongSoftwareName);
  if (string_member(payload, "dbgstat") != "disabled-since-boot") return fail(CloudErrorKind::DebugEnabled);
  return {};
}

std::optional<std::string> image_digest(const Json& payload) {
  auto submods = payload.find("submods");
  if (submods == payload.end() || !submods->is_object()) return std::nullopt;
  auto container = submods->find("container");
  if (container == submods->end() || !container->is_object()) return std::nullopt;
  return string_member(*container, "image_digest");
}

std::vector<std::string> expected_nonces(const AttestationInput& input) {
  std::vector<std::string> expected{input.nonce, input.tls_key_hash.value_or(pin::hash_text(""))};
  if (input.server_key) expected.push_back(pin::hash_text(*input.server_key));
  return expected;
}

}  // namespace

std::optional<Jwk> jwk_from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Jwk jwk;
  const std::pair<const char*, std::optional<std::string>*> members[] = {
      {"kty", &jwk.kty}, {"kid", &jwk.kid}, {"n", &jwk.n}, {"e", &jwk.e}};
  for (const auto& [name, slot] : members) {
    auto found = value.find(name);
    if (found == value.end() || found->is_null()) continue;
    if (!found->is_string()) return std::nullopt;
    *slot = found->get<std::string>();
  }
  return jwk;
}

namespace attest {

std::expected<std::string, CloudError> check_attestation_token(const AttestationInput& input) {
  const std::string_view token = input.token;
  const auto first = token.find('.');
  const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return fail(CloudErrorKind::MalformedToken);
  }
  auto header = decode_object(token.substr(0, first));
  auto payload = decode_object(token.substr(first + 1, second - first - 1));
  auto signature = url_decode(token.substr(second + 1));
  if (!header || !payload || !signature) return fail(CloudErrorKind::MalformedToken);
  if (string_member(*header, "alg") != "RS256") return fail(CloudErrorKind::UnsupportedAlgorithm);
  if (auto signed_ok = check_signature(input, *header, token.substr(0, second), *signature); !signed_ok) {
    return std::unexpected(signed_ok.error());
  }
  if (auto times = check_times(*payload, input.now); !times) return std::unexpected(times.error());
  if (auto claims = check_claims(input, *payload); !claims) return std::unexpected(claims.error());
  auto digest = image_digest(*payload);
  if (!digest || !input.digests->contains(*digest)) return fail(CloudErrorKind::UnreleasedDigest);
  if (string_list(*payload, "eat_nonce") != expected_nonces(input)) return fail(CloudErrorKind::NonceMismatch);
  return *digest;
}

}  // namespace attest
}  // namespace zanvel::cloud
