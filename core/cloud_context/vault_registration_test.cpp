#include "core/cloud_context/vault_registration.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

namespace zanvel::cloud_context::ops {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string spki_der(EVP_PKEY* key) {
  unsigned char* bytes = nullptr;
  const int length = i2d_PUBKEY(key, &bytes);
  std::string der(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(bytes);
  return der;
}

std::string unwrap(EVP_PKEY* key, const std::string& wrapped) {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY_decrypt_init(context.get());
  EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING);
  EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256());
  EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256());
  std::string out(512, '\0');
  std::size_t length = out.size();
  const auto* in = reinterpret_cast<const unsigned char*>(wrapped.data());
  if (EVP_PKEY_decrypt(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, wrapped.size()) != 1) return {};
  out.resize(length);
  return out;
}

TEST(WrapVaultKey, OaepUnderKeysOf1024BitsAndMoreOnly) {
  const std::string vault(32, '\x5a');
  Pkey big(EVP_RSA_gen(1024), EVP_PKEY_free);
  Pkey small(EVP_RSA_gen(512), EVP_PKEY_free);
  ASSERT_TRUE(big && small);
  auto wrapped = wrap_vault_key(spki_der(big.get()), vault);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->size(), 128u);
  EXPECT_EQ(unwrap(big.get(), *wrapped), vault);
  EXPECT_FALSE(wrap_vault_key(spki_der(small.get()), vault));
  EXPECT_FALSE(wrap_vault_key("not der", vault));
  EXPECT_FALSE(wrap_vault_key("", vault));
}

TEST(SeededIds, RecordIdsOnlyFromAnIdsArray) {
  auto ids = seeded_ids(R"({"ids":["note:a","chat:x","preferences","meta","chat","chat:",7]})");
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<std::string>{"note:a", "meta", "chat"}));
  for (std::string_view reply : {R"({"ids":"note:a"})", R"(["note:a"])", "{}", R"({"other":[]})"}) {
    auto none = seeded_ids(reply);
    ASSERT_TRUE(none) << reply;
    EXPECT_TRUE(none->empty()) << reply;
  }
  auto broken = seeded_ids("{");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("cloud context serialization failed: "));
}

}  // namespace
}  // namespace zanvel::cloud_context::ops
