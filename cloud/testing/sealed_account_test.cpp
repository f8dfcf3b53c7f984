// Gateway requests of the real account over the sealed client to the hermetic HTTPS server: an
// attested released build receives the request, an unreleased one never does and the request
// fails with the update sentence, and the updater's listener hears of it once.
#include <gtest/gtest.h>

#include <boost/url/parse.hpp>

#include "cloud/testing/sealed_runtime_fixture.h"
#include "cloud/testing/hermetic_cases.h"
#include "cloud/testing/hermetic_env.h"
#include "cloud/testing/test_gateway.h"
#include "core/account/account_test_support.h"
#include "core/account/gateway_request.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud::testing {
namespace {

using runtime::testing::run_bounded;

class SealedAccountTest : public SealedRuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    env_ = start_hermetic_env();
    ASSERT_TRUE(env_);
    auto started = TestGateway::start(runtime_->executor());
    ASSERT_TRUE(started);
    tokens_ = std::move(*started);
  }

  std::shared_ptr<account::AccountService> account_with(std::string_view digest) {
    sealed_ = hermetic_client(*env_, digest);
    scratch_.write("account.json", R"({"refreshToken":")" + tokens_->mint_refresh_token() + R"("})");
    return account::testing::make_service(
        *runtime_,
        {.home = scratch_.path(),
         .settings = {{"gatewayURL", env_->base_url}, {"firebaseAPIKey", "test-api-key"}},
         .token_url = tokens_->token_url(),
         .attested_bases = {env_->base_url},
         .sealed = sealed_},
        std::make_shared<account::ManualClock>(account::testing::kStart));
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<HermeticEnv> env_;
  std::unique_ptr<TestGateway> tokens_;
  std::shared_ptr<SealedClient> sealed_;
};

TEST_F(SealedAccountTest, AnAttestedServerReceivesTheRequest) {
  auto account = account_with(env_->image_digest);
  auto reply = run_bounded(*runtime_, account::connect_gateway(*account, "generate", std::string("{}"), std::chrono::seconds(5)));
  ASSERT_FALSE(reply.value());
  // The test server has no such route: its 404 proves the request went through the pinned connection.
  EXPECT_EQ(reply.value().error().status(), 404);
  EXPECT_EQ(reply.value().error().message(), "Zanvel gateway request failed (404)");
  EXPECT_EQ(read_request_counts(*env_->tls_slot).first, 1u);
}

TEST_F(SealedAccountTest, AnUnreleasedServerGetsNothingAndTheUserIsToldToUpdate) {
  auto account = account_with(kUnlistedDigest);
  std::vector<std::string> told;
  sealed_->pin_state().add_update_listener([&](const std::string& host) { told.push_back(host); });
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto reply = run_bounded(*runtime_, account::connect_gateway(*account, "generate", std::string("{}"), std::chrono::seconds(5)));
    ASSERT_FALSE(reply.value());
    EXPECT_EQ(reply.value().error().message(), "Zanvel needs an update to keep using Zanvel Cloud. Updating now.");
  }
  EXPECT_EQ(told, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(read_request_counts(*env_->tls_slot).second, 0u);
}

}  // namespace
}  // namespace zanvel::cloud::testing
