#include "core/agent_bridge/tools.h"

#include <gtest/gtest.h>

#include "core/agent_bridge/bridge_fixture_for_tests.h"
#include "core/agent_bridge/prompts.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent_bridge {
namespace {

using runtime::testing::run_bounded;

struct FakeJobs final : SubagentPort {
  std::string describe() const override { return "FakeJobs"; }
  bool has_thread(const std::string& thread_id) const override { return !thread_id.empty() && thread_id == "t-job"; }
  std::string agent_label(const std::string& agent) const override { return agent == "casual" ? "Casual" : agent; }
  std::vector<SubagentJobView> jobs() const override { return {{"Complex", "t-job", "Refactor", "/src", "question"}}; }
  boost::asio::awaitable<std::optional<std::vector<Json>>> read_messages(std::string, std::size_t count) override {
    last_count = count;
    co_return std::vector<Json>{{{"role", "user"}, {"text", "from job"}}};
  }
  mutable std::size_t last_count = 0;
};

class Tools : public testing::BridgeFixture {
 protected:
  void add_session(std::uint64_t conn_id, const std::string& session_id, std::string transcript = "",
                   std::string thread = "") {
    ConnectedSession session;
    session.conn_id = conn_id;
    session.agent = "vek";
    session.session_id = session_id;
    session.transcript_path = std::move(transcript);
    session.thread_id = std::move(thread);
    {
      std::lock_guard lock(bridge->mutex);
      bridge->state.sessions.push_back(session);
      bridge->state.session_of_conn[conn_id] = session_id;
    }
    bridge->publish_sessions();
  }
  Json call(const std::string& tool, Json args) {
    auto result = run_bounded(*runtime_, tools::run(bridge, tool, std::move(args)));
    EXPECT_TRUE(result && *result) << tool;
    return result && *result ? **result : Json();
  }
};

TEST_F(Tools, ListsSessionsThenJobs) {
  config.subagents = std::make_shared<FakeJobs>();
  make_bridge();
  EXPECT_EQ(tools::list_sessions(*bridge)["sessions"].size(), 1u);
  add_session(1, "s1");
  Json listed = call("agent_list_sessions", Json::object())["sessions"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["session_id"], "s1");
  EXPECT_EQ(listed[1]["surface"], "zanvel-subagent");
  EXPECT_EQ(listed[1]["state"], "question");
  EXPECT_FALSE(listed[1].contains("pane_id"));
}

TEST_F(Tools, ReadContextClampsAndFallsBack) {
  auto jobs = std::make_shared<FakeJobs>();
  config.subagents = jobs;
  make_bridge();
  struct Case {
    Json max;
    std::size_t count;
  };
  for (const Case& c : std::vector<Case>{{0, 2}, {25, 20}, {-3, 6}, {7.5, 6}, {"7", 6}, {9, 9}}) {
    call("agent_read_context", {{"session_id", "t-job"}, {"max_messages", c.max}});
    EXPECT_EQ(jobs->last_count, c.count) << c.max.dump();
  }
  add_session(1, "plain");
  EXPECT_EQ(call("agent_read_context", {{"session_id", "plain"}}),
            Json({{"error", "This session did not share its transcript, so its conversation can't be read."}}));
  {
    std::lock_guard lock(bridge->mutex);
    bridge->state.recent_turns["plain"] = {"asked", "answered"};
  }
  Json pair = call("agent_read_context", {{"session_id", "plain"}})["messages"];
  EXPECT_EQ(pair, Json::parse(R"([{"role":"user","text":"asked"},{"role":"assistant","text":"answered"}])"));
  util::testing::ScratchDir dir;
  auto transcript = dir.write("t.jsonl", "{\"role\":\"user\",\"content\":\"hi\"}\n");
  add_session(2, "with-file", transcript.string());
  EXPECT_EQ(call("agent_read_context", {{"session_id", "with-file"}})["messages"][0]["text"], "hi");
  EXPECT_EQ(call("agent_read_context", {{"session_id", "nobody"}}),
            Json({{"error", "No live connected session with id nobody."}}));
}

TEST_F(Tools, SendPromptAndAnswerQuestion) {
  make_bridge();
  connect({1});
  add_session(1, "s1");
  EXPECT_EQ(call("agent_send_prompt", {{"session_id", "unknown"}, {"text", "   "}}),
            Json({{"error", "Prompt text is empty."}}));
  EXPECT_EQ(call("agent_send_prompt", {{"session_id", " s1 "}, {"text", " go "}, {"mode", "Steer"}}),
            Json({{"sent", true}, {"session_id", "s1"}}));
  Json sent = Json::parse(next_line(1));
  EXPECT_EQ(sent["mode"], "follow_up");
  EXPECT_EQ(sent["text"], "go");

  IslandPromptItem item;
  item.id = "r1";
  prompts::add_prompt(bridge, item, true, 1);
  EXPECT_EQ(call("agent_answer_question", {{"request_id", "r1"}, {"selected", Json::array({"A", 3, "B"})}}),
            Json({{"answered", true}, {"request_id", "r1"}}));
  Json answer = Json::parse(next_line(1));
  EXPECT_EQ(answer["answers"]["q1"]["selected"], Json::array({"A", "B"}));
  EXPECT_TRUE(bridge->published_prompts().empty());
  EXPECT_EQ(call("agent_answer_question", {{"request_id", "r1"}}),
            Json({{"error", "No open question with request_id r1."}}));
}

TEST_F(Tools, StopChoosesThreadOrRefuses) {
  make_bridge();
  add_session(1, "outside");
  add_session(2, "in-chat", "", "t-9");
  EXPECT_EQ(call("agent_stop", {{"session_id", "outside"}})["error"],
            "This session runs outside Zanvel Agents Chat, so Zanvel can't stop it. Tell the user to stop it where it "
            "runs.");
  EXPECT_EQ(call("agent_stop", {{"session_id", "in-chat"}})["error"],
            "Couldn't stop it: Zanvel Agents Chat hook is not configured.");
  EXPECT_EQ(call("agent_stop", {{"session_id", "ghost"}})["error"], "No live connected session with id ghost.");
}

TEST_F(Tools, JobThreadStopsThroughThePortDefault) {
  config.subagents = std::make_shared<FakeJobs>();
  make_bridge();
  EXPECT_EQ(call("agent_stop", {{"session_id", "t-job"}}), default_stop_thread());
  auto other = run_bounded(*runtime_, tools::run(bridge, "Agent_Stop", Json::object()));
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);
}

}  // namespace
}  // namespace zanvel::agent_bridge
