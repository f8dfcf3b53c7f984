#include "core/agent_bridge/prompts.h"

#include <gtest/gtest.h>

#include "core/agent_bridge/actions.h"
#include "core/agent_bridge/bridge_fixture_for_tests.h"
#include "core/agent_bridge/tools.h"

namespace zanvel::agent_bridge {
namespace {

using runtime::testing::run_bounded;
using std::chrono::system_clock;

IslandPromptItem item(const std::string& id, PromptKind kind, system_clock::time_point at = system_clock::now()) {
  IslandPromptItem made;
  made.id = id;
  made.kind = kind;
  made.created_at = at;
  return made;
}

class Prompts : public testing::BridgeFixture {};

boost::asio::awaitable<Json> ask(std::shared_ptr<Bridge> bridge, std::vector<PromptQuestion> questions) {
  co_return co_await actions::ask_questions(std::move(bridge), std::move(questions), std::nullopt);
}

std::vector<PromptQuestion> one_question(const std::string& text) { return {{"q1", "H", text, {{"Yes", ""}}, false}}; }

TEST_F(Prompts, PublishedNewestFirst) {
  make_bridge();
  const auto now = system_clock::now();
  prompts::add_prompt(bridge, item("old", PromptKind::AgentFinished, now - std::chrono::seconds(5)), false, 0);
  prompts::add_prompt(bridge, item("new", PromptKind::AgentFinished, now), false, 0);
  auto published = bridge->published_prompts();
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[0].id, "new");
  EXPECT_EQ(published[1].id, "old");
}

TEST_F(Prompts, MessagesAreCompactSortedLines) {
  make_bridge();
  connect({3});
  records::PromptAnswers answers{{"q2", {{"B"}, ""}}, {"q1", {{}, "why"}}};
  prompts::answer_question_message(*bridge, 3, "r-1", answers, "");
  EXPECT_EQ(next_line(3),
            R"({"answers":{"q1":{"selected":[],"text":"why"},"q2":{"selected":["B"],"text":""}},"cancelled":false,"comment":"","request_id":"r-1","type":"answer_question"})"
            "\n");
  protocol::send_prompt_message(*bridge, 3, "go", "steer");
  protocol::send_prompt_message(*bridge, 3, "go", "steer");
  Json first = Json::parse(next_line(3));
  Json second = Json::parse(next_line(3));
  EXPECT_EQ(first["mode"], "steer");
  EXPECT_EQ(first["request_id"].get<std::string>().size(), 36u);
  EXPECT_NE(first["request_id"], second["request_id"]);
}

TEST_F(Prompts, LinesWithoutServerOrConnectionAreDropped) {
  make_bridge();
  bridge->send_line(1, Json{{"type", "x"}});  // no server: nothing to check but no failure
  connect({1});
  bridge->send_line(2, Json{{"type", "x"}});
  EXPECT_EQ(next_line(1), "");
}

TEST_F(Prompts, DeliverByKind) {
  make_bridge();
  connect({4});
  prompts::add_prompt(bridge, item("ask", PromptKind::AgentQuestion), true, 4);
  prompts::add_prompt(bridge, item("done", PromptKind::AgentFinished), true, 4);
  prompts::add_prompt(bridge, item("blank", PromptKind::AgentFinished), true, 4);

  prompts::deliver(bridge, {"ask", records::AskMode::Direct, {{"q1", {{"Yes"}, "own"}}}, "go"});
  EXPECT_EQ(next_line(4),
            R"({"answers":{"q1":{"selected":["Yes"],"text":"own"}},"cancelled":false,"comment":"go","request_id":"ask","type":"answer_question"})"
            "\n");
  prompts::deliver(bridge, {"ask", records::AskMode::Direct, {}, "again"});
  EXPECT_EQ(next_line(4), "");

  prompts::deliver(bridge, {"done", records::AskMode::Direct, {}, "  Now run tests  "});
  Json follow_up = Json::parse(next_line(4));
  EXPECT_EQ(follow_up["type"], "send_prompt");
  EXPECT_EQ(follow_up["text"], "Now run tests");
  EXPECT_EQ(follow_up["mode"], "follow_up");

  prompts::deliver(bridge, {"blank", records::AskMode::Direct, {}, "   "});
  EXPECT_EQ(next_line(4), "");
  EXPECT_TRUE(bridge->published_prompts().empty());
}

TEST_F(Prompts, AskZanvelWithoutHandOffKeepsTheItem) {
  make_bridge();
  connect({4});
  prompts::add_prompt(bridge, item("ask", PromptKind::AgentQuestion), true, 4);
  prompts::deliver(bridge, {"ask", records::AskMode::AskZanvel, {}, "x"});
  EXPECT_EQ(bridge->published_prompts().size(), 1u);
  EXPECT_EQ(next_line(4), "");
}

TEST_F(Prompts, AssistantQuestionAnsweredOnTheIsland) {
  make_bridge();
  auto task = runtime::spawn(*runtime_, ask(bridge, one_question("Ship it?")));
  ASSERT_TRUE(runtime::testing::eventually([&] { return bridge->published_prompts().size() == 1; }));
  auto published = bridge->published_prompts();
  EXPECT_TRUE(published[0].id.starts_with("zanvel-q-"));
  EXPECT_EQ(published[0].id.size(), 45u);
  EXPECT_EQ(published[0].preview, "Ship it?");
  EXPECT_EQ(published[0].summary, "");
  // The session answer tool does not reach the assistant's own question.
  EXPECT_EQ(tools::answer_question(bridge, {{"request_id", published[0].id}}),
            Json({{"error", "No open question with request_id " + published[0].id + "."}}));
  prompts::deliver(bridge, {published[0].id, records::AskMode::AskZanvel, {{"q1", {{"Yes"}, ""}}}, "ok"});
  auto answer = run_bounded(*runtime_, task.join());
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(**answer, Json::parse(R"({"answers":{"q1":{"selected":["Yes"],"text":""}},"status":"answered","text":"ok"})"));
}

TEST_F(Prompts, DismissAndTeardownEndWaitingQuestions) {
  make_bridge();
  auto two = [](const std::string& text) {
    auto questions = one_question(text);
    questions.push_back({"q2", "H", "more", {}, false});
    return questions;
  };
  auto dismissed = runtime::spawn(*runtime_, ask(bridge, two("first")));
  auto stopped = runtime::spawn(*runtime_, ask(bridge, two("second")));
  ASSERT_TRUE(runtime::testing::eventually([&] { return bridge->published_prompts().size() == 2; }));
  auto published = bridge->published_prompts();
  EXPECT_EQ(published[0].summary, "2 questions");
  const auto first = std::find_if(published.begin(), published.end(), [](auto& i) { return i.preview == "first"; });
  prompts::dismiss(bridge, first->id);
  auto cancelled = run_bounded(*runtime_, dismissed.join());
  ASSERT_TRUE(cancelled && *cancelled);
  EXPECT_EQ(**cancelled, Json::parse(R"({"answers":{},"status":"cancelled"})"));
  teardown_state(*bridge);
  auto ended = run_bounded(*runtime_, stopped.join());
  ASSERT_TRUE(ended && *ended);
  EXPECT_EQ(**ended, Json::parse(R"({"message":"Zanvel stopped","status":"cancelled"})"));
  EXPECT_TRUE(bridge->published_prompts().empty());
  teardown_state(*bridge);  // a second teardown finds nothing
}

TEST_F(Prompts, AbortedAskerTakesItsItem) {
  make_bridge();
  auto task = runtime::spawn(*runtime_, ask(bridge, one_question("Q?")));
  ASSERT_TRUE(runtime::testing::eventually([&] { return bridge->published_prompts().size() == 1; }));
  task.abort();
  ASSERT_TRUE(run_bounded(*runtime_, task.join()));
  EXPECT_TRUE(bridge->published_prompts().empty());
  std::lock_guard lock(bridge->mutex);
  EXPECT_TRUE(bridge->state.pending_replies.empty());
}

TEST_F(Prompts, EmptyQuestionsRefused) {
  make_bridge();
  auto result = run_bounded(*runtime_, tools::run(bridge, "ask_question", {{"questions", "nope"}}));
  ASSERT_TRUE(result && *result);
  EXPECT_EQ(**result, Json({{"error", "Provide at least one question."}}));
  EXPECT_TRUE(bridge->published_prompts().empty());
}

struct Notifier final : AwayNotifier {
  std::string describe() const override { return "Notifier"; }
  boost::asio::awaitable<void> present(IslandPromptItem item) override {
    std::lock_guard lock(mutex);
    presented.push_back(item.id);
    co_return;
  }
  boost::asio::awaitable<void> withdraw(std::string id) override {
    std::lock_guard lock(mutex);
    withdrawn.push_back(id);
    co_return;
  }
  std::mutex mutex;
  std::vector<std::string> presented;
  std::vector<std::string> withdrawn;
};

struct Probe final : IdleProbe {
  std::string describe() const override { return "Probe"; }
  bool is_idle() const override { return idle.load(); }
  std::atomic<bool> idle{false};
};

TEST_F(Prompts, AwayNotifierGetsDueItemsOnceWhileIdle) {
  auto notifier = std::make_shared<Notifier>();
  auto probe = std::make_shared<Probe>();
  config.away_notifier = notifier;
  config.idle_probe = probe;
  config.recheck_delay = std::chrono::hours(1);
  make_bridge();
  prompts::add_prompt(bridge, item("a", PromptKind::AgentFinished), false, 0);
  prompts::add_prompt(bridge, item("b", PromptKind::AgentFinished), false, 0);
  {
    std::lock_guard lock(bridge->mutex);
    EXPECT_TRUE(bridge->state.recheck_task.has_value());
    EXPECT_TRUE(bridge->state.presented.empty());
  }
  probe->idle = true;
  prompts::dispatch_due(bridge);
  prompts::dispatch_due(bridge);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  (void)prompts::take_prompt(bridge, "a", true);
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  std::lock_guard lock(notifier->mutex);
  std::sort(notifier->presented.begin(), notifier->presented.end());
  EXPECT_EQ(notifier->presented, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(notifier->withdrawn, (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace zanvel::agent_bridge
