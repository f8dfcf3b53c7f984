#include "core/cloud_context/records.h"

#include <memory>

#include <openssl/evp.h>

#include "core/json/writer.h"
#include "core/util/base64.h"
#include "core/util/crypto.h"
#include "core/util/wall_clock.h"

namespace zanvel::cloud_context {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }
const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::optional<std::string> encrypt(std::string_view key, std::string_view nonce, std::string_view plaintext,
                                   std::string_view associated) {
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  std::string out(plaintext.size() + kTagBytes, '\0');
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(associated), static_cast<int>(associated.size())) != 1 ||
      EVP_EncryptUpdate(context.get(), bytes_of(out), &length, bytes_of(plaintext), static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), bytes_of(out) + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes_of(out) + plaintext.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> decrypt(std::string_view key, std::string_view nonce, std::string_view ciphertext,
                                   std::string_view tag, std::string_view associated) {
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  std::string out(ciphertext.size(), '\0');
  std::string tag_copy(tag);
  if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce)) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(associated), static_cast<int>(associated.size())) != 1 ||
      EVP_DecryptUpdate(context.get(), bytes_of(out), &length, bytes_of(ciphertext), static_cast<int>(ciphertext.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag_copy.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), bytes_of(out) + length, &length) != 1) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::string associated_text(std::string_view account_id, std::string_view record_id) {
  std::string text(account_id);
  text += '|';
  text += record_id;
  return text;
}

std::expected<std::string, CloudContextError> seal_record(std::string_view key, std::string_view plaintext,
                                                          std::string_view associated) {
  if (key.size() != kKeyBytes) return std::unexpected(CloudContextError::seal("invalid AES key"));
  auto nonce = util::random_bytes(kNonceBytes);
  if (!nonce) return std::unexpected(CloudContextError::seal("AES-GCM seal failed"));
  auto sealed = encrypt(key, *nonce, plaintext, associated);
  if (!sealed) return std::unexpected(CloudContextError::seal("AES-GCM seal failed"));
  return util::base64_encode(*nonce + *sealed);
}

std::expected<std::string, CloudContextError> open_record(std::string_view key, std::string_view sealed,
                                                          std::string_view associated) {
  auto bytes = util::base64_decode(sealed);
  if (!bytes) return std::unexpected(CloudContextError::open("invalid base64"));
  if (bytes->size() < kNonceBytes + kTagBytes) return std::unexpected(CloudContextError::open("ciphertext too short"));
  if (key.size() != kKeyBytes) return std::unexpected(CloudContextError::open("invalid AES key"));
  const std::string_view all(*bytes);
  auto opened = decrypt(key, all.substr(0, kNonceBytes), all.substr(kNonceBytes, all.size() - kNonceBytes - kTagBytes),
                        all.substr(all.size() - kTagBytes), associated);
  if (!opened) return std::unexpected(CloudContextError::open("AES-GCM authentication failed"));
  return std::move(*opened);
}

std::vector<UploadItem> record_upserts(const std::vector<std::pair<std::string, nlohmann::json>>& records) {
  std::vector<UploadItem> items;
  items.reserve(records.size());
  for (const auto& [id, value] : records) {
    std::string plaintext = json::write_compact(value);
    std::string fingerprint = util::sha256_hex(plaintext);
    items.push_back({id, std::move(plaintext), std::move(fingerprint), std::nullopt});
  }
  return items;
}

double now_unix_seconds() { return util::unix_now(); }

}  // namespace zanvel::cloud_context
