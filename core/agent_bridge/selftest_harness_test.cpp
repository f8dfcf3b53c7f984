#include "core/agent_bridge/selftest_harness.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent_bridge::selftest_harness {
namespace {

using runtime::testing::run_bounded;

boost::asio::awaitable<std::optional<Json>> receive(FakeAgent agent) { co_return co_await agent.recv(); }

// A listening socket in a scratch folder and the accepted end of one harness client.
class FakeAgentTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    path = (dir / "peer.sock").string();
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    agent = connect(*runtime_, path);
    ASSERT_TRUE(agent);
    peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
  }
  void TearDown() override {
    if (peer >= 0) {
      ::close(peer);
    }
    ::close(listener);
  }

  void write_peer(std::string_view bytes) {
    ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::optional<Json> next() {
    auto got = run_bounded(*runtime_, receive(*agent));
    EXPECT_TRUE(got) << got.error();
    return got ? *got : std::nullopt;
  }

  util::testing::ScratchDir dir;
  std::string path;
  int listener = -1;
  int peer = -1;
  std::optional<FakeAgent> agent;
};

TEST_F(FakeAgentTest, LinesArriveInOrderAndBadLinesAreSkipped) {
  write_peer("{\"a\":1}\n\"two\"\nnot json\n\n \t{\"b\":2} \n");
  EXPECT_EQ(next(), Json({{"a", 1}}));
  EXPECT_EQ(next(), Json("two"));
  EXPECT_EQ(next(), std::nullopt);
  EXPECT_EQ(next(), std::nullopt);
  EXPECT_EQ(next(), Json({{"b", 2}}));
}

TEST_F(FakeAgentTest, SendWritesOneCompactSortedLine) {
  agent->send(Json{{"type", "hello"}, {"pid", 7}, {"interactive", true}});
  char buffer[128] = {};
  const ssize_t got = ::read(peer, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0),
            "{\"interactive\":true,\"pid\":7,\"type\":\"hello\"}\n");
}

TEST_F(FakeAgentTest, ClosedPeerEndsAtOnceAndSilenceAfterTheLimit) {
  write_peer("{\"x\":1}\n{\"cut\":");
  EXPECT_EQ(next(), Json({{"x", 1}}));
  const auto silent_from = std::chrono::steady_clock::now();
  EXPECT_EQ(next(), std::nullopt);  // half a line, then nothing for 3 s
  EXPECT_GE(std::chrono::steady_clock::now() - silent_from, std::chrono::milliseconds(2900));
  ::close(peer);
  peer = -1;
  EXPECT_EQ(next(), std::nullopt);
}

TEST(FakeAgentConnect, NobodyListening) {
  auto created = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  ASSERT_TRUE(created);
  util::testing::ScratchDir dir;
  EXPECT_FALSE(connect(**created, (dir / "none.sock").string()));
}

class PromptWait : public runtime::testing::RuntimeFixture {};

boost::asio::awaitable<bool> wait_for_id(runtime::WatchReceiver<PromptList> prompts, std::string id) {
  auto listed = [id](const PromptList& list) { return !list.empty() && list.front().id == id; };
  co_return co_await wait_for_prompts(prompts, listed);
}

PromptList one_item(std::string id) {
  IslandPromptItem item;
  item.id = std::move(id);
  return {item};
}

TEST_F(PromptWait, HoldsAtOnceOrAfterAChange) {
  auto [sender, receiver] = runtime::watch(one_item("a"));
  auto at_once = run_bounded(*runtime_, wait_for_id(receiver, "a"));
  ASSERT_TRUE(at_once);
  EXPECT_TRUE(*at_once);

  auto later = runtime::spawn(runtime_->executor(), wait_for_id(receiver, "b"));
  sender.send(one_item("c"));
  sender.send(one_item("b"));
  auto joined = run_bounded(*runtime_, later.join());
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, true);
}

TEST_F(PromptWait, FailsAfterTheLimitOrWhenTheSenderIsGone) {
  std::optional<runtime::WatchSender<PromptList>> sender;
  std::optional<runtime::WatchReceiver<PromptList>> receiver;
  {
    auto [made_sender, made_receiver] = runtime::watch(PromptList{});
    sender.emplace(std::move(made_sender));
    receiver.emplace(std::move(made_receiver));
  }
  const auto from = std::chrono::steady_clock::now();
  auto never = run_bounded(*runtime_, wait_for_id(*receiver, "x"));
  ASSERT_TRUE(never);
  EXPECT_FALSE(*never);
  EXPECT_GE(std::chrono::steady_clock::now() - from, std::chrono::milliseconds(2900));

  auto closed = runtime::spawn(runtime_->executor(), wait_for_id(*receiver, "x"));
  sender.reset();
  auto joined = run_bounded(*runtime_, closed.join(), std::chrono::seconds(2));
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, false);
}

boost::asio::awaitable<std::optional<std::string>> summarise(std::shared_ptr<TestSummarizer> summarizer,
                                                             FinishedTurn turn) {
  co_return co_await summarizer->summarise(std::move(turn));
}

boost::asio::awaitable<void> push(std::shared_ptr<TestPhone> phone, std::string id) {
  IslandPromptItem item;
  item.id = std::move(id);
  item.summary = "dropped";
  co_await phone->present(std::move(item));
  co_await phone->withdraw("ignored");
}

class BridgeDoubles : public runtime::testing::RuntimeFixture {};

TEST_F(BridgeDoubles, SummarizerKeepsTheLastThreeTexts) {
  auto summarizer = std::make_shared<TestSummarizer>();
  EXPECT_FALSE(summarizer->captured());
  auto first = run_bounded(*runtime_, summarise(summarizer, {"vek", "T", "p1", "u1", "All builds pass."}));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "Summary: All builds pass.");
  auto second = run_bounded(*runtime_, summarise(summarizer, {"vek", "T", "p2", "u2", ""}));
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, "Summary: ");
  EXPECT_EQ(summarizer->captured(), (CapturedTurn{"p2", "u2", ""}));
}

TEST_F(BridgeDoubles, PhoneKeepsEveryPushedIdAndIdleItsFlag) {
  auto phone = std::make_shared<TestPhone>();
  ASSERT_TRUE(run_bounded(*runtime_, push(phone, "req-2")));
  ASSERT_TRUE(run_bounded(*runtime_, push(phone, "req-2")));
  EXPECT_EQ(phone->pushed(), (std::vector<std::string>{"req-2", "req-2"}));

  TestIdle idle(false);
  EXPECT_EQ(idle.describe(), "TestIdle(false)");
  idle.set(true);
  EXPECT_TRUE(idle.is_idle());
  EXPECT_EQ(idle.describe(), "TestIdle(true)");
}

}  // namespace
}  // namespace zanvel::agent_bridge::selftest_harness
