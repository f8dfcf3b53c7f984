// The hoop command's reading and state writing, and the hoop window under the test display:
// placed from the panel on its display, the stored state sent once the page is ready, and the
// animated hide that waits 380 ms on the paused clock.
#include "app/island_hoop/hoop.h"

#include <cmath>

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/island/displays.h"
#include "app/shell/pump_for_tests.h"
#include "app/windows/windows.h"
#include "core/json/record.h"
#include "core/runtime/clock.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include "app/windows/shown_while_loading_for_tests.h"

namespace zanvel::island_hoop {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kState =
    R"({"visible":true,"edge":"right","panel":{"x":10,"y":20,"width":124,"height":236},)"
    R"("board":{"x":1,"y":2,"width":3,"height":4},"face":5,"back":6.5,"front":7,"rim":8,)"
    R"("streak":2,"swishTick":3,"missTick":0,"reduceMotion":false})";

std::string command(std::string_view action, std::string_view extra) {
  return "{" + std::string(extra) + R"("state":)" + std::string(kState) + R"(,"action":")" + std::string(action) +
         "\"}";
}

TEST(HoopReading, CommandsReadByTheirTagWhereverItStands) {
  auto show = json::read_record<HoopCommand>(command("show", R"("screenID":"screen",)"));
  ASSERT_TRUE(show) << show.error().message;
  const auto& shown = std::get<Show>(*show);
  EXPECT_EQ(shown.screen_id, "screen");
  EXPECT_EQ(shown.state.panel.width, 124);
  EXPECT_EQ(shown.state.back, 6.5);
  EXPECT_EQ(shown.state.swish_tick, 3u);

  auto hide = json::read_record<HoopCommand>(command("hide", R"("animated":true,"extra":1,)"));
  ASSERT_TRUE(hide) << hide.error().message;
  EXPECT_TRUE(std::get<Hide>(*hide).animated);
  EXPECT_TRUE(std::holds_alternative<Update>(*json::read_record<HoopCommand>(command("update", ""))));
}

TEST(HoopReading, BadCommandsAndStatesAreRefused) {
  struct Case {
    std::string text;
    std::string error_part;
  };
  const std::string state(kState);
  auto with = [&](std::string_view from, std::string_view to) {
    std::string changed = state;
    changed.replace(changed.find(from), from.size(), to);
    return R"({"action":"update","state":)" + changed + "}";
  };
  const std::vector<Case> cases = {
      {command("toggle", ""), "unknown variant"},
      {R"({"state":)" + state + "}", "missing field `action`"},
      {command("show", ""), "missing field `screenID`"},
      {command("hide", ""), "missing field `animated`"},
      {R"({"action":"update"})", "missing field `state`"},
      {with(R"("rim":8,)", ""), "missing field `rim`"},
      {with(R"("rim":8,)", R"("rim":8,"rim":9,)"), "duplicate field `rim`"},
      {with(R"("streak":2)", R"("streak":-1)"), "expected u32"},
      {with(R"("streak":2)", R"("streak":4294967296)"), "expected u32"},
      {with(R"("streak":2)", R"("streak":1.5)"), "expected u32"},
      {with(R"("visible":true)", R"("visible":1)"), "expected a boolean"},
      {R"({"action":"update","state":[true,"left"]})", "struct HoopWireState with 12 elements"},
  };
  for (const Case& c : cases) {
    auto read = json::read_record<HoopCommand>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_NE(read.error().message.find(c.error_part), std::string::npos) << c.text << " -> " << read.error().message;
  }
}

TEST(HoopReading, ArrayFormReadsInDeclarationOrder) {
  auto read = json::read_record<HoopWireState>(
      R"([false,"left",{"x":0,"y":0,"width":1,"height":1},[1,2,3,4],1,2,3,4,5,6,7,true])");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->edge, "left");
  EXPECT_EQ(read->board.height, 4);
  EXPECT_EQ(read->miss_tick, 7u);
  EXPECT_TRUE(read->reduce_motion);
}

