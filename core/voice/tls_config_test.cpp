#include "core/voice/tls_config.h"

#include <openssl/ssl.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace zanvel::voice::tls {
namespace {

TEST(TlsClientConfig, OffersTlsThirteenAndTheSixEcdheSuitesOfTwelveOnly) {
  auto config = client_config();
  ASSERT_TRUE(config);
  SSL* ssl = SSL_new((*config)->native_handle());
  ASSERT_NE(ssl, nullptr);
  std::set<std::string> suites;
  STACK_OF(SSL_CIPHER)* ciphers = SSL_get1_supported_ciphers(ssl);
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    suites.insert(SSL_CIPHER_get_name(sk_SSL_CIPHER_value(ciphers, i)));
  }
  sk_SSL_CIPHER_free(ciphers);
  EXPECT_EQ(SSL_get_min_proto_version(ssl), TLS1_2_VERSION);
  EXPECT_EQ(SSL_get_max_proto_version(ssl), TLS1_3_VERSION);
  SSL_free(ssl);
  EXPECT_EQ(suites, (std::set<std::string>{
                        "TLS_AES_256_GCM_SHA384", "TLS_AES_128_GCM_SHA256", "TLS_CHACHA20_POLY1305_SHA256",
                        "ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES128-GCM-SHA256",
                        "ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-RSA-AES256-GCM-SHA384",
                        "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-CHACHA20-POLY1305"}));
}

TEST(TlsClientConfig, ABadTestAnchorIsAConfigurationError) {
  auto config = client_config();
  ASSERT_TRUE(config);
  auto rooted = client_config_with_roots(**config, with_test_anchor(load_root_store(), "not a PEM"));
  ASSERT_FALSE(rooted);
  EXPECT_EQ(invalid_custom_tls_error(rooted.error()), LiveError::request_failed("invalid custom TLS configuration"));
}

}  // namespace
}  // namespace zanvel::voice::tls
