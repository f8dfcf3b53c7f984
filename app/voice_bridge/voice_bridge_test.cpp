#include "app/voice_bridge/voice_bridge.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/context/context.h"
#include "app/shell/main_loop.h"
#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::voice_bridge {
namespace {

using runtime::testing::eventually;

agent::AgentState with_nudge(std::string nudge) {
  agent::AgentState state;
  state.nudge = std::move(nudge);
  return state;
}

TEST(VoiceBridgeIsland, CopiesTheStateAndWritesOnlyAChangedNudge) {
  agent::AgentState state;
  state.phase = agent::AgentPhase::Speaking;
  state.mic_level = 0.25f;
  state.out_level = 0.5f;
  state.caption = "Hello";
  state.action_text = "Checking your calendar";
  state.error_text = "oops";
  state.mic_closed = true;
  state.nudge = "try again";
  island::AppState island;
  island.nudge = "cleared by the island";
  apply_to_island(island, state, "try again");
  EXPECT_EQ(island.phase, island::AgentPhase::Speaking);
  EXPECT_DOUBLE_EQ(island.mic_level, 0.25);
  EXPECT_DOUBLE_EQ(island.out_level, 0.5);
  EXPECT_EQ(island.caption, "Hello");
  EXPECT_EQ(island.action_text, "Checking your calendar");
  EXPECT_EQ(island.error_text, "oops");
  EXPECT_TRUE(island.mic_closed);
  EXPECT_EQ(island.nudge, "cleared by the island");  // unchanged nudge does not come back

  struct Case {
    std::string previous;
    std::string now;
    std::string island_after;
  };
  const std::vector<Case> cases = {
      {"", "look here", "look here"},
      {"look here", "", ""},  // a change to empty is written too
      {"a", "b", "b"},
      {"same", "same", "kept"},
  };
  for (const auto& c : cases) {
    island::AppState record;
    record.nudge = "kept";
    apply_to_island(record, with_nudge(c.now), c.previous);
    EXPECT_EQ(record.nudge, c.island_after) << c.previous << " -> " << c.now;
  }
}

class VoiceBridgeWatch : public runtime::testing::RuntimeFixture {};

TEST_F(VoiceBridgeWatch, AChangeBeforeTheIslandIsThereIsNotQueued) {
  auto [states, receiver] = runtime::watch<agent::AgentState>(agent::AgentState{});
  std::mutex mutex;
  std::shared_ptr<island::LiveAppState> live;
  std::vector<island::AppState> emitted;
  IslandLookup island = [&] {
    std::lock_guard lock(mutex);
    return live;
  };
  auto task = runtime::spawn(runtime_->executor(), watch_state(island, receiver));
  states.send(with_nudge("first"));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  {
    std::lock_guard lock(mutex);
    live = std::make_shared<island::LiveAppState>(island::AppState{}, [&](const island::AppState& record) {
      std::lock_guard emitted_lock(mutex);
      emitted.push_back(record);
    });
  }
  agent::AgentState second = with_nudge("first");
  second.caption = "now";
  states.send(second);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return emitted.size() == 1;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(emitted.front().caption, "now");
  EXPECT_EQ(emitted.front().nudge, "");  // the nudge was seen before: not written again
}

TEST_F(VoiceBridgeWatch, EndsWhenTheStateWatchCloses) {
  auto [states, receiver] = runtime::watch<agent::AgentState>(agent::AgentState{});
  auto task = runtime::spawn(runtime_->executor(), watch_state([] { return nullptr; }, receiver));
  { auto gone = std::move(states); }
  EXPECT_TRUE(eventually([&] { return task.is_finished(); }));
}

TEST(VoiceBridgeStart, NeedsTheDashboardState) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  auto context = context::build_context();
  ASSERT_TRUE(context);
  auto built = shell::Shell::create(context::shell_config(*context, [](auto, auto) {}));
  ASSERT_TRUE(built);
  std::unique_ptr<shell::Shell> app = std::move(*built);
  auto loop = runtime::Runtime::create({1, 1});
  ASSERT_TRUE(loop);
  auto started = start({.app = app.get(), .runtime = loop->get()});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "voice needs the dashboard state");
  EXPECT_EQ(app->states().get<VoiceState>(), nullptr);
  (*loop)->shutdown();
}

}  // namespace
}  // namespace zanvel::voice_bridge
