#include "app/island/bridge_prompts.h"

#include <gtest/gtest.h>

#include "core/agent_bridge/bridge_fixture_for_tests.h"
#include "core/agent_bridge/prompts.h"

namespace zanvel::island {
namespace {

class BridgePrompts : public agent_bridge::testing::BridgeFixture {};

agent_bridge::IslandPromptItem question(const std::string& id) {
  agent_bridge::IslandPromptItem item;
  item.id = id;
  item.kind = agent_bridge::PromptKind::AgentQuestion;
  item.agent = "vek";
  item.questions = {{"q1", "Lane", "Which lane?", {{"Left", "fast"}}, true}};
  item.created_at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'767'000'000'123));
  return item;
}

TEST_F(BridgePrompts, ViewCopiesEveryField) {
  IslandPromptItem view = prompt_view(question("r1"));
  EXPECT_EQ(view.id, "r1");
  EXPECT_EQ(view.kind, PromptKind::AgentQuestion);
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_TRUE(view.questions[0].multi_select);
  EXPECT_EQ(view.questions[0].options[0].description, "fast");
  EXPECT_EQ(view.created_at, "2025-12-29T09:20:00.123Z");
}

TEST_F(BridgePrompts, SubmitAnswersTheSessionAndDismissTakesTheItem) {
  make_bridge();
  connect({2});
  agent_bridge::prompts::add_prompt(bridge, question("r1"), true, 2);
  agent_bridge::prompts::add_prompt(bridge, question("r2"), true, 2);
  BridgePromptSink sink(bridge);
  sink.submit({"r1", records::AskMode::Direct, {{"q1", {{"Left"}, ""}}}, "go"});
  EXPECT_EQ(agent_bridge::Json::parse(next_line(2))["type"], "answer_question");
  sink.prompt_event("drop-prompt-interact", "r2");
  EXPECT_EQ(bridge->published_prompts().size(), 1u);
  sink.prompt_event("drop-prompt-dismiss", "r2");
  EXPECT_TRUE(bridge->published_prompts().empty());
  EXPECT_EQ(next_line(2), "");
}

}  // namespace
}  // namespace zanvel::island
