#include "core/updater/release_fixture.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace zanvel::updater {

void Ed25519KeyPair::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

std::string Ed25519KeyPair::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  if (!md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return {};
  }
  return signature;
}

std::expected<Ed25519KeyPair, UpdateError> Ed25519KeyPair::adopt(EVP_PKEY* key) {
  Ed25519KeyPair pair;
  pair.key_.reset(key, Free{});
  pair.public_key_.resize(32);
  std::size_t length = pair.public_key_.size();
  if (!pair.key_ || EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519 ||
      EVP_PKEY_get_raw_public_key(pair.key_.get(), reinterpret_cast<unsigned char*>(pair.public_key_.data()), &length) !=
          1 ||
      length != 32) {
    return std::unexpected(UpdateError::invalid_public_key("failed to read the Ed25519 key"));
  }
  return pair;
}

std::expected<Ed25519KeyPair, UpdateError> throwaway_key_pair() {
  unsigned char seed[32];
  if (RAND_bytes(seed, sizeof seed) != 1) {
    return std::unexpected(UpdateError::invalid_public_key("failed to generate throwaway Ed25519 key"));
  }
  return Ed25519KeyPair::adopt(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed));
}

std::expected<Ed25519KeyPair, UpdateError> key_pair_from_pem(std::string_view private_pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(private_pem.data(), static_cast<int>(private_pem.size())),
                                                BIO_free);
  if (!bio) return std::unexpected(UpdateError::invalid_public_key("failed to read the Ed25519 key"));
  return Ed25519KeyPair::adopt(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) hex += fmt::format("{:02x}", byte);
  return hex;
}

std::expected<SignedReleaseFixture, UpdateError> signed_release_fixture(
    std::string_view base_url, TargetOs os, TargetArch arch, std::string_view version, std::uint64_t build,
    std::string artifact, const Ed25519KeyPair& manifest_key, const Ed25519KeyPair& artifact_key,
    const ManifestTerms& terms) {
  const std::string filename = os == TargetOs::windows
                                   ? fmt::format("ZanvelSetup-{}-windows-{}.exe", version, arch_word(arch))
                                   : fmt::format("zanvel-{}-linux-{}.tar.gz", version, arch_word(arch));
  SignedReleaseFixture fixture;
  fixture.artifact_path = fmt::format("/releases/{}/{}", os_word(os), filename);
  fixture.signature_path = fixture.artifact_path + ".sig";
  std::string_view base = base_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  nlohmann::ordered_json entry = {{"filename", filename},
                                  {"url", std::string(base) + fixture.artifact_path},
                                  {"sha256", sha256_hex(artifact)},
                                  {"size", artifact.size()}};
  nlohmann::ordered_json manifest = {{"version", version},
                                     {"build", build},
                                     {"commit", std::string(40, '1')},
                                     {"shortCommit", std::string(7, '1')},
                                     {"publishedAt", "2026-12-07T00:00:00Z"},
                                     {"notes", {"Signed updater release"}},
                                     {"os", os_word(os)},
                                     {"artifacts", {{std::string(arch_word(arch)), entry}}},
                                     {"expires", terms.expires},
                                     {"sequence", terms.sequence}};
  try {
    fixture.manifest_json = manifest.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(UpdateError::invalid_manifest(fmt::format("{} at line 0 column 0", error.what())));
  }
  fixture.manifest_signature = manifest_key.sign(fixture.manifest_json);
  fixture.artifact_signature = artifact_key.sign(artifact);
  fixture.artifact_bytes = std::move(artifact);
  return fixture;
}

}  // namespace zanvel::updater
