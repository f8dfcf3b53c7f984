#include "core/agent_bridge/server.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/agent_bridge/bridge_fixture_for_tests.h"
#include "core/agent_bridge/prompts.h"
#include "core/agent_bridge/socket_client_for_tests.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent_bridge {
namespace {

using testing::Client;

std::vector<Json> split(std::string& pending, std::string_view bytes) {
  std::vector<Json> values;
  pending.append(bytes);
  split_lines(pending, [&](Json value) { values.push_back(std::move(value)); });
  return values;
}

TEST(SplitLines, LimitsShapesAndSplitReads) {
  const std::string at_limit = "\"" + std::string(kMaxLineBytes - 2, 'a') + "\"";
  const std::string over_limit = "\"" + std::string(kMaxLineBytes - 1, 'a') + "\"";
  std::string pending;
  auto values = split(pending, at_limit + "\n" + over_limit + "\n7\n");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].get<std::string>().size(), kMaxLineBytes - 2);
  EXPECT_EQ(values[1], 7);

  EXPECT_EQ(split(pending, "\n   \n{\"a\":1}\r\n1 2\n{} x\n\"s\"\n"), (std::vector<Json>{{{"a", 1}}, "s"}));
  EXPECT_TRUE(split(pending, "{\"type\":").empty());
  EXPECT_EQ(split(pending, "\"hello\"}\n"), (std::vector<Json>{{{"type", "hello"}}}));
  EXPECT_TRUE(pending.empty());
}

TEST(SplitLines, LongRunWithoutNewlineIsDiscarded) {
  std::string pending;
  EXPECT_TRUE(split(pending, std::string(200'000, 'x')).empty());
  EXPECT_EQ(pending.size(), 200'000u);
  EXPECT_TRUE(split(pending, std::string(100'000, 'x')).empty());
  EXPECT_TRUE(pending.empty());
  EXPECT_EQ(split(pending, "tail\n1\n"), (std::vector<Json>{1}));
}

Json titled_hello(const std::string& session_id) {
  return {{"type", "hello"}, {"agent", "vek"},   {"session_id", session_id},
          {"surface", "TUI"}, {"interactive", true}, {"title", "Build"}};
}

template <class T, class Predicate>
boost::asio::awaitable<bool> until(runtime::WatchReceiver<T> feed, Predicate done) {
  while (!done(feed.borrow_and_update())) {
    auto changed = co_await feed.changed();
    if (!changed) {
      co_return false;
    }
  }
  co_return true;
}

class Server : public testing::BridgeFixture {
 protected:
  bool prompts_are(std::size_t count) {
    auto done = [count](const std::vector<IslandPromptItem>& items) { return items.size() == count; };
    auto waited = runtime::testing::run_bounded(*runtime_, until(bridge->prompts_feed(), done));
    return waited && *waited;
  }
  bool sessions_are(std::size_t count) {
    auto done = [count](const std::vector<ConnectedSession>& sessions) { return sessions.size() == count; };
    auto waited = runtime::testing::run_bounded(*runtime_, until(bridge->sessions_feed(), done));
    return waited && *waited;
  }
  util::testing::ScratchDir dir;
};

TEST_F(Server, HelloQuestionAnswerAndDisconnect) {
  make_bridge();
  const std::string path = (dir / "ab-test.sock").string();
  ASSERT_TRUE(server::start(bridge, path));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  Client client(path);
  ASSERT_TRUE(client.connected());
  client.send(titled_hello("s1"));
  EXPECT_EQ(client.read_line(), "{\"accepted\":true,\"type\":\"hello_ack\",\"version\":1}\n");
  ASSERT_EQ(bridge->published_sessions().size(), 1u);
  EXPECT_EQ(bridge->published_sessions()[0].surface, "tui");
  EXPECT_EQ(bridge->published_sessions()[0].conn_id, 1u);

  client.send({{"type", "question_opened"},
               {"request_id", "r1"},
               {"questions", Json::array({{{"question", "Which lane?"}, {"options", {{{"label", "Left"}}}}}})}});
  ASSERT_TRUE(prompts_are(1));
  EXPECT_EQ(bridge->published_prompts()[0].preview, "Which lane?");

  prompts::deliver(bridge, {"r1", records::AskMode::Direct, {{"q1", {{"Left"}, ""}}}, ""});
  Json answer = Json::parse(client.read_line());
  EXPECT_EQ(answer["type"], "answer_question");
  EXPECT_EQ(answer["request_id"], "r1");
  EXPECT_EQ(answer["answers"]["q1"]["selected"], Json::array({"Left"}));

  client.send({{"type", "question_opened"}, {"request_id", "r2"}, {"questions", {{{"question", "Again?"}}}}});
  ASSERT_TRUE(prompts_are(1));
}

TEST_F(Server, DisconnectCancelsItemsAndRestartCountsFromOne) {
  make_bridge();
  const std::string path = (dir / "ab-test.sock").string();
  ASSERT_TRUE(server::start(bridge, path));
  {
    Client client(path);
    client.send(titled_hello("s1"));
    ASSERT_FALSE(client.read_line().empty());
    client.send({{"type", "question_opened"}, {"request_id", "r1"}, {"questions", {{{"question", "Q?"}}}}});
    ASSERT_TRUE(prompts_are(1));
  }
  ASSERT_TRUE(sessions_are(0));
  EXPECT_TRUE(bridge->published_prompts().empty());

  ASSERT_TRUE(server::start(bridge, path));
  Client again(path);
  again.send(titled_hello("s2"));
  ASSERT_FALSE(again.read_line().empty());
  ASSERT_EQ(bridge->published_sessions().size(), 1u);
  EXPECT_EQ(bridge->published_sessions()[0].conn_id, 1u);
}

TEST_F(Server, RefusedPathsAndStaleSocket) {
  make_bridge();
  EXPECT_EQ(server::start(bridge, "\\\\.\\pipe\\zanvel").error().rfind("agent bridge: pipe(", 0), 0u);
  const std::string long_path = (dir / std::string(120, 'p')).string();
  EXPECT_EQ(server::start(bridge, long_path).error().rfind("agent bridge: bind(", 0), 0u);
  const auto plain = dir.write("plain.sock", "keep");
  EXPECT_FALSE(server::start(bridge, plain.string()));
  EXPECT_EQ(util::testing::file_text(plain), "keep");

  const std::string path = (dir / "stale.sock").string();
  ASSERT_TRUE(server::start(bridge, path));
  teardown_state(*bridge);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(server::start(bridge, path));
  Client client(path);
  client.send(titled_hello("s3"));
  EXPECT_FALSE(client.read_line().empty());
}

}  // namespace
}  // namespace zanvel::agent_bridge