TEST(HoopState, WrittenInWireOrderWithNonFiniteAsNull) {
  auto state = *json::read_record<HoopWireState>(kState);
  state.rim = std::nan("");
  state.board.x = INFINITY;
  EXPECT_EQ(to_json(state).dump(),
            R"({"visible":true,"edge":"right","panel":{"x":10.0,"y":20.0,"width":124.0,"height":236.0},)"
            R"("board":{"x":null,"y":2.0,"width":3.0,"height":4.0},"face":5.0,"back":6.5,"front":7.0,)"
            R"("rim":null,"streak":2,"swishTick":3,"missTick":0,"reduceMotion":false})");
}

class HoopHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
    ASSERT_TRUE(created);
    runtime_ = std::move(*created);
  }
  std::unique_ptr<runtime::Runtime> runtime_;
};

TEST_F(HoopHostTest, StatesWaitForTheReadyPageWhichGetsOnlyTheLast) {
  HoopHost host(*runtime_);
  std::vector<std::uint32_t> sent;
  auto send = [&](const HoopWireState& state) { sent.push_back(state.streak); };
  HoopWireState state;
  for (std::uint32_t streak : {1u, 2u}) {
    state.streak = streak;
    host.publish(state, send);
  }
  EXPECT_TRUE(sent.empty());
  host.mark_ready(send);
  EXPECT_EQ(sent, std::vector<std::uint32_t>{2});
  state.streak = 3;
  host.publish(state, send);
  EXPECT_EQ(sent, (std::vector<std::uint32_t>{2, 3}));
}

TEST_F(HoopHostTest, ADelayedHideIsDueUnlessTheLastStateIsVisible) {
  HoopHost host(*runtime_);
  EXPECT_TRUE(host.hide_due());
  HoopWireState state;
  state.visible = true;
  host.publish(state, [](const HoopWireState&) {});
  EXPECT_FALSE(host.hide_due());
  state.visible = false;
  host.publish(state, [](const HoopWireState&) {});
  EXPECT_TRUE(host.hide_due());
}

class HoopWindowTest : public context::testing::ContextShellRuntimeTest {
 protected:
  void SetUp() override {
    ContextShellRuntimeTest::SetUp();
    if (!ready()) return;
    install(*shell_, *runtime_);
    displays_ = island::list_displays();
    state_ = *json::read_record<HoopWireState>(kState);
    state_.panel = {displays_.front().frame.x + 100, displays_.front().frame.y + 50, 124, 236};
  }
  void TearDown() override { runtime::clock::resume(); }

  bool visible() const {
    auto window = shell_->window(windows::kHoopLabel);
    return window && window->is_visible().value_or(false);
  }

  std::vector<island::IslandDisplay> displays_;
  HoopWireState state_;
};

TEST_F(HoopWindowTest, ShowPlacesThePanelOnItsDisplayAndStoresTheState) {
  if (!ready()) return;
  EXPECT_FALSE(shell_->window(windows::kHoopLabel));
  run_command(*shell_, Hide{state_, false}, displays_);
  EXPECT_FALSE(shell_->window(windows::kHoopLabel)) << "a hide before any show changes no window";

  run_command(*shell_, Show{state_, "no-such-display"}, displays_);
  auto window = shell_->window(windows::kHoopLabel);
  ASSERT_NE(window, nullptr);
  const auto [x, y] = island::to_physical(displays_.front(), state_.panel.x, state_.panel.y);
  ASSERT_TRUE(shell::testing::pump_until([&] {
    auto at = window->outer_position();
    return visible() && at && at->x == std::lround(x) && at->y == std::lround(y);
  }, 3s));
  auto stored = shell_->states().get<HoopHost>()->last_state();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->streak, 2u);
}

