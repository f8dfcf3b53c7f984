#include "core/release/signature.h"

#include <memory>

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/util/text.h"

namespace zanvel::release {
namespace {

bool signature_verifies(std::string_view key, std::string_view message, std::string_view signature) {
  if (key.size() != kEd25519KeyBytes) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size()),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pkey || !md || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

std::expected<void, std::string> verify_ed25519(std::string_view public_key, std::string_view message,
                                                std::string_view signature) {
  if (signature.size() != kEd25519SignatureBytes) {
    return std::unexpected(
        fmt::format("expected {}-byte Ed25519 signature, got {} bytes", kEd25519SignatureBytes, signature.size()));
  }
  if (!signature_verifies(public_key, message, signature)) {
    return std::unexpected(std::string("Ed25519 signature verification failed"));
  }
  return {};
}

std::expected<std::string, std::string> ed25519_key_from_pem(std::string_view pem) {
  if (util::trim_whitespace(pem).empty()) return std::unexpected(std::string("no release key"));
  const std::string failed = "not an Ed25519 public key";
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return std::unexpected(failed);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                         EVP_PKEY_free);
  if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) return std::unexpected(failed);
  std::string key(kEd25519KeyBytes, '\0');
  std::size_t length = key.size();
  if (EVP_PKEY_get_raw_public_key(pkey.get(), reinterpret_cast<unsigned char*>(key.data()), &length) != 1 ||
      length != kEd25519KeyBytes) {
    return std::unexpected(failed);
  }
  return key;
}

}  // namespace zanvel::release
