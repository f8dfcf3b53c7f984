// The cloud context client against a loopback service whose one reply a test sets: token
// replies, the single repeat after a conflict, errors returned at once, a failed erase.
#include <gtest/gtest.h>

#include "core/account/account_test_support.h"
#include "core/cloud_context/cloud_context.h"
#include "core/memory/repo.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud_context {
namespace {

using runtime::testing::run_bounded;

class CloudContextReplies : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    service_ = std::make_unique<account::testing::TokenService>(*runtime_);
    const std::string base = service_->url().substr(0, service_->url().size() - std::string("v1/token").size());
    const settings::OverrideMap overrides = {{"contextURL", base}, {"contextTestIdentity", "test:alice:alice@example.org"}};
    auto account = account::testing::make_service(
        *runtime_, {.home = home_.path(), .settings = overrides, .attested_bases = {base}, .test_mode = account::TestMode::On},
        std::make_shared<account::ManualClock>(account::testing::kStart));
    store_ = std::make_unique<CloudContext>(open_cloud_context(home_.path(), settings::SettingsStore::open(home_.path(), overrides).value(),
                                                               std::move(account), memory::repo::open_memory_store(home_.path())));
  }

  // A device that synced before as `uid`, with a vault key and a digest.
  void reopen_with_synced_state(std::string_view uid) {
    home_.write("vault.key", std::string(32, 'k'));
    home_.write("cloud-sync.json", R"({"uid":")" + std::string(uid) + R"(","digest":"sha256:old"})");
    store_ = std::make_unique<CloudContext>(open_cloud_context(home_.path(), store_->settings, store_->account, store_->memory));
  }

  std::string token_outcome(std::string body) {
    service_->set_reply(200, std::move(body));
    auto token = run_bounded(*runtime_, store_->create_token("mine", true)).value();
    return token ? "token " + *token : token.error().message();
  }

  util::testing::ScratchDir home_;
  std::unique_ptr<account::testing::TokenService> service_;
  std::unique_ptr<CloudContext> store_;
};

TEST_F(CloudContextReplies, TokenRepliesAndTheRequestBody) {
  EXPECT_EQ(token_outcome(R"({"token":"zvt_1","other":2})"), "token zvt_1");
  EXPECT_EQ(service_->last_body(), R"({"days":365,"name":"mine","tools":[],"write":true})");
  EXPECT_EQ(token_outcome(R"({"token":""})"), "token ");
  EXPECT_EQ(token_outcome(R"({"token":5})"), "could not open cloud record: missing token in reply");
  EXPECT_EQ(token_outcome(R"([])"), "could not open cloud record: missing token in reply");
  EXPECT_TRUE(token_outcome("nope").starts_with("cloud context serialization failed: "));
}

TEST_F(CloudContextReplies, AConflictIsRepeatedOnceWithoutTheDigest) {
  reopen_with_synced_state("alice");
  service_->set_reply(409, "{}");
  auto synced = run_bounded(*runtime_, store_->sync()).value();
  ASSERT_FALSE(synced);
  // The repeat registers the key again, which this unattested service cannot pass.
  EXPECT_EQ(synced.error().kind(), CloudContextErrorKind::Attestation) << synced.error().message();
  EXPECT_EQ(service_->requests(), 1);
}

TEST_F(CloudContextReplies, OtherFailuresReturnAtOnce) {
  reopen_with_synced_state("alice");
  service_->set_reply(500, "{}");
  auto synced = run_bounded(*runtime_, store_->sync()).value();
  ASSERT_FALSE(synced);
  EXPECT_TRUE(is_service_status(synced.error(), 500)) << synced.error().message();
  EXPECT_EQ(service_->requests(), 1);
  EXPECT_EQ(store_->state->digest, "sha256:old");

  auto erased = run_bounded(*runtime_, store_->erase()).value();
  ASSERT_FALSE(erased);
  EXPECT_TRUE(std::filesystem::exists(home_ / "vault.key"));
  EXPECT_TRUE(std::filesystem::exists(home_ / "cloud-sync.json"));
}

TEST_F(CloudContextReplies, AStateOfAnotherAccountIsDropped) {
  reopen_with_synced_state("bob");
  service_->set_reply(500, "{}");
  auto synced = run_bounded(*runtime_, store_->sync()).value();
  ASSERT_FALSE(synced);
  // A fresh state registers the key first; nothing reached the service.
  EXPECT_EQ(synced.error().kind(), CloudContextErrorKind::Attestation);
  EXPECT_EQ(service_->requests(), 0);
  EXPECT_FALSE(store_->state);
}

}  // namespace
}  // namespace zanvel::cloud_context
