#include "core/calendar/gate.h"

#include "core/calendar/calendar_fixture_for_tests.h"
#include "core/calendar/http.h"

namespace zanvel::calendar::gate {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class CalendarGate : public testing::CalendarFixture {
 protected:
  std::expected<std::string, CalendarApiError> token(const std::string& account) {
    return run(access_token(*context_, account));
  }
};

TEST_F(CalendarGate, ACachedTokenIsReusedWithMoreThanAMinuteLeftAndRenewedWithin) {
  connect("me@x.com", "r1");
  struct Case {
    std::chrono::seconds left;
    bool renewed;
  };
  for (const Case c : {Case{61s, false}, Case{60s, true}, Case{1s, true}, Case{-5s, true}}) {
    remember_token(*context_, "me@x.com", "cached", c.left.count());
    change_mock([](mock::MockGoogleState& state) { state.refresh_clients.clear(); });
    const auto got = token("me@x.com");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.renewed ? "moc:r1" : "cached") << c.left.count();
    EXPECT_EQ(mock_->snapshot().refresh_clients.count("r1"), c.renewed ? 1U : 0U) << c.left.count();
  }
}

TEST_F(CalendarGate, RenewalSendsTheDomainsClientAndKeepsTheTokenForItsLifetime) {
  connect("me@x.com", "r1");
  store(secret_name(kClientSecretPrefix, "x.com"), "");
  ASSERT_EQ(token("me@x.com").value_or(""), "moc:r1");
  EXPECT_EQ(mock_->snapshot().refresh_clients.at("r1"), "client-x.com");
  change_mock([](mock::MockGoogleState& state) { state.refresh_clients.clear(); });
  advance(3600s - 61s);
  EXPECT_EQ(token("me@x.com").value_or(""), "moc:r1");
  EXPECT_TRUE(mock_->snapshot().refresh_clients.empty()) << "61 s left: reused";
  advance(1s);
  EXPECT_EQ(token("me@x.com").value_or(""), "moc:r1");
  EXPECT_EQ(mock_->snapshot().refresh_clients.size(), 1U) << "60 s left: renewed";
}

TEST(CalendarTokenLifetime, MissingOddOrOutOfRangeLifetimesCountAsThreeThousandSeconds) {
  struct Case {
    Json reply;
    std::int64_t seconds;
  };
  const std::vector<Case> cases = {
      {Json{{"expires_in", 3599}}, 3599},
      {Json{{"expires_in", 0}}, 0},
      {Json{{"expires_in", -4}}, -4},
      {Json::object(), 3000},
      {Json{{"expires_in", "3600"}}, 3000},
      {Json{{"expires_in", 12.5}}, 3000},
      {Json{{"expires_in", 18446744073709551615ULL}}, 3000},
      {Json::array(), 3000},
  };
  for (const auto& c : cases) EXPECT_EQ(lifetime_of(c.reply), c.seconds) << c.reply.dump();
}

TEST_F(CalendarGate, ATokenWithNoLifetimeLeftIsRenewedEveryTime) {
  connect("me@x.com", "r1");
  remember_token(*context_, "me@x.com", "short", 0);
  EXPECT_EQ(token("me@x.com").value_or(""), "moc:r1");
  remember_token(*context_, "me@x.com", "huge", std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(token("me@x.com").value_or(""), "huge") << "a huge lifetime is bounded, not overflowed";
}

TEST_F(CalendarGate, RenewalFailuresNameTheAccount) {
  store(kAccountsKey, "me@x.com,other@y.org");
  store(secret_name(kRefreshPrefix, "other@y.org"), "r2");
  for (const char* account : {"me@x.com", "other@y.org"}) {
    const auto got = token(account);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, std::string(account) + " isn't connected") << "no refresh token, or no client";
    EXPECT_FALSE(got.error().status);
  }
  use_stub();
  connect("me@x.com", "r1");
  stub_reply({400, "application/json", R"({"error":"invalid_grant"})"});
  const auto expired = token("me@x.com");
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().message, "the sign-in for me@x.com expired; connect it again");
  const auto form = stub_requests().back().body;
  EXPECT_EQ(form, "grant_type=refresh_token&refresh_token=r1&client_id=client-x.com&client_secret=");
}

TEST_F(CalendarGate, OnlyARefusedTokenIsDroppedFromTheCache) {
  connect("me@x.com", "r1");
  struct Case {
    unsigned status;
    bool dropped;
  };
  use_stub();
  for (const Case c : {Case{403, false}, Case{404, false}, Case{401, true}}) {
    remember_token(*context_, "me@x.com", "cached", 3600);
    stub_reply({c.status, "application/json", R"({"error":{"message":"no"}})"});
    const auto reply = run(http::authorized_request(*context_, "me@x.com", "GET", "events", {}, std::nullopt));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().status, c.status);
    const std::lock_guard lock(context_->mutex);
    EXPECT_EQ(context_->state.tokens.contains("me@x.com"), !c.dropped) << c.status;
  }
}

TEST_F(CalendarGate, DisconnectRevokesFormEncodedAndForgetsOnlyThatAccount) {
  connect("me@x.com", "1//r+/=");
  connect("you@y.org", "r2");
  remember_token(*context_, "me@x.com", "a1", 3600);
  remember_token(*context_, "you@y.org", "a2", 3600);
  {
    const std::lock_guard lock(context_->mutex);
    context_->state.last_event = LastEvent{"e1", "Standup", "me@x.com"};
  }
  ASSERT_TRUE(run(disconnect(*context_, "Me@X.com")));
  const auto state = mock_->snapshot();
  EXPECT_EQ(state.revoked_tokens, (std::vector<std::string>{"1//r+/="})) << "the body decodes to the token";
  EXPECT_FALSE(stored(secret_name(kRefreshPrefix, "me@x.com")));
  EXPECT_EQ(stored(secret_name(kRefreshPrefix, "you@y.org")), "r2");
  EXPECT_EQ(stored(kAccountsKey), "you@y.org");
  EXPECT_EQ(stored(secret_name(kClientIdPrefix, "x.com")), "client-x.com") << "the domain's client stays";
  const std::lock_guard lock(context_->mutex);
  EXPECT_FALSE(context_->state.tokens.contains("me@x.com"));
  EXPECT_TRUE(context_->state.tokens.contains("you@y.org"));
  EXPECT_FALSE(context_->state.last_event);
}

TEST_F(CalendarGate, DisconnectWithoutARefreshTokenSendsNoRevocationAndStillCleansUp) {
  store(kAccountsKey, "me@x.com,you@y.org");
  remember_token(*context_, "me@x.com", "a1", 3600);
  ASSERT_TRUE(run(disconnect(*context_, "me@x.com")));
  EXPECT_TRUE(mock_->snapshot().revoked_tokens.empty());
  EXPECT_EQ(stored(kAccountsKey), "you@y.org");
  const std::lock_guard lock(context_->mutex);
  EXPECT_TRUE(context_->state.tokens.empty());
}

}  // namespace
}  // namespace zanvel::calendar::gate
