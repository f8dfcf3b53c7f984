// The head manager on a real shell: heads appear for agents with prompts, in snapshot order, and
// their windows open and close from refresh_heads; running jobs reach the island. Skipped when no
// X11 display is available.
#include "app/island/head_manager.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/context/context_shell_for_tests.h"
#include "app/island/live_state.h"
#include "app/shell/pump_for_tests.h"

namespace zanvel::island {
namespace {

using shell::testing::pump_until;

HeadSnapshot waiting(std::string id, bool thinking = false) {
  return {std::move(id), thinking, {IslandPromptItem{.id = "p", .created_at = "yesterday"}}, true};
}

TEST(HeadState, CarriesThePromptsWithoutTimesAndTheDefaultLook) {
  const AppState state = head_state(waiting("a", true));
  EXPECT_EQ(state.phase, AgentPhase::Thinking);
  ASSERT_EQ(state.prompts.size(), 1u);
  EXPECT_EQ(state.prompts[0].created_at, "");
  EXPECT_TRUE(state.can_leave_prompt_unread);
  EXPECT_EQ(state.face.avatar, EyeAvatar::Classic);
  EXPECT_EQ(head_state(waiting("b")).phase, AgentPhase::Idle);
}

TEST(RunningAgent, StepCountsAreLimitedTo32BitsAndTheStartIsPlainDecimal) {
  const IslandRunningAgent agent =
      to_running_agent({.id = "j", .step_index = 5'000'000'000ull, .total_steps = 7, .progress = 0.25f,
                        .started_at_epoch_ms = 1767225600123ull});
  EXPECT_EQ(agent.step_index, 4294967295u);
  EXPECT_EQ(agent.total_steps, 7u);
  EXPECT_EQ(agent.started_at, "1767225600123");
  EXPECT_DOUBLE_EQ(*agent.progress, 0.25);
}

class HeadManagerTest : public context::testing::ContextShellTest {
 protected:
  void SetUp() override {
    ContextShellTest::SetUp();
    if (!ready()) return;
    live_ = std::make_shared<LiveAppState>(AppState{}, [this](const AppState& state) { sent_.push_back(state); });
    manage_live_state(*shell_, live_);
    manager_ = std::make_shared<IslandHeadManager>(
        *shell_, [] { return HeadAnchor{"primary", {0, 0, 1024, 768}, IslandEdge::Right}; });
  }

  std::shared_ptr<LiveAppState> live_;
  std::vector<AppState> sent_;
  std::shared_ptr<IslandHeadManager> manager_;
};

TEST_F(HeadManagerTest, HeadWindowsOpenAndCloseFromRefreshHeads) {
  if (!ready()) return;
  manager_->refresh_heads({waiting("a b"), {"idle", false, {}, false}, waiting("a/b")}, {{.id = "job"}});
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].running_agents.at(0).id, "job");
  ASSERT_TRUE(pump_until([&] { return manager_->heads().size() == 2; }));
  const auto heads = manager_->heads();
  EXPECT_EQ(heads[0].id, "a b");
  EXPECT_NE(heads[0].label, heads[1].label);
  EXPECT_EQ(heads[0].placement.edge, IslandEdge::Left);
  EXPECT_DOUBLE_EQ(heads[0].rect.x, 0);
  EXPECT_EQ(manager_->id_for_label(heads[1].label), "a/b");
  ASSERT_TRUE(pump_until([&] { return shell_->window(heads[0].label) && shell_->window(heads[1].label); }));

  manager_->refresh_heads({waiting("a/b")}, {});
  ASSERT_TRUE(pump_until([&] { return !shell_->window(heads[0].label); }));
  EXPECT_NE(shell_->window(heads[1].label), nullptr);
  ASSERT_EQ(manager_->heads().size(), 1u);
  EXPECT_DOUBLE_EQ(manager_->heads()[0].rect.y, (768 - 48) / 2.0);

  manager_->refresh_heads({}, {});
  ASSERT_TRUE(pump_until([&] { return !shell_->window(heads[1].label); }));
  EXPECT_TRUE(manager_->heads().empty());
}

TEST_F(HeadManagerTest, AWorkerThreadNeverWaitsForTheMainThread) {
  if (!ready()) return;
  // No placement state: the anchor reads the island window on the main thread, which is not
  // running anything while the worker calls.
  auto manager = IslandHeadManager::create(*shell_);
  std::thread worker([&] { manager->refresh_heads({waiting("a")}, {{.id = "job"}}); });
  worker.join();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_TRUE(manager->heads().empty());
  ASSERT_TRUE(pump_until([&] { return manager->heads().size() == 1; }));
}

}  // namespace
}  // namespace zanvel::island
