// The island window under the test display: it opens at the top centre, and after its page saved
// a left-edge placement it reopens there in a new run. Frames from pages stay on the displays.
#include "app/island/island_window.h"

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/island/displays.h"
#include "app/island/placement.h"
#include "app/shell/pump_for_tests.h"
#include "core/util/test_scratch.h"

// GTK last: its X11 headers define macros that clash with the headers above.
#include "app/windows/shown_while_loading_for_tests.h"

namespace zanvel::island {
namespace {

using shell::testing::pump_until;
using namespace std::chrono_literals;

TEST(KeepOnDisplays, APageFrameStaysWithinADisplaysSizeAndOverlapsIt) {
  const std::vector<IslandDisplay> displays = {{"a", {0, 0, 1000, 800}, {0, 0, 1000, 760}, 1, 0, 0, true}};
  const IslandWindowFrame wild = keep_on_displays({"gone", std::nullopt, 5000, -9000, 4000, 50, IslandMode::Tuck}, displays);
  EXPECT_EQ(wild.screen_id, "a");
  EXPECT_DOUBLE_EQ(wild.width, 1000);
  EXPECT_DOUBLE_EQ(wild.x, 999);
  EXPECT_DOUBLE_EQ(wild.y, -49);
  const IslandWindowFrame fine = keep_on_displays({"a", IslandEdge::Top, 140, 0, 720, 680, IslandMode::Docked}, displays);
  EXPECT_DOUBLE_EQ(fine.x, 140);
  EXPECT_DOUBLE_EQ(fine.height, 680);
}

class IslandWindowTest : public ::testing::Test {
 protected:
  // One run of the app: a shell with the home's settings, its island window open.
  std::unique_ptr<shell::Shell> start() {
    auto record = context::build_context();
    EXPECT_TRUE(record);
    auto built = shell::Shell::create(context::shell_config(std::move(*record), [](auto, auto) {}));
    EXPECT_TRUE(built);
    auto store = settings::SettingsStore::open(home_.path(), {});
    EXPECT_TRUE(store);
    (*built)->states().manage(*store);
    return std::move(*built);
  }

  std::pair<int, int> opened_at(shell::Shell& app) {
    auto window = open_island_window(app);
    EXPECT_TRUE(window) << (window ? "" : window.error().message);
    if (!window) return {};
    std::pair<int, int> at{-1, -1};
    const auto frame = initial_frame(app.states().get<IslandPlacementState>()->placement(), list_displays());
    pump_until([&] {
      auto position = (*window)->outer_position();
      if (position) at = {position->x, position->y};
      return position && position->x == static_cast<int>(frame->x) && position->y == static_cast<int>(frame->y);
    }, 3s);
    return at;
  }

  util::testing::ScratchDir home_;
};

TEST_F(IslandWindowTest, OpensAtTheTopCentreAndReopensWhereItWasSaved) {
  if (!shell::init_main_loop()) GTEST_SKIP() << "no X11 display";
  const auto displays = list_displays();
  const IslandDisplay& primary = *choose_display(displays, "");
  {
    auto app = start();
    const auto at = opened_at(*app);
    EXPECT_EQ(at.first, static_cast<int>(std::round(primary.work.x + primary.work.width / 2 - 360)));
    EXPECT_EQ(at.second, static_cast<int>(primary.frame.y));
    // What the page sends once the user let go of the island at the left edge.
    auto placement = nlohmann::ordered_json{{"edge", "left"}, {"fraction", 0.4}, {"screenID", primary.id}};
    commands::CommandTable table;
    add_island_commands(table);
    ASSERT_NE(table.find("island_save_placement"), nullptr);
    commands::Call call{"island_save_placement", {{"placement", placement}}, "island", {&app->states(), app.get(), nullptr}};
    auto saved = table.find("island_save_placement")->run_inline(call);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ((*saved)["edge"], "left");
  }
  auto again = start();
  const auto at = opened_at(*again);
  EXPECT_EQ(at.first, static_cast<int>(primary.frame.x));
  EXPECT_EQ(again->states().get<IslandPlacementState>()->placement().edge, IslandEdge::Left);
}

using IslandShownTest = context::testing::ContextShellTest;

// A mapped view's first draw waits on the web process while the page's files are served on the
// main thread: the island is shown once its page has loaded.
TEST_F(IslandShownTest, TheIslandIsShownOnceItsPageHasLoaded) {
  shell::testing::ShownWhileLoading loading(*shell_, assets_, std::string(kIslandLabel));
  auto island = open_island_window(*shell_);
  ASSERT_TRUE(island) << island.error().message;
  loading.watch(*island);
  EXPECT_FALSE((*island)->is_visible().value_or(true)) << "shown before its page loaded";
  ASSERT_TRUE(pump_until([&] { return loading.finished(); })) << "never loaded";
  EXPECT_EQ(loading.faults(), "");
  ASSERT_TRUE((*island)->close());
}

}  // namespace
}  // namespace zanvel::island
