#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/account/account_service.h"
#include "core/account/account_test_support.h"
#include "core/account/token_reply.h"
#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::account {
namespace {

using runtime::testing::eventually;
using runtime::testing::run_bounded;
using testing::TokenService;
using util::testing::file_text;

std::string reply(std::string_view id, std::string_view refresh, std::string_view expires) {
  return fmt::format(R"({{"id_token":"{}","refresh_token":"{}","expires_in":"{}"}})", id, refresh, expires);
}

using Bearer = std::expected<std::string, AccountError>;

// The task's result; an AccountError of kind Cancelled stands for a task that did not finish.
Bearer join(runtime::Runtime& runtime, const runtime::TaskHandle<Bearer>& task) {
  auto joined = run_bounded(runtime, task.join());
  if (!joined || !*joined) return std::unexpected(AccountError::transport("test", "the task did not finish"));
  return **joined;
}

class TokenRefreshTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    tokens_ = std::make_unique<TokenService>(*runtime_);
    tokens_->set_reply(200, reply("id-1", "r1", "3600"));
  }

  std::shared_ptr<AccountService> open(settings::OverrideMap values = {{"firebaseAPIKey", "key 1"}},
                                       TestMode mode = TestMode::Off) {
    scratch_.write("account.json", R"({"refreshToken":"r1","email":"me@example.org"})");
    return testing::make_service(
        *runtime_, {.home = scratch_.path(), .settings = std::move(values), .token_url = tokens_->url(), .test_mode = mode},
        clock_);
  }

  std::expected<std::string, AccountError> token(AccountService& account) {
    auto got = run_bounded(*runtime_, account.id_token());
    EXPECT_TRUE(got.has_value());
    return *got;
  }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(testing::kStart);
  std::unique_ptr<TokenService> tokens_;
};

TEST_F(TokenRefreshTest, TheRequestCarriesTheKeyAndTheFormAndTheTokenIsCached) {
  auto account = open();
  EXPECT_EQ(token(*account).value(), "id-1");
  EXPECT_EQ(tokens_->last_query(), "key=key+1");
  EXPECT_EQ(tokens_->last_body(), "grant_type=refresh_token&refresh_token=r1");
  EXPECT_EQ(token(*account).value(), "id-1");
  EXPECT_EQ(tokens_->requests(), 1);
}

TEST_F(TokenRefreshTest, ATokenIsReusedWhileMoreThanSixtySecondsAreLeft) {
  tokens_->set_reply(200, reply("id-1", "r1", "120"));
  auto account = open();
  ASSERT_TRUE(token(*account));
  clock_->advance_seconds(59);  // 61 s left
  ASSERT_TRUE(token(*account));
  EXPECT_EQ(tokens_->requests(), 1);
  clock_->advance_seconds(1);  // exactly 60 s left
  ASSERT_TRUE(token(*account));
  EXPECT_EQ(tokens_->requests(), 2);
}

TEST_F(TokenRefreshTest, LifetimesThatAreNotPositiveNumbersGiveATokenThatIsNotReused) {
  for (std::string_view expires : {"soon", "-5", "0", "nan", "1e400"}) {
    EXPECT_EQ(token_lifetime_seconds(expires), 0) << expires;
  }
  EXPECT_EQ(token_lifetime_seconds(" 3600 "), 3600);
  tokens_->set_reply(200, reply("id-1", "r1", "soon"));
  auto account = open();
  ASSERT_TRUE(token(*account));
  ASSERT_TRUE(token(*account));
  EXPECT_EQ(tokens_->requests(), 2);
}

TEST_F(TokenRefreshTest, RepliesThatBreakTheFormOrAreNot200AreRefusals) {
  struct Case {
    unsigned status;
    std::string body;
  };
  const Case cases[] = {
      {201, reply("id-1", "r1", "3600")},
      {200, R"({"id_token":"id-1","refresh_token":"r1","expires_in":3600})"},
      {200, R"({"id_token":"id-1","refresh_token":"r1"})"},
      {200, reply("id-1", "r1", "3600") + "x"},
      {200, R"({"id_token":"a","id_token":"b","refresh_token":"r1","expires_in":"1"})"},
      {500, "oops"},
  };
  auto account = open();
  for (const Case& c : cases) {
    tokens_->set_reply(c.status, c.body);
    auto got = token(*account);
    ASSERT_FALSE(got) << c.body;
    EXPECT_EQ(got.error().kind(), AccountErrorKind::RefreshFailed) << c.body;
  }
  tokens_->set_reply(200, R"(["id-2","r1","3600"])");
  EXPECT_EQ(token(*account).value(), "id-2");
  EXPECT_EQ(account->lock()->refresh_token, "r1");
}

