#include "core/release/signature.h"

#include <memory>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace zanvel::release {
namespace {

struct KeyPair {
  std::string public_key;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey{nullptr, EVP_PKEY_free};

  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, pkey.get());
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return signature;
  }
};

KeyPair make_key() {
  KeyPair pair;
  pair.pkey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  pair.public_key.resize(32);
  std::size_t length = 32;
  EVP_PKEY_get_raw_public_key(pair.pkey.get(), reinterpret_cast<unsigned char*>(pair.public_key.data()), &length);
  return pair;
}

TEST(VerifyEd25519, AcceptsOnlyTheExactBytesUnderTheRightKey) {
  const KeyPair key = make_key();
  const KeyPair other = make_key();
  const std::string message = "{\"version\": \"0.1.8\"}";
  const std::string signature = key.sign(message);
  EXPECT_TRUE(verify_ed25519(key.public_key, message, signature).has_value());

  struct Case {
    const char* label;
    std::string key, message, signature, error;
  };
  const std::string failed = "Ed25519 signature verification failed";
  const Case cases[] = {
      {"line end added", key.public_key, message + "\n", signature, failed},
      {"other key", other.public_key, message, signature, failed},
      {"short key", key.public_key.substr(0, 31), message, signature, failed},
      {"no valid point", std::string(32, '\xff'), message, signature, failed},
      {"65 bytes", key.public_key, message, signature + "\n", "expected 64-byte Ed25519 signature, got 65 bytes"},
      {"empty", key.public_key, message, "", "expected 64-byte Ed25519 signature, got 0 bytes"},
  };
  for (const Case& c : cases) {
    auto verified = verify_ed25519(c.key, c.message, c.signature);
    ASSERT_FALSE(verified.has_value()) << c.label;
    EXPECT_EQ(verified.error(), c.error) << c.label;
  }
}

std::string public_pem(EVP_PKEY* pkey) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), pkey);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

TEST(Ed25519KeyFromPem, GivesTheRawKeyThatVerifiesTheKeysSignatures) {
  const KeyPair key = make_key();
  const std::string pem = public_pem(key.pkey.get());
  auto raw = ed25519_key_from_pem(pem);
  ASSERT_TRUE(raw.has_value()) << raw.error();
  EXPECT_EQ(*raw, key.public_key);
  EXPECT_TRUE(verify_ed25519(*raw, "release", key.sign("release")).has_value());
}

TEST(Ed25519KeyFromPem, RefusesWhatIsNoEd25519Key) {
  const KeyPair key = make_key();
  const std::string pem = public_pem(key.pkey.get());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                         EVP_PKEY_free);
  std::string damaged = pem;
  damaged[damaged.find('\n') + 5] ^= 0x01;
  struct Case {
    const char* label;
    std::string pem, error;
  };
  const Case cases[] = {
      {"empty", "", "no release key"},
      {"blank", " \n\t", "no release key"},
      {"not PEM", "MCowBQYDK2VwAyEA", "not an Ed25519 public key"},
      {"P-256 key", public_pem(ec.get()), "not an Ed25519 public key"},
      {"body changed", damaged, "not an Ed25519 public key"},
      {"cut short", pem.substr(0, pem.size() / 2), "not an Ed25519 public key"},
  };
  for (const Case& c : cases) {
    auto raw = ed25519_key_from_pem(c.pem);
    ASSERT_FALSE(raw.has_value()) << c.label;
    EXPECT_EQ(raw.error(), c.error) << c.label;
  }
}

}  // namespace
}  // namespace zanvel::release
