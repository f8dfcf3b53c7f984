#include "core/voice/service_account.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include "core/account/account_test_support.h"
#include "core/runtime/testing.h"
#include "zanvel/deployment.h"

namespace zanvel::voice {
namespace {

using account::TestMode;
using runtime::testing::run_bounded;

constexpr std::string_view kIdentity = "test:voice@example.org";

class ServiceAccountTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    tokens_ = std::make_unique<account::testing::TokenService>(*runtime_);
    tokens_->set_reply(200, R"({"id_token":"id-1","refresh_token":"r1","expires_in":"3600"})");
  }

  std::shared_ptr<ServiceAccount> open(settings::OverrideMap values, TestMode mode,
                                       std::vector<std::string> attested_bases = {}) {
    auto service = account::testing::make_service(*runtime_,
                                                  {.home = scratch_.path(),
                                                   .settings = std::move(values),
                                                   .token_url = tokens_->url(),
                                                   .attested_bases = std::move(attested_bases),
                                                   .test_mode = mode},
                                                  clock_);
    auto created = ServiceAccount::create(std::move(service));
    EXPECT_TRUE(created.has_value());
    return *created;
  }

  void sign_in() { scratch_.write("account.json", R"({"refreshToken":"r1","email":"me@example.org"})"); }

  std::expected<std::string, AccountError> bearer(ServiceAccount& account) {
    auto got = run_bounded(*runtime_, account.fresh_id_token());
    EXPECT_TRUE(got.has_value());
    return *got;
  }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<account::ManualClock> clock_ = std::make_shared<account::ManualClock>(account::testing::kStart);
  std::unique_ptr<account::testing::TokenService> tokens_;
};

settings::OverrideMap with_test_identity() {
  return {{"contextURL", "http://127.0.0.1:9"}, {"contextTestIdentity", std::string(kIdentity)}, {"firebaseAPIKey", "k"}};
}

TEST_F(ServiceAccountTest, TestModeGivesTheTestIdentityWithoutAskingTheTokenService) {
  sign_in();
  auto account = open(with_test_identity(), TestMode::On);
  EXPECT_TRUE(account->has_test_identity());
  EXPECT_TRUE(account->state().has_credentials);
  EXPECT_EQ(bearer(*account), std::string(kIdentity));
  EXPECT_EQ(tokens_->requests(), 0);
}

TEST_F(ServiceAccountTest, OutsideTestModeTheBearerIsTheRefreshedIdToken) {
  sign_in();
  auto account = open(with_test_identity(), TestMode::Off);
  EXPECT_FALSE(account->has_test_identity());
  EXPECT_EQ(bearer(*account), "id-1");
  EXPECT_EQ(tokens_->requests(), 1);
  EXPECT_NE(tokens_->last_query().find("key=k"), std::string::npos);
}

TEST_F(ServiceAccountTest, SignedOutGivesTheSignInError) {
  auto account = open({}, TestMode::On);
  EXPECT_FALSE(account->has_test_identity());
  EXPECT_EQ(account->state().readiness, provider::AccountReadiness::SignedOut);
  EXPECT_EQ(bearer(*account), std::unexpected(provider::sign_in_first()));
  EXPECT_EQ(tokens_->requests(), 0);
}

TEST_F(ServiceAccountTest, CredentialOriginsFollowTheAttestedBasesAndTheSettings) {
  auto account = open({{"gatewayURL", "https://gw.example.org/base/"}}, TestMode::Off, {"https://sealed.example.org/"});
  struct Case {
    std::string url;
    std::optional<CredentialOrigin> origin;
  };
  const Case cases[] = {
      {"https://sealed.example.org/v1/live", CredentialOrigin::Sealed},
      {"https://SEALED.example.org:443/other", CredentialOrigin::Sealed},
      {"https://gw.example.org/v1/live", CredentialOrigin::Configured},
      {"https://gw.example.org:8443/v1/live", std::nullopt},
      {"http://sealed.example.org/v1/live", std::nullopt},
      {"https://elsewhere.example.org/", std::nullopt},
  };
  for (const auto& c : cases) {
    auto origin = account->check_credential_origin(boost::urls::url(c.url));
    if (c.origin) {
      EXPECT_EQ(origin, *c.origin) << c.url;
    } else {
      ASSERT_FALSE(origin.has_value()) << c.url;
      EXPECT_NE(origin.error().message.find("unsealed host"), std::string::npos) << origin.error().message;
    }
  }
}

TEST_F(ServiceAccountTest, AddressesUseTheAccountRules) {
  auto account = open({{"gatewayURL", "https://gw.example.org/base"}, {"contextURL", "ftp://ctx.example.org/"}},
                      TestMode::Off);
  EXPECT_EQ(account->default_gateway_url(), deployment::kGatewayUrl);
  EXPECT_EQ(account->service_url_or_default("gatewayURL", "https://d.example.org/")->buffer(),
            "https://gw.example.org/base");
  EXPECT_EQ(account->service_url_or_default("missingURL", "https://d.example.org/")->buffer(), "https://d.example.org/");
  EXPECT_FALSE(account->service_url_or_default("contextURL", "https://d.example.org/"));

  EXPECT_EQ(account->parse_service_url("https://gw.example.org/base", "/live")->buffer(),
            "https://gw.example.org/base/v1/live");
  auto invalid = account->parse_service_url("https://gw.example.org/ bad", "live");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().message, "Invalid service address");
}

TEST_F(ServiceAccountTest, TheSealedTlsConfigIsOneSharedVerifyingContext) {
  auto account = open({}, TestMode::Off);
  auto config = account->sealed_tls_config();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config, account->sealed_tls_config());
  EXPECT_TRUE(SSL_CTX_get_verify_mode(config->native_handle()) & SSL_VERIFY_PEER);
}

}  // namespace
}  // namespace zanvel::voice