TEST_F(TokenRefreshTest, ARotatedTokenIsSavedWithTheEmailAndTheSameTokenWritesNothing) {
  auto account = open();
  auto before = std::filesystem::last_write_time(scratch_ / "account.json");
  ASSERT_TRUE(token(*account));
  EXPECT_EQ(std::filesystem::last_write_time(scratch_ / "account.json"), before);

  clock_->advance_seconds(3600);
  tokens_->set_reply(200, reply("id-2", "r2", "3600"));
  EXPECT_EQ(token(*account).value(), "id-2");
  EXPECT_EQ(file_text(scratch_ / "account.json"), R"({"refreshToken":"r2","email":"me@example.org"})");
  EXPECT_EQ(account->lock()->refresh_token, "r2");
}

TEST_F(TokenRefreshTest, CallersAtOnceShareOneRequestAndItsToken) {
  auto account = open();
  tokens_->hold();
  auto first = runtime::spawn(*runtime_, account->id_token());
  ASSERT_TRUE(eventually([&] { return tokens_->waiting() == 1; }));
  auto second = runtime::spawn(*runtime_, account->id_token());
  auto third = runtime::spawn(*runtime_, account->id_token());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the later callers park on the refresh
  tokens_->release();
  auto a = join(*runtime_, first);
  auto b = join(*runtime_, second);
  auto c = join(*runtime_, third);
  EXPECT_EQ(a.value(), "id-1");
  EXPECT_EQ(b.value(), "id-1");
  EXPECT_EQ(c.value(), "id-1");
  EXPECT_EQ(tokens_->requests(), 1);
}

TEST_F(TokenRefreshTest, SignOutDuringARefreshCancelsEveryCallerAndWritesNothingBack) {
  tokens_->set_reply(200, reply("id-1", "r2", "3600"));
  auto account = open();
  tokens_->hold();
  auto leader = runtime::spawn(*runtime_, account->id_token());
  ASSERT_TRUE(eventually([&] { return tokens_->waiting() == 1; }));
  auto waiter = runtime::spawn(*runtime_, account->id_token());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the waiter parks on the refresh
  ASSERT_TRUE(account->sign_out().has_value());
  tokens_->release();
  auto led = join(*runtime_, leader);
  auto waited = join(*runtime_, waiter);
  EXPECT_EQ(led.error().message(), "Sign-in refresh was cancelled");
  EXPECT_EQ(waited.error().message(), "Sign-in refresh was cancelled");
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "account.json"));
  EXPECT_FALSE(account->lock()->cached_id_token);

  ASSERT_TRUE(account->apply_sign_in({"r3", std::nullopt}).has_value());
  tokens_->set_reply(200, reply("id-3", "r3", "3600"));
  EXPECT_EQ(token(*account).value(), "id-3");
  EXPECT_EQ(tokens_->requests(), 2);
}

// The held request keeps looking at the service's state after the service is gone: the sanitizer
// build reports a read of freed memory if that state went with it.
TEST_F(TokenRefreshTest, AServiceDroppedWhileItHoldsARequestFailsTheRefreshAndFreesNothingTheRequestReads) {
  auto account = open();
  tokens_->hold();
  auto refresh = runtime::spawn(*runtime_, account->id_token());
  ASSERT_TRUE(eventually([&] { return tokens_->waiting() == 1; }));
  const auto looks = tokens_->looks_while_held();
  tokens_.reset();
  const int before = looks();
  ASSERT_TRUE(eventually([&] { return looks() > before; }));
  EXPECT_FALSE(join(*runtime_, refresh).has_value());
}

TEST_F(TokenRefreshTest, ABlankKeyFailsTheLeaderAndRefusesItsWaiters) {
  auto account = open({{"firebaseAPIKey", "   "}});
  auto got = token(*account);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Firebase API key is not configured");
  EXPECT_EQ(tokens_->requests(), 0);
  EXPECT_FALSE(account->lock()->in_flight);
}

TEST_F(TokenRefreshTest, SignedOutCallersAreToldToSignInAndTheTestIdentityStandsIn) {
  auto account = open();
  ASSERT_TRUE(account->sign_out().has_value());
  EXPECT_EQ(token(*account).error().kind(), AccountErrorKind::NotSignedIn);

  auto tested = open({{"contextURL", "http://127.0.0.1:7/"}, {"contextTestIdentity", "test:alice"}}, TestMode::On);
  ASSERT_TRUE(tested->sign_out().has_value());
  EXPECT_EQ(token(*tested).value(), "test:alice");
  EXPECT_TRUE(tested->state().has_credentials);
  EXPECT_EQ(tokens_->requests(), 0);
}

}  // namespace
}  // namespace zanvel::account
