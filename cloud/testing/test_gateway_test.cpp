// The model providers' cloud back-end through the real account service and the test gateway:
// one-shot and streamed generation with the refreshed bearer, and a revoked token's 401 as one
// failure event.
#include "cloud/testing/test_gateway.h"

#include <gtest/gtest.h>

#include "core/account/account_test_support.h"
#include "core/provider/dispatch.h"
#include "core/runtime/testing.h"

namespace zanvel::cloud::testing {
namespace {

using runtime::testing::run_bounded;
using Json = provider::Json;

const provider::GeminiRequest kHello = Json::parse(R"({"contents":[{"parts":[{"text":"hi"}],"role":"user"}]})");

class CloudBackendTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    auto started = TestGateway::start(runtime_->executor());
    ASSERT_TRUE(started);
    gateway_ = std::move(*started);
    scratch_.write("account.json", R"({"refreshToken":")" + gateway_->mint_refresh_token() + R"("})");
    account_ = account::testing::make_service(
        *runtime_,
        {.home = scratch_.path(),
         .settings = {{"gatewayURL", gateway_->base_url()}, {"firebaseAPIKey", "test-api-key"}},
         .token_url = gateway_->token_url()},
        std::make_shared<account::ManualClock>(account::testing::kStart));
    context_ = provider::ProviderContext{scratch_.path(), scratch_.path(),
                                         std::make_shared<http::Client>(runtime_->executor()), account_,
                                         runtime_->executor()};
    settings_.backend = provider::ProviderBackend::Cloud;
  }

  boost::asio::awaitable<std::vector<provider::StreamEvent>> drain() {
    auto stream = provider::http::stream_generate(context_, settings_, "gemini-4-neon", kHello, std::chrono::seconds(10));
    std::vector<provider::StreamEvent> events;
    while (auto event = co_await provider::http::next_event(stream)) events.push_back(std::move(*event));
    co_return events;
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<TestGateway> gateway_;
  std::shared_ptr<account::AccountService> account_;
  provider::ProviderContext context_;
  provider::ResolvedSettings settings_;
};

TEST_F(CloudBackendTest, OneShotAndStreamedGenerationReachTheGatewayWithOneRefresh) {
  auto reply = run_bounded(*runtime_, provider::dispatch::send(std::chrono::seconds(10), context_, settings_,
                                                               "gemini-4-neon", kHello));
  ASSERT_TRUE(reply && *reply) << (reply && !*reply ? reply->error().message() : "");
  EXPECT_EQ((**reply)["candidates"][0]["content"]["parts"][0]["text"], TestGateway::generated_text());
  EXPECT_EQ(Json::parse(gateway_->last_generate_body()),
            Json::parse(R"({"body":{"contents":[{"parts":[{"text":"hi"}],"role":"user"}]},"model":"gemini-4-neon"})"));

  auto events = run_bounded(*runtime_, drain());
  ASSERT_TRUE(events);
  std::string text;
  for (const provider::StreamEvent& event : *events) {
    ASSERT_TRUE(event.is_chunk()) << event.error().message();
    text += event.chunk()["candidates"][0]["content"]["parts"][0]["text"].get<std::string>();
  }
  EXPECT_EQ(events->size(), 2u);
  EXPECT_EQ(text, TestGateway::generated_text());
  EXPECT_EQ(gateway_->tokens_issued(), 1);
}

TEST_F(CloudBackendTest, ARevokedTokenGivesOneFailureEventWithTheStatus) {
  ASSERT_TRUE(run_bounded(*runtime_, account_->id_token()).value());
  gateway_->revoke_id_tokens();
  auto events = run_bounded(*runtime_, drain());
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 1u);
  const provider::StreamEvent& failure = events->front();
  ASSERT_TRUE(failure.is_failure());
  EXPECT_TRUE(failure.error().is_account());
  EXPECT_EQ(failure.error().message(), "Sign in again");
  EXPECT_EQ(failure.error().status(), 401);
}

}  // namespace
}  // namespace zanvel::cloud::testing
