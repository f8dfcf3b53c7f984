#include "core/calendar/http.h"

#include "core/calendar/calendar_fixture_for_tests.h"

namespace zanvel::calendar::http {
namespace {

class CalendarHttp : public testing::CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    use_stub();
  }
  std::expected<Json, CalendarApiError> send(std::string method, std::string path, Pairs query = {},
                                             std::optional<Json> body = std::nullopt) {
    return run(send_json(*context_, "tok", std::move(method), std::move(path), std::move(query), std::move(body)));
  }
};

TEST(CalendarEncoding, OnlyUnreservedBytesPass) {
  EXPECT_EQ(url_encode_component("a b/c~\xC3\xA9"), "a%20b%2Fc~%C3%A9");
  EXPECT_EQ(url_encode_component("@+:-._"), "%40%2B%3A-._");
  EXPECT_EQ(write_pairs({{"timeMin", "2026-12-10T08:00:00+01:00"}, {"q", "a b"}}),
            "timeMin=2026-12-10T08%3A00%3A00%2B01%3A00&q=a%20b");
}

TEST_F(CalendarHttp, StatusesOutsideTwoHundredsAreErrorsWithGooglesMessageOrTheStatus) {
  struct Case {
    Reply reply;
    std::string message;
    std::optional<std::uint16_t> status;
  };
  const std::vector<Case> cases = {
      {{404, "application/json", R"({"error":{"code":404,"message":"Not Found"}})"}, "Not Found", 404},
      {{502, "text/html", "<html>Bad gateway</html>"}, "HTTP 502", 502},
      {{403, "application/json", R"({"error":"flat"})"}, "HTTP 403", 403},
      {{400, "application/json", R"({"error":{"message":7}})"}, "HTTP 400", 400},
  };
  for (const auto& c : cases) {
    stub_reply(c.reply);
    const auto reply = send("GET", "events");
    ASSERT_FALSE(reply) << c.reply.body;
    EXPECT_EQ(reply.error().message, c.message);
    EXPECT_EQ(reply.error().status, c.status);
  }
}

TEST_F(CalendarHttp, EmptyOrUnreadableSuccessBodiesAreEmptyObjects) {
  stub_reply({204, "", ""});
  EXPECT_EQ(send("DELETE", "events/x").value_or(Json()), Json::object());
  stub_reply({200, "text/plain", "not json"});
  EXPECT_EQ(send("GET", "events").value_or(Json()), Json::object());
  stub_reply({200, "application/json", R"({"items":[]})"});
  EXPECT_EQ(send("GET", "events").value_or(Json()), (Json{{"items", Json::array()}}));
}

TEST_F(CalendarHttp, TheRequestCarriesOneSlashTheEncodedQueryTheTokenAndTheBody) {
  context_->endpoints.api_base += "//";
  ASSERT_TRUE(send("PATCH", "events/e%201", {{"timeMin", "2026-12-10T08:00:00+01:00"}}, Json{{"summary", "x"}}));
  ASSERT_TRUE(send("GET", "events"));
  const auto requests = stub_requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].method, "PATCH");
  EXPECT_EQ(requests[0].target, "/api/events/e%201?timeMin=2026-12-10T08%3A00%3A00%2B01%3A00");
  EXPECT_EQ(requests[0].headers.get("Authorization"), "Bearer tok");
  EXPECT_EQ(requests[0].headers.get("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, R"({"summary":"x"})");
  EXPECT_EQ(requests[1].target, "/api/events") << "no \"?\" without a query";
  EXPECT_FALSE(requests[1].headers.get("Content-Type"));
}

TEST_F(CalendarHttp, AnInvalidMethodIsRefusedWithoutSending) {
  for (const char* method : {"", "GE T", "GET\r\n"}) {
    const auto reply = send(method, "events");
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().message, "invalid HTTP method");
    EXPECT_FALSE(reply.error().status);
  }
  EXPECT_TRUE(stub_requests().empty());
}

TEST_F(CalendarHttp, AFormPostAnswersAnyStatusAsJsonAndFailsOnlyInTransport) {
  stub_reply({400, "application/json", R"({"error":"invalid_grant"})"});
  const auto reply = run(post_form(*context_, context_->endpoints.token_url, {{"a", "x y"}, {"b", "+"}}));
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (Json{{"error", "invalid_grant"}}));
  const auto requests = stub_requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, "/token");
  EXPECT_EQ(requests[0].body, "a=x%20y&b=%2B");
  EXPECT_EQ(requests[0].headers.get("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_FALSE(requests[0].headers.get("Authorization"));

  stub_server_->stop();
  EXPECT_FALSE(run(post_form(*context_, context_->endpoints.token_url, {})));
}

}  // namespace
}  // namespace zanvel::calendar::http
