#include "core/account/account_service.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/account/account_test_support.h"
#include "core/runtime/testing.h"

namespace zanvel::account {
namespace {

using provider::AccountReadiness;
using provider::GatewayMode;
using testing::make_service;
using util::testing::file_text;

class AccountServiceTest : public runtime::testing::RuntimeFixture {
 protected:
  std::shared_ptr<AccountService> open(settings::OverrideMap values = {}) {
    return make_service(*runtime_, {.home = scratch_.path(), .settings = std::move(values)}, clock_);
  }
  std::filesystem::path account_file() const { return scratch_ / "account.json"; }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(testing::kStart);
};

TEST_F(AccountServiceTest, OpeningReadsTheRecordAndAnUnreadableFileIsKeptAside) {
  EXPECT_FALSE(open()->state().has_credentials);
  EXPECT_FALSE(std::filesystem::exists(account_file()));

  scratch_.write("account.json", R"(["r1"])");
  auto state = open()->state();
  EXPECT_TRUE(state.has_credentials);
  EXPECT_EQ(state.email, std::nullopt);

  scratch_.write("account.json", "{\"refreshToken\":");
  EXPECT_FALSE(open()->state().has_credentials);
  EXPECT_FALSE(std::filesystem::exists(account_file()));
  bool kept = false;
  for (auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
    kept = kept || entry.path().filename().string().starts_with("account.json.bad-");
  }
  EXPECT_TRUE(kept);
  EXPECT_NE(util::testing::log_text().find("account: account.json did not read"), std::string::npos);
}

TEST(AccountState, ReadinessAndModeFollowTheDataAndTheGatewaySetting) {
  util::testing::ScratchDir scratch;
  struct Case {
    std::optional<std::string> gateway;
    bool token, waitlisted;
    AccountReadiness readiness;
    GatewayMode mode;
  };
  const Case cases[] = {
      {std::nullopt, false, true, AccountReadiness::SignedOut, GatewayMode::ZanvelCloudSealed},
      {std::nullopt, true, true, AccountReadiness::Waitlisted, GatewayMode::ZanvelCloudSealed},
      {std::nullopt, true, false, AccountReadiness::Ready, GatewayMode::ZanvelCloudSealed},
      {"", true, false, AccountReadiness::Ready, GatewayMode::ZanvelCloudSealed},
      {"http://gw.example/", true, false, AccountReadiness::GatewayNotConfigured, GatewayMode::CustomGatewayUnsealed},
      {"http://127.0.0.1:5/", true, false, AccountReadiness::Ready, GatewayMode::CustomGatewayUnsealed},
  };
  int n = 0;
  for (const Case& c : cases) {
    settings::OverrideMap values;
    if (c.gateway) values["gatewayURL"] = *c.gateway;
    auto store = settings::SettingsStore::open(scratch.folder(std::to_string(++n)), values);
    AccountData data;
    if (c.token) data.refresh_token = "r";
    data.waitlisted = c.waitlisted;
    auto state = build_state(data, **store, TestMode::Off);
    EXPECT_EQ(state.readiness, c.readiness) << n;
    EXPECT_EQ(state.gateway_mode, c.mode) << n;
    EXPECT_EQ(state.has_credentials, c.token) << n;
  }
}

TEST_F(AccountServiceTest, SignInSavesAppliesAndPublishesAndSignOutUndoesIt) {
  auto account = open();
  auto updates = account->subscribe();
  ASSERT_TRUE(account->apply_sign_in({"r1", "me@example.org"}).has_value());
  EXPECT_TRUE(updates.has_changed());
  auto state = updates.borrow_and_update();
  EXPECT_EQ(state.readiness, AccountReadiness::Ready);
  EXPECT_EQ(state.email, "me@example.org");
  EXPECT_EQ(file_text(account_file()), R"({"refreshToken":"r1","email":"me@example.org"})");
  struct stat info {};
  ASSERT_EQ(::stat(account_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  {
    auto locked = account->lock();
    locked->waitlisted = true;
    locked->invites = provider::InvitesState{2, {}};
    account->publish(locked);
  }
  EXPECT_EQ(updates.borrow_and_update().readiness, AccountReadiness::Waitlisted);

  ASSERT_TRUE(account->sign_out().has_value());
  EXPECT_TRUE(updates.has_changed());
  state = updates.borrow_and_update();
  EXPECT_FALSE(state.has_credentials);
  EXPECT_EQ(state.readiness, AccountReadiness::SignedOut);
  EXPECT_EQ(state.invites, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(account_file()));
  EXPECT_FALSE(account->lock()->waitlisted);
}

TEST_F(AccountServiceTest, SigningOutTwiceSucceedsAndCountsTwoGenerations) {
  auto account = open();
  ASSERT_TRUE(account->sign_out().has_value());
  ASSERT_TRUE(account->sign_out().has_value());
  EXPECT_EQ(account->lock()->generation, 2u);
}

TEST_F(AccountServiceTest, AFileThatCannotBeDeletedKeepsTheUserSignedInAndIsLogged) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes files in read-only folders";
  scratch_.write("account.json", R"({"refreshToken":"r1"})");
  auto account = open();
  std::filesystem::permissions(scratch_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto out = account->sign_out();
  std::filesystem::permissions(scratch_.path(), std::filesystem::perms::owner_all);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), AccountErrorKind::Io);
  EXPECT_TRUE(account->state().has_credentials);
  EXPECT_NE(util::testing::log_text().find("account: sign-out failed: Could not write " + account_file().string()),
            std::string::npos);
}

TEST_F(AccountServiceTest, AFolderInThePlaceOfTheFileMakesTheSignInFailAndLeavesTheAccount) {
  auto account = open();
  scratch_.folder("account.json/inner");
  auto applied = account->apply_sign_in({"r1", std::nullopt});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind(), AccountErrorKind::Io);
  EXPECT_FALSE(account->state().has_credentials);
}

}  // namespace
}  // namespace zanvel::account
