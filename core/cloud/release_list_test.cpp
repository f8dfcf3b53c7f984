#include "core/cloud/release_list.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <boost/url/parse.hpp>

#include "core/cloud/attest_service.h"
#include "core/util/base64.h"

namespace zanvel::cloud::fetch {
namespace {

const std::string kDigestA = "sha256:" + std::string(64, 'a');
const std::string kDigestB = "sha256:" + std::string(64, 'b');

TEST(DigestListTest, KeepsExactSeventyOneCharacterDigestLines) {
  const std::string text = kDigestA + "\r\n" + kDigestB + " \n" + "sha1:" + std::string(66, 'c') + "\n" + kDigestA + "\n" +
                           kDigestB;
  EXPECT_EQ(parse_digest_list(text), (std::set<std::string>{kDigestA, kDigestB}));
  EXPECT_TRUE(parse_digest_list(kDigestB + " ").empty());
}

// A fresh Ed25519 key: its PEM public key and a signer.
struct ReleaseKey {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free};

  std::string pem() const {
    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key.get(), &der);
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return "-----BEGIN PUBLIC KEY-----\n" + util::base64_encode(bytes) + "\n-----END PUBLIC KEY-----\n";
  }

  std::string sign(std::string_view name, std::string_view document) const {
    const std::string message = "zanvel-released:" + std::string(name) + "\n" + std::string(document);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get());
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return util::base64_encode(signature) + "\n";
  }
};

TEST(ReleaseSignatureTest, OnlyTheReleaseKeysSignatureForThatListNameCounts) {
  ReleaseKey release, stranger;
  const std::string document = kDigestA + "\n";
  EXPECT_EQ(verify_release_signature(document, release.sign("gateway", document), "gateway", release.pem()),
            (std::set<std::string>{kDigestA}));
  std::string changed = document;
  changed[10] = 'f';
  const std::optional<std::set<std::string>> none;
  EXPECT_EQ(verify_release_signature(changed, release.sign("gateway", document), "gateway", release.pem()), none);
  EXPECT_EQ(verify_release_signature(document, release.sign("context", document), "gateway", release.pem()), none);
  EXPECT_EQ(verify_release_signature(document, stranger.sign("gateway", document), "gateway", release.pem()), none);
  EXPECT_EQ(verify_release_signature(document, "not base64!", "gateway", release.pem()), none);
  EXPECT_EQ(verify_release_signature(document, release.sign("gateway", document), "gateway", ""), none);
}

TEST(PemTest, BodyLinesJoinedAndDecoded) {
  EXPECT_EQ(pem_to_der("-----BEGIN X-----\r\nYWJj\r\nZGVm\r\n-----END X-----\r\n"), "abcdef");
  EXPECT_EQ(pem_to_der("-----BEGIN X-----\n-----END X-----\n"), std::nullopt);
  EXPECT_EQ(pem_to_der("-----BEGIN X-----\n!!!!\n"), std::nullopt);
}

TEST(AttestationAddressTest, SlashOnceThenTheRouteAndListNames) {
  auto url = [](std::string_view text) { return boost::urls::url(boost::urls::parse_absolute_uri(text).value()); };
  EXPECT_EQ(attestation_address(url("https://h.example/api"), "N"), "https://h.example/api/v1/attest?nonce=N");
  EXPECT_EQ(attestation_address(url("https://h.example/api/"), "N"), "https://h.example/api/v1/attest?nonce=N");
  EXPECT_EQ(list_name(url("https://z.example/sealed/gateway.txt")), "gateway");
  EXPECT_EQ(list_name(url("https://z.example/sealed/.txt")), "");
  EXPECT_EQ(list_name(url("https://z.example/sealed/gateway")), "");
}

TEST(NonceTest, FortyThreeCharactersOfTheUrlAlphabetFreshEachTime) {
  auto first = random_nonce().value();
  EXPECT_EQ(first.size(), 43u);
  EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
  EXPECT_NE(first, random_nonce().value());
}

}  // namespace
}  // namespace zanvel::cloud::fetch
