#include "core/http/sse.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/http/client.h"
#include "core/net/http_server.h"
#include "core/net/replies.h"
#include "core/net/test_loop.h"

namespace zanvel::http {
namespace {

using namespace std::chrono_literals;

std::vector<SseEvent> parse(const std::vector<std::string>& lines) {
  SseParser parser;
  std::vector<SseEvent> events;
  for (const auto& line : lines) {
    if (auto event = parser.take_line(line)) events.push_back(*event);
  }
  return events;
}

TEST(SseParserTest, FollowsTheEventStreamRules) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<SseEvent> events;
  };
  const Case cases[] = {
      {"one data line", {"data: hello", ""}, {{"", "hello", ""}}},
      {"data lines joined", {"data: a", "data:b", "data", ""}, {{"", "a\nb\n", ""}}},
      {"only one space dropped", {"data:  two", ""}, {{"", " two", ""}}},
      {"named event", {"event: delta", "data: {}", ""}, {{"delta", "{}", ""}}},
      {"comments ignored", {": keep-alive", "data: x", ": more", ""}, {{"", "x", ""}}},
      {"unknown fields ignored", {"retry: 5", "foo: bar", "data: x", ""}, {{"", "x", ""}}},
      {"no data, no event", {"event: ping", "", "data: y", ""}, {{"", "y", ""}}},
      {"id carried over", {"id: 7", "data: a", "", "data: b", ""}, {{"", "a", "7"}, {"", "b", "7"}}},
      {"unfinished event dropped", {"data: a", "", "data: never"}, {{"", "a", ""}}},
      {"colon in value kept", {"data: a: b", ""}, {{"", "a: b", ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.lines), c.events) << c.name;
}

TEST(SseReaderTest, ReadsEventsFromAStreamedResponse) {
  net::testing::TestLoop loop;
  auto server = net::HttpServer::start(loop.executor(), [](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200, net::event_stream_headers());
    co_await writer.write_chunk("\xEF\xBB\xBF" + net::sse_event("first"));
    const std::string second = net::sse_event("line one\nline two", "update");
    co_await writer.write_chunk(second.substr(0, 9));  // an event split across chunks
    co_await writer.write_chunk(second.substr(9));
    co_await writer.write_chunk(net::sse_event("[DONE]"));
    co_await writer.finish();
  });
  ASSERT_TRUE(server);
  Client client(loop.executor());
  Request request;
  request.url = (*server)->base_url() + "/events";

  const auto events = loop.run([&]() -> asio::awaitable<std::expected<std::vector<SseEvent>, HttpError>> {
    auto stream = co_await client.stream(request);
    if (!stream) co_return std::unexpected(stream.error());
    EXPECT_EQ(stream->headers().get("Content-Type"), "text/event-stream");
    SseReader reader(*stream);
    std::vector<SseEvent> read;
    for (;;) {
      auto event = co_await reader.next_event();
      if (!event) co_return std::unexpected(event.error());
      if (!*event) co_return read;
      read.push_back(**event);
    }
  }());
  loop.halt();
  ASSERT_TRUE(events) << events.error().message;
  const std::vector<SseEvent> expected = {{"", "first", ""}, {"update", "line one\nline two", ""}, {"", "[DONE]", ""}};
  EXPECT_EQ(*events, expected);
}

TEST(SseReaderTest, RefusesAnEventOverTheLimit) {
  net::testing::TestLoop loop;
  auto server = net::HttpServer::start(loop.executor(), [](const net::Request&, net::ResponseWriter& writer) -> asio::awaitable<void> {
    co_await writer.start_stream(200, net::event_stream_headers());
    for (int i = 0; i < 10; ++i) co_await writer.write_chunk("data: 0123456789\n");
    co_await writer.finish();
  });
  ASSERT_TRUE(server);
  Client client(loop.executor());
  Request request;
  request.url = (*server)->base_url() + "/flood";
  const auto result = loop.run([&]() -> asio::awaitable<std::expected<std::optional<SseEvent>, HttpError>> {
    auto stream = co_await client.stream(request);
    if (!stream) co_return std::unexpected(stream.error());
    SseReader reader(*stream, 64);
    co_return co_await reader.next_event();
  }());
  loop.halt();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, HttpErrorKind::TooLarge);
}

}  // namespace
}  // namespace zanvel::http
