#include "core/plugins/selftest_index.h"

#include <chrono>
#include <fstream>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <openssl/evp.h>

#include "core/json/writer.h"
#include "core/settings/settings_store.h"
#include "core/util/crypto.h"

namespace zanvel::plugins::selftest {

std::string file_url(const std::filesystem::path& path) {
  std::error_code code;
  std::filesystem::path absolute = std::filesystem::absolute(path, code);
  if (code) absolute = path;
  std::string url = "file://";
  for (unsigned char c : absolute.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += fmt::format("%{:02X}", c);
    }
  }
  return url;
}

std::expected<IndexSigner, std::string> IndexSigner::create() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  const bool made = context != nullptr && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key) == 1;
  EVP_PKEY_CTX_free(context);
  if (!made) return std::unexpected("could not make an Ed25519 key: " + util::take_openssl_error());
  IndexSigner signer;
  signer.key_ = std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
  std::string raw(32, '\0');
  std::size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1) {
    return std::unexpected("could not read the public key: " + util::take_openssl_error());
  }
  signer.key_hex_ = util::hex_lower(raw);
  signer.version_ = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  return signer;
}

std::string IndexSigner::sign(const std::string& bytes) const {
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool signed_ok =
      context != nullptr && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_.get())) == 1 &&
      EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
  EVP_MD_CTX_free(context);
  return signed_ok ? signature : std::string();
}

bool IndexSigner::write(const std::filesystem::path& index, const std::vector<nlohmann::json>& listings) {
  const std::time_t expires = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::hours(24));
  const nlohmann::json document{{"expires", fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(expires))},
                                {"extensions", listings},
                                {"version", ++version_}};
  const std::string bytes = json::write_compact(document);
  const std::string signature = sign(bytes);
  if (signature.empty()) return false;
  std::ofstream out(index, std::ios::binary | std::ios::trunc);
  out << bytes;
  std::ofstream sig(index.string() + ".sig", std::ios::binary | std::ios::trunc);
  sig << signature;
  out.close();
  sig.close();
  return out.good() && sig.good();
}

std::expected<std::shared_ptr<settings::SettingsStore>, std::string> store_settings(const std::filesystem::path& home,
                                                                                     const std::string& index_url,
                                                                                     const std::string& key_hex) {
  auto opened = settings::SettingsStore::open(home, {{"pluginIndexURL", index_url}, {"pluginIndexKey", key_hex}});
  if (!opened) return std::unexpected(opened.error().message());
  return std::move(*opened);
}

}  // namespace zanvel::plugins::selftest
