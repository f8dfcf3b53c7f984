#include "core/cloud_coding/selftest_stub.h"

#include <gtest/gtest.h>

#include "core/cloud_coding/selftest_restore.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::cloud_coding::selftest_stub {
namespace {

TEST(StubGatewayTest, ARequestIsWholeOnceItsHeadAndAnnouncedBodyAreIn) {
  EXPECT_EQ(parse_request("POST /v1/generate HTTP/1.1\r\nContent-Length: 4\r\n\r\nab", false), std::nullopt);
  auto whole = parse_request("POST /v1/generate HTTP/1.1\r\ncontent-length: +4\r\n\r\nabcdef", false);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->target, "/v1/generate");
  EXPECT_EQ(whole->body, "abcdef") << "bytes past the length stay";
  auto not_a_number = parse_request("POST /x HTTP/1.1\r\nContent-Length: ten\r\n\r\n", false);
  ASSERT_TRUE(not_a_number) << "answered as soon as the head is in";
  EXPECT_EQ(parse_request("POST /x HTTP/1.1\r\n", true), std::nullopt);
  EXPECT_EQ(parse_request("POST\r\n\r\n", true), std::nullopt);
  auto auth = parse_request("GET /v1/generate HTTP/1.1\r\nauthorization:   Bearer a  \r\nAUTHORIZATION: Bearer b\r\n\r\n", false);
  ASSERT_TRUE(auth);
  EXPECT_EQ(auth->authorization, "Bearer b");
}

TEST(StubGatewayTest, RoutesRecordGenerateRequestsAndTriggerTheQuotaError) {
  RequestList list;
  struct Case {
    std::string target;
    std::string body;
    unsigned status;
    std::string content_type;
  };
  const Case cases[] = {
      {"/v1/token?key=x", "", 200, "application/json"},
      {"/v1/generate?x=1", "{}", 404, "application/json"},
      {"/v1/generate/", "{}", 404, "application/json"},
      {"/v1/generate", R"({"model":"m","pot":"coding","stream":true})", 200, "text/event-stream"},
      {"/v1/generate", R"({"model":"m","stream":"true"})", 200, "application/json"},
      {"/v1/generate", R"({"stream":false,"contents":"say TRIGGER_429"})", 429, "application/json"},
      {"/v1/generate", "not json", 200, "application/json"},
  };
  for (const Case& c : cases) {
    const StubAnswer got = answer(StubRequest{c.target, "Bearer t", c.body}, list);
    EXPECT_EQ(got.status, c.status) << c.target << " " << c.body;
    EXPECT_EQ(got.content_type, c.content_type) << c.target << " " << c.body;
  }
  ASSERT_EQ(list.requests.size(), 4u);
  EXPECT_EQ(list.requests[0].model, "m");
  EXPECT_EQ(list.requests[0].pot, "coding");
  EXPECT_EQ(list.requests[0].stream, true);
  EXPECT_EQ(list.requests[1].stream, std::nullopt) << "a string is no flag";
  EXPECT_EQ(list.requests[2].stream, false);
  EXPECT_EQ(list.requests[3].model, std::nullopt);
  EXPECT_EQ(list.requests[3].authorization, "Bearer t");
}

TEST(StubGatewayTest, AnswersCarryTheirFixedHeadAndBodies) {
  RequestList list;
  EXPECT_EQ(write_answer(answer(StubRequest{"/v1/token", std::nullopt, ""}, list)),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 83\r\nConnection: close\r\n\r\n"
            R"({"expires_in":"3600","id_token":"fake-agent-marker","refresh_token":"fake-renewal"})");
  EXPECT_EQ(write_answer(answer(StubRequest{"/nope", std::nullopt, ""}, list)),
            "HTTP/1.1 404 Error\r\nContent-Type: application/json\r\nContent-Length: 33\r\nConnection: close\r\n\r\n"
            R"({"error":{"message":"not found"}})");
  EXPECT_EQ(generate_reply(),
            R"({"candidates":[{"content":{"parts":[{"text":"OK"}],"role":"model"},"finishReason":"STOP"}],)"
            R"("usageMetadata":{"candidatesTokenCount":1,"promptTokenCount":1,"totalTokenCount":2}})");
  EXPECT_EQ(answer(StubRequest{"/v1/generate", std::nullopt, R"({"stream":true})"}, list).body,
            "data: " + generate_reply() + "\n\n");
}

}  // namespace
}  // namespace zanvel::cloud_coding::selftest_stub

namespace zanvel::cloud_coding::selftest {
namespace {

TEST(VekFilesSnapshotTest, AFolderOutsideTheScratchHomeGetsItsFilesBackAndInsideNothingIsKept) {
  util::testing::ScratchDir scratch, user;
  const auto models = user.write(".vek/agent/models.json", R"({"providers":{"mine":{}}})");
  const auto casual = user.write(".zanvel/agents/casual/auth.json", R"({"b" : 1})");
  {
    VekFilesSnapshot kept(user.path(), scratch.path());
    user.write(".vek/agent/models.json", "{}");
    user.write(".vek/agent/auth.json", R"({"zanvel-cloud":{}})");
    user.write(".zanvel/agents/casual/auth.json", R"({"b":1})");
  }
  EXPECT_EQ(util::read_whole_file(models).value(), R"({"providers":{"mine":{}}})");
  EXPECT_EQ(util::read_whole_file(casual).value(), R"({"b" : 1})");
  EXPECT_FALSE(std::filesystem::exists(user / ".vek/agent/auth.json")) << "a file that was missing goes again";

  const auto inner = scratch.folder("register-home");
  {
    VekFilesSnapshot kept(inner, scratch.path());
    scratch.write("register-home/.vek/agent/models.json", "{}");
  }
  EXPECT_TRUE(std::filesystem::exists(inner / ".vek/agent/models.json"));
  EXPECT_TRUE(VekFilesSnapshot::is_inside(scratch / "a" / ".." / "register-home", scratch.path()));
  EXPECT_FALSE(VekFilesSnapshot::is_inside(scratch.path(), scratch / "register-home"));
}

}  // namespace
}  // namespace zanvel::cloud_coding::selftest