TEST_F(HoopWindowTest, AnimatedHideWaitsAndKeepsAHoopShownAgain) {
  if (!ready()) return;
  runtime::clock::pause();
  run_command(*shell_, Show{state_, displays_.front().id}, displays_);
  ASSERT_TRUE(shell::testing::pump_until([&] { return visible(); }, 3s));

  HoopWireState hidden = state_;
  hidden.visible = false;
  run_command(*shell_, Hide{hidden, true}, displays_);
  run_command(*shell_, Update{state_}, displays_);
  shell::testing::pump_for(50ms);
  runtime::clock::advance(kHideDelay);
  shell::testing::pump_for(200ms);
  EXPECT_TRUE(visible()) << "a visible state stored within the delay keeps the window";

  run_command(*shell_, Hide{hidden, true}, displays_);
  shell::testing::pump_for(50ms);
  runtime::clock::advance(kHideDelay - 1ms);
  shell::testing::pump_for(200ms);
  EXPECT_TRUE(visible()) << "hidden before 380 ms";
  runtime::clock::advance(1ms);
  EXPECT_TRUE(shell::testing::pump_until([&] { return !visible(); }, 3s));
}

TEST_F(HoopWindowTest, ThePageDrawsTheRimOnceItIsReady) {
  if (!ready()) return;
  const island::ScreenRect& frame = displays_.front().frame;
  const double x0 = frame.x + 200, y0 = frame.y + 100;
  state_.panel = {x0, y0, 124, 236};
  state_.board = {x0 + 100, y0 + 60, 20, 100};
  state_.rim = y0 + 100;
  state_.front = x0 + 40;
  state_.back = x0 + 95;
  state_.face = x0 + 100;
  run_command(*shell_, Show{state_, displays_.front().id}, displays_);
  auto window = shell_->window(windows::kHoopLabel);
  ASSERT_NE(window, nullptr);
  const double scale = displays_.front().scale;
  auto rim_is_orange = [&] {
    auto image = window->capture();
    if (!image) return false;
    const int x = static_cast<int>(67 * scale), y = static_cast<int>(101 * scale);
    if (x >= image->width || y >= image->height) return false;
    const std::uint8_t* p = &image->rgba[(std::size_t(y) * image->width + x) * 4];
    return p[0] > 200 && p[1] > 100 && p[1] < 170 && p[2] < 90;
  };
  EXPECT_TRUE(shell::testing::pump_until(rim_is_orange, 20s)) << "the stored state reaches the page once it is ready";
}

// A mapped view's first draw waits on the web process while the page's files are served on the
// main thread: a new hoop is shown once its page has loaded, and not at all when hidden by then.
TEST_F(HoopWindowTest, ANewHoopIsShownOnceItsPageHasLoadedUnlessHiddenMeanwhile) {
  if (!ready()) return;
  HoopWireState hidden = state_;
  hidden.visible = false;
  for (bool hide_while_loading : {false, true}) {
    SCOPED_TRACE(hide_while_loading ? "hidden while loading" : "shown");
    shell::testing::ShownWhileLoading loading(*shell_, assets_, std::string(windows::kHoopLabel));
    run_command(*shell_, Show{state_, displays_.front().id}, displays_);
    auto window = shell_->window(windows::kHoopLabel);
    ASSERT_NE(window, nullptr);
    loading.watch(window);
    run_command(*shell_, Show{state_, displays_.front().id}, displays_);
    EXPECT_FALSE(visible()) << "shown before its page loaded";
    if (hide_while_loading) run_command(*shell_, Hide{hidden, false}, displays_);
    ASSERT_TRUE(shell::testing::pump_until([&] { return loading.finished(); })) << "never loaded";
    if (hide_while_loading) {
      shell::testing::pump_for(100ms);
      EXPECT_FALSE(visible()) << "shown after it was hidden";
    } else {
      EXPECT_EQ(loading.faults(), "");
    }
    ASSERT_TRUE(window->close());
    ASSERT_TRUE(shell::testing::pump_until([&] { return shell_->window(windows::kHoopLabel) == nullptr; }));
  }
}

}  // namespace
}  // namespace zanvel::island_hoop
