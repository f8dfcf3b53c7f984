#include "core/calendar/selftest_mock.h"

#include "core/calendar/calendar_fixture_for_tests.h"
#include "core/calendar/http.h"

namespace zanvel::calendar::mock {
namespace {

class MockGoogleTest : public testing::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    change_mock([](MockGoogleState& state) { state.tokens["moc:r"] = "me@x.com"; });
  }
  std::expected<Json, CalendarApiError> api(std::string method, std::string path, http::Pairs query = {},
                                            std::optional<Json> body = std::nullopt, std::string token = "moc:r") {
    return run(http::send_json(*context_, std::move(token), std::move(method), std::move(path), std::move(query),
                               std::move(body)));
  }
};

TEST_F(MockGoogleTest, InsertsNumberTheirIdsAndListsFilterBySummary) {
  EXPECT_EQ(api("POST", "events", {}, Json{{"id", "x"}, {"summary", "Team Sync"}}).value_or(Json())["id"], "new1");
  EXPECT_EQ(api("POST", "events").value_or(Json()), (Json{{"id", "new2"}}));
  const auto listed = api("GET", "events", {{"q", "SYNC"}});
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)["summary"], "me@x.com");
  ASSERT_EQ((*listed)["items"].size(), 1U);
  EXPECT_EQ((*listed)["items"][0]["id"], "new1");
  EXPECT_EQ(api("GET", "events").value_or(Json())["items"].size(), 2U);
  EXPECT_EQ(mock_->snapshot().requests.back().query, "");
}

TEST_F(MockGoogleTest, PatchesAreShallowAndDeletesAnswerOnce) {
  ASSERT_TRUE(api("POST", "events", {}, Json{{"start", {{"dateTime", "a"}, {"timeZone", "Europe/London"}}}}));
  const auto patched = api("PATCH", "events/new1", {}, Json{{"start", {{"dateTime", "b"}}}});
  ASSERT_TRUE(patched);
  EXPECT_EQ((*patched)["start"], (Json{{"dateTime", "b"}}));
  EXPECT_TRUE(api("DELETE", "events/new1"));
  const auto again = api("DELETE", "events/new1");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().status, 404);
  EXPECT_EQ(again.error().message, "Not Found");
}

TEST_F(MockGoogleTest, OnlyAKnownBearerTokenReachesACalendarAndRefusalsAreNotRecorded) {
  for (const char* token : {"", "moc:other"}) {
    const auto refused = api("GET", "events", {}, std::nullopt, token);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, 401);
    EXPECT_EQ(refused.error().message, "Invalid token");
  }
  EXPECT_TRUE(mock_->snapshot().requests.empty());
  change_mock([](MockGoogleState& state) { state.tokens["moc:empty"] = "nobody@x.com"; });
  EXPECT_EQ(api("GET", "events", {}, std::nullopt, "moc:empty").value_or(Json()),
            (Json{{"items", Json::array()}, {"summary", "nobody@x.com"}}));
}

TEST_F(MockGoogleTest, GrantsMintTokensAndRecordTheirClients) {
  const auto refreshed = run(http::post_form(*context_, context_->endpoints.token_url,
                                             {{"grant_type", "refresh_token"}, {"refresh_token", "R"}, {"client_id", "C"}}));
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(*refreshed, (Json{{"access_token", "moc:R"}, {"expires_in", 3600}}));
  (void)run(http::post_form(*context_, context_->endpoints.token_url, {{"refresh_token", "R"}, {"client_id", "D"}}));
  EXPECT_EQ(mock_->snapshot().refresh_clients.at("R"), "D");
  change_mock([](MockGoogleState& state) { state.code_grant_account = "kim@y.org"; });
  const auto granted = run(http::post_form(*context_, context_->endpoints.token_url, {{"grant_type", "authorization_code"}}));
  ASSERT_TRUE(granted);
  EXPECT_EQ((*granted)["refresh_token"], kMockCodeRefresh);
  EXPECT_EQ(api("GET", "events", {}, std::nullopt, std::string(kMockCodeAccess)).value_or(Json())["summary"], "kim@y.org");
  (void)run(http::post_form(*context_, context_->endpoints.revoke_url, {{"token", "T"}}));
  EXPECT_EQ(mock_->snapshot().revoked_tokens, (std::vector<std::string>{"T"}));
}

}  // namespace
}  // namespace zanvel::calendar::mock
