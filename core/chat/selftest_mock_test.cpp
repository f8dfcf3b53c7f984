#include "core/chat/selftest_mock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/unique_fd.h"

namespace zanvel::chat::selftest_mock {
namespace {

using Json = nlohmann::json;
using boost::asio::ip::tcp;

TEST(ChatMock, RepliesAreWrittenExactlyAsSpecifiedBytes) {
  EXPECT_EQ(held_frame().dump(), R"({"choices":[{"delta":{"content":"starting..."}}]})");
  EXPECT_EQ(plain_reply().dump(), R"({"choices":[{"message":{"content":"{\"memories\":[]}","role":"assistant"}}]})");
  EXPECT_EQ(tool_calls().dump(),
            R"({"choices":[{"delta":{"tool_calls":[{"function":{"arguments":"{\"topic\":\"chat\"}","name":"zanvel_guide"},)"
            R"("id":"call_1","index":0,"type":"function"},{"function":{"arguments":"{}","name":"list_open"},"id":"call_2",)"
            R"("index":1,"type":"function"}]},"finish_reason":"tool_calls"}]})");
  EXPECT_EQ(final_answer_1().dump().size(), 57u);
  EXPECT_EQ(final_answer_2().dump(), R"({"choices":[{"delta":{"content":"42."},"finish_reason":"stop"}]})");
  EXPECT_TRUE(sse_response({tool_calls()}).ends_with("Content-Length: 298\r\n\r\n" + std::string("data: ") +
                                                     tool_calls().dump() + "\n\ndata: [DONE]\n\n"));
  EXPECT_NE(sse_response({final_answer_1(), final_answer_2()}).find("Content-Length: 151\r\n"), std::string::npos);
  EXPECT_NE(plain_response().find("Content-Length: 76\r\n\r\n"), std::string::npos);
}

TEST(ChatMock, ContentLengthReadsOnlyPlainDecimals) {
  struct Case {
    std::string_view value;
    std::uint64_t expected;
  } cases[] = {{"+5", 5},   {" 12 ", 12}, {"-5", 0}, {"5x", 0}, {"", 0},
               {"+", 0},    {"18446744073709551615", 18446744073709551615ull},
               {"18446744073709551616", 0}};
  for (const Case& c : cases) EXPECT_EQ(parse_content_length(c.value), c.expected) << c.value;
}

TEST(ChatMock, HeadRules) {
  EXPECT_FALSE(read_head("POST / HTTP/1.1\r\nContent-Length: 3\r\n"));
  const std::string_view request = "POST / HTTP/1.1\r\nContent-Length: 3\r\ncontent-LENGTH: 9\r\n\r\nabc";
  const auto later_wins = read_head(request);
  ASSERT_TRUE(later_wins);
  EXPECT_EQ(later_wins->content_length, 9u);
  EXPECT_EQ(request.substr(later_wins->body_start), "abc");
  const auto blank_first = read_head("POST / HTTP/1.1\r\n Content-Length: 3\r\n\r\n");
  ASSERT_TRUE(blank_first);
  EXPECT_EQ(blank_first->content_length, 0u);
}

TEST(ChatMock, AnswerRuleCountsStreamsAndSetsFlagsOnlyLater) {
  MockChatShared shared;
  const std::string guide_and_unavailable =
      std::string("\"stream\":true ") + std::string(kGuideMarker) + " " + std::string(kUnavailableMarker);
  EXPECT_EQ(choose_answer("CANCEL_ME \"stream\":true", shared), Answer::HoldOpen);
  EXPECT_EQ(choose_answer("\"stream\" : true", shared), Answer::Plain);
  EXPECT_EQ(shared.stream_requests.load(), 0u);
  EXPECT_EQ(choose_answer(guide_and_unavailable, shared), Answer::ToolCalls);
  EXPECT_FALSE(shared.saw_guide.get());
  EXPECT_FALSE(shared.saw_unavailable.get());
  EXPECT_EQ(choose_answer("\"stream\": true", shared), Answer::FinalAnswer);
  EXPECT_FALSE(shared.saw_guide.get());
  EXPECT_EQ(choose_answer(guide_and_unavailable, shared), Answer::FinalAnswer);
  EXPECT_TRUE(shared.saw_guide.get());
  EXPECT_TRUE(shared.saw_unavailable.get());
  EXPECT_EQ(shared.stream_requests.load(), 3u);
}

class ChatMockServer : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    shared_ = std::make_shared<MockChatShared>();
    tcp::acceptor acceptor(runtime_->executor(), tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    port_ = acceptor.local_endpoint().port();
    server_ = runtime::spawn(*runtime_, serve(std::move(acceptor), shared_));
  }
  void TearDown() override {
    shared_->release.give();
    server_.abort();
  }

  // Sends `request`, optionally closes the sending side, and reads until the server closes.
  std::string exchange(std::string_view request, bool close_sending = false) {
    util::UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    timeval limit{10, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "connect failed";
    if (::send(fd.get(), request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return "send failed";
    if (close_sending) ::shutdown(fd.get(), SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
      if (got <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(got));
      if (on_data_) on_data_(reply);
    }
    return reply;
  }

  std::shared_ptr<MockChatShared> shared_;
  std::uint16_t port_ = 0;
  runtime::TaskHandle<void> server_;
  std::function<void(const std::string&)> on_data_;
};

TEST_F(ChatMockServer, WithoutContentLengthTheRequestEndsAtTheBlankLine) {
  const std::string reply = exchange("POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\n\r\n{\"stream\":true}");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n")) << reply;
  EXPECT_NE(reply.find("zanvel_guide"), std::string::npos);
  EXPECT_TRUE(reply.ends_with("data: [DONE]\n\n"));
  EXPECT_EQ(shared_->stream_requests.load(), 1u);
}

TEST_F(ChatMockServer, AShortBodyThenCloseGetsThePlainReply) {
  const std::string reply =
      exchange("POST / HTTP/1.1\r\nContent-Length: 500\r\n\r\n{\"stream\":true", /*close_sending=*/true);
  EXPECT_TRUE(reply.ends_with(plain_reply().dump())) << reply;
  EXPECT_EQ(shared_->stream_requests.load(), 0u);
}

TEST_F(ChatMockServer, TheHeldStreamWaitsForReleaseAndEndsWithoutDone) {
  on_data_ = [this](const std::string& so_far) {
    if (so_far.find("starting...") != std::string::npos) shared_->release.give();
  };
  const std::string body = "{\"messages\":\"CANCEL_ME\",\"stream\":true}";
  const std::string reply = exchange("POST / HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\n\r\n" + body);
  EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\ndata: " +
                       held_frame().dump() + "\n\n");
  EXPECT_EQ(shared_->stream_requests.load(), 0u);
  // The started permit was kept for the test.
  EXPECT_TRUE(runtime::testing::run_bounded(*runtime_, shared_->started.wait()));
}

}  // namespace
}  // namespace zanvel::chat::selftest_mock
