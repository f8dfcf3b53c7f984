#include "core/agent_bridge/protocol.h"

#include <gtest/gtest.h>

#include "core/agent_bridge/bridge_fixture_for_tests.h"
#include "core/runtime/clock.h"
#include "core/settings/settings_store.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent_bridge {
namespace {

Json hello(const std::string& session_id) {
  return {{"type", "hello"}, {"agent", " vek "}, {"session_id", session_id}, {"surface", "TUI"}, {"interactive", true}};
}

class Protocol : public testing::BridgeFixture {
 protected:
  void send(std::uint64_t conn_id, Json message) { protocol::handle(bridge, {conn_id, std::move(message)}); }
  void close(std::uint64_t conn_id) { protocol::handle(bridge, {conn_id, std::nullopt}); }
  std::string reason(std::uint64_t conn_id) {
    Json ack = Json::parse(next_line(conn_id));
    return ack.value("accepted", false) ? "accepted" : ack.value("reason", "");
  }
};

TEST_F(Protocol, AdmissionTable) {
  make_bridge();
  connect({1});
  struct Case {
    const char* name;
    Json patch;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"capital surface", Json::object(), "accepted"},
      {"not interactive", {{"interactive", false}}, "non_interactive"},
      {"interactive as text", {{"interactive", "true"}}, "non_interactive"},
      {"web surface", {{"surface", "web"}}, "non_interactive"},
      {"blank agent", {{"agent", "  "}}, "missing_identity"},
      {"blank session", {{"session_id", " "}}, "missing_identity"},
  };
  for (const Case& c : cases) {
    Json message = hello("s1");
    message.update(c.patch);
    send(1, message);
    EXPECT_EQ(reason(1), c.reason) << c.name;
  }
  auto sessions = bridge->published_sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].agent, "vek");
  EXPECT_EQ(sessions[0].surface, "tui");
  EXPECT_EQ(sessions[0].capabilities, (std::vector<std::string>{"prompt", "question"}));
}

TEST_F(Protocol, DisabledSettingRefusesEveryHello) {
  util::testing::ScratchDir dir;
  auto settings = settings::SettingsStore::open(dir.path(), {});
  ASSERT_TRUE(settings);
  config.settings = std::move(*settings);
  ASSERT_TRUE(config.settings->set("agentBridgeEnabled", nlohmann::json(false)));
  make_bridge();
  connect({1});
  send(1, hello("s1"));
  EXPECT_EQ(reason(1), "non_interactive");
}

TEST_F(Protocol, ReplacementAttributionAndResolvedItems) {
  make_bridge();
  connect({1, 2, 3});
  send(1, hello("s1"));
  send(2, hello("s1"));
  ASSERT_EQ(reason(1), "accepted");
  ASSERT_EQ(reason(2), "accepted");
  ASSERT_EQ(bridge->published_sessions().size(), 1u);
  EXPECT_EQ(bridge->published_sessions()[0].conn_id, 2u);
  send(1, {{"type", "session_update"}, {"title", "stale"}});
  EXPECT_EQ(bridge->published_sessions()[0].title, "");
  // A hook client without a hello speaks for the session it names.
  send(3, {{"type", "session_update"}, {"session_id", "s1"}, {"title", "Hooked"}, {"progress", 1.7}, {"step_index", -1}});
  EXPECT_EQ(bridge->published_sessions()[0].title, "Hooked");
  EXPECT_EQ(bridge->published_sessions()[0].progress, 1.0);
  EXPECT_EQ(bridge->published_sessions()[0].step_index, 0u);

  send(2, {{"type", "question_opened"}, {"request_id", "r1"}, {"questions", {{{"question", "Q?"}}}}});
  ASSERT_EQ(bridge->published_prompts().size(), 1u);
  {
    IslandPromptItem own;
    own.id = "zanvel-q-own";
    own.kind = PromptKind::ZanvelQuestion;
    std::lock_guard lock(bridge->mutex);
    bridge->state.prompts.emplace(own.id, own);
  }
  send(1, {{"type", "question_resolved"}, {"request_id", "r1"}});
  send(2, {{"type", "question_resolved"}, {"request_id", "zanvel-q-own"}});
  bridge->publish_prompts();
  EXPECT_EQ(bridge->published_prompts().size(), 2u);
  send(2, {{"type", "question_resolved"}, {"request_id", "r1"}});
  EXPECT_EQ(bridge->published_prompts().size(), 1u);

  send(2, {{"type", "question_opened"}, {"request_id", "r2"}, {"questions", {{{"question", "Q2?"}}}}});
  close(2);
  EXPECT_TRUE(bridge->published_sessions().empty());
  ASSERT_EQ(bridge->published_prompts().size(), 1u);
  EXPECT_EQ(bridge->published_prompts()[0].id, "zanvel-q-own");
}

TEST_F(Protocol, FinishedTurnSettlesOnAPausedClock) {
  runtime::clock::pause();
  struct Resume {
    ~Resume() { runtime::clock::resume(); }
  } resume_after;
  make_bridge();
  connect({1});
  send(1, hello("s1"));
  send(1, {{"type", "turn_finished"}, {"event_id", "e1"}, {"last_assistant_message", "For you: Done.\nNow: x"}});
  EXPECT_TRUE(bridge->published_prompts().empty());
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  runtime::clock::advance(std::chrono::seconds(1));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  ASSERT_EQ(bridge->published_prompts().size(), 1u);
  EXPECT_EQ(bridge->published_prompts()[0].summary, "Done.");

  send(1, {{"type", "session_update"}, {"state", "working"}});
  EXPECT_TRUE(bridge->published_prompts().empty());
  send(1, {{"type", "turn_finished"}, {"event_id", "e2"}});
  send(1, {{"type", "session_update"}, {"state", "working"}});
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  runtime::clock::advance(std::chrono::seconds(1));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_TRUE(bridge->published_prompts().empty());
  EXPECT_EQ(bridge->published_sessions()[0].state, "working");
}

}  // namespace
}  // namespace zanvel::agent_bridge
