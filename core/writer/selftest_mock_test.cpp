#include "core/writer/selftest_mock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/net/test_socket.h"
#include "core/runtime/testing.h"

namespace zanvel::writer::selftest_mock {
namespace {

using namespace std::chrono_literals;

TEST(WriterMockBody, CannedReply) {
  const std::string body = canned_body();
  EXPECT_EQ(body.size(), 147u);
  const auto parsed = nlohmann::json::parse(body);
  ASSERT_EQ(parsed["choices"].size(), 1u);
  EXPECT_EQ(parsed["choices"][0]["message"]["role"], "assistant");
  const std::string content = parsed["choices"][0]["message"]["content"];
  EXPECT_EQ(content, R"({"operation":"replace","text":"I can meet tomorrow at 3 if that works for you."})");
}

class WriterMockServer : public runtime::testing::RuntimeFixture {};

std::string body_of(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }

TEST_F(WriterMockServer, AnswersEveryRequestTheSameAfterReadingItWhole) {
  auto server = start(runtime_->executor());
  ASSERT_TRUE(server) << server.error();
  const std::string base = server->base_url();
  ASSERT_TRUE(base.starts_with("http://127.0.0.1:") && base.ends_with("/v1")) << base;
  const auto port = static_cast<std::uint16_t>(std::stoi(base.substr(17)));

  const std::string body = R"({"model":"m","messages":[{"role":"user","content":"hi"}]})";
  net::testing::TestSocket post(port);
  ASSERT_TRUE(post.connected());
  ASSERT_TRUE(post.send("POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10)));
  // Nothing comes back before the rest of the request.
  EXPECT_EQ(post.read_response(300ms), std::nullopt);
  ASSERT_TRUE(post.send(body.substr(10)));
  const auto posted = post.read_response(5s);
  ASSERT_TRUE(posted);
  EXPECT_TRUE(posted->starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_NE(posted->find("Content-Length: 147\r\n"), std::string::npos);
  EXPECT_EQ(body_of(*posted), canned_body());

  net::testing::TestSocket get(port);
  ASSERT_TRUE(get.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto got = get.read_response(5s);
  ASSERT_TRUE(got);
  EXPECT_EQ(body_of(*got), canned_body());

  net::testing::TestSocket silent(port);
  EXPECT_TRUE(silent.connected());

  server->stop();
  net::testing::TestSocket late(port);
  EXPECT_FALSE(late.connected());
}

}  // namespace
}  // namespace zanvel::writer::selftest_mock
