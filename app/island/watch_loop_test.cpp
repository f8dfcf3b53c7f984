#include "app/island/watch_loop.h"

#include <gtest/gtest.h>

#include "app/island/displays.h"

namespace zanvel::island {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

struct Desktop {
  bool exists = true;
  std::optional<PointerState> pointer = PointerState{};
  std::pair<double, double> origin{100, 50};
  std::optional<ActiveWindowInfo> active;
};

struct FakeProbe final : DesktopProbe {
  explicit FakeProbe(Desktop& d) : desktop(d) {}
  bool window_exists() override { return desktop.exists; }
  // The pointer as the X server tells it: root coordinates, and the same from the window's origin.
  std::optional<PointerState> pointer() override {
    auto p = desktop.pointer;
    if (p) {
      p->window_x = p->x - desktop.origin.first;
      p->window_y = p->y - desktop.origin.second;
    }
    return p;
  }
  std::optional<ActiveWindowInfo> foreign_active_window() override { return desktop.active; }
  Desktop& desktop;
};

struct Seen {
  std::vector<std::pair<std::string, Json>> events;
  int whole = 0;
  int restored = 0;
  std::vector<bool> full_screen;
};

struct FakeOutlet final : WatchOutlet {
  explicit FakeOutlet(Seen& s) : seen(s) {}
  void take_whole_window() override { ++seen.whole; }
  void restore_input_shape() override { ++seen.restored; }
  void emit(std::string event, Json payload) override { seen.events.emplace_back(std::move(event), std::move(payload)); }
  void set_full_screen(bool on) override { seen.full_screen.push_back(on); }
  Seen& seen;
};

std::vector<IslandDisplay> two_displays() {
  return build_displays({{{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
                          {"HDMI-1", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, 1.0}},
                         0});
}

class WatchLoopTest : public ::testing::Test {
 protected:
  WatchLoop make(bool island, double scale = 1) {
    return WatchLoop(watch_, island, scale, std::make_unique<FakeProbe>(desktop_), std::make_unique<FakeOutlet>(seen_),
                     {[this] { return displays_; }, [this] { return rects_; }});
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, payload] : seen_.events) out.push_back(name);
    return out;
  }

  std::shared_ptr<WindowWatch> watch_ = std::make_shared<WindowWatch>();
  Desktop desktop_;
  Seen seen_;
  std::vector<IslandDisplay> displays_ = two_displays();
  std::vector<HitRect> rects_ = {{10, 10, 100, 40}};
  WatchLoop::Clock::time_point t0_{};
};

TEST(HitTest, LeftAndTopEdgesAreInsideRightAndBottomAreNot) {
  const std::vector<HitRect> rects = {{10, 20, 30, 40}};
  EXPECT_TRUE(hit(rects, 10, 20));
  EXPECT_TRUE(hit(rects, 39.999, 59.999));
  EXPECT_FALSE(hit(rects, 40, 30));
  EXPECT_FALSE(hit(rects, 20, 60));
  EXPECT_FALSE(hit(rects, 9.999, 30));
  EXPECT_FALSE(hit({}, 0, 0));
}

TEST_F(WatchLoopTest, PointerEnteringAndLeavingTheRectanglesIsToldOnceEach) {
  auto loop = make(false, 2);
  desktop_.pointer = PointerState{.x = 100 + 2 * 20, .y = 50 + 2 * 20};
  EXPECT_EQ(loop.tick(t0_), 33ms);
  EXPECT_EQ(loop.tick(t0_ + 33ms), 33ms);
  desktop_.pointer = PointerState{.x = 100 + 2 * 110, .y = 50 + 2 * 20};
  loop.tick(t0_ + 66ms);
  ASSERT_EQ(seen_.events.size(), 2u);
  EXPECT_EQ(seen_.events[0], (std::pair<std::string, Json>{"island-pointer", true}));
  EXPECT_EQ(seen_.events[1], (std::pair<std::string, Json>{"island-pointer", false}));
  desktop_.exists = false;
  EXPECT_EQ(loop.tick(t0_ + 99ms), std::nullopt);
}

TEST_F(WatchLoopTest, AGrabStreamsThePointerFastUntilTheButtonIsUp) {
  auto loop = make(false);
  watch_->set_grabbed(true);
  desktop_.pointer = PointerState{.x = 2000, .y = 100, .button_down = true};
  EXPECT_EQ(loop.tick(t0_), 8ms);
  EXPECT_EQ(seen_.whole, 1);
  desktop_.pointer = PointerState{.x = 2010, .y = 100};
  EXPECT_EQ(loop.tick(t0_ + 8ms), 8ms);
  EXPECT_FALSE(watch_->flags().grabbed);
  ASSERT_EQ(seen_.events.size(), 2u);
  EXPECT_EQ(seen_.events[1].second.dump(), R"({"x":2010.0,"y":100.0,"down":false})");
  EXPECT_EQ(loop.tick(t0_ + 16ms), 33ms);
  EXPECT_EQ(seen_.restored, 1);
  EXPECT_EQ(seen_.whole, 1);
}

TEST_F(WatchLoopTest, TheTickPeriodFollowsTheMode) {
  auto loop = make(false);
  watch_->note_frame(IslandMode::Flight, 10, 10);
  EXPECT_EQ(loop.tick(t0_), 16ms);
  watch_->note_frame(IslandMode::Drag, 10, 10);
  EXPECT_EQ(loop.tick(t0_), 8ms);
  watch_->note_frame(IslandMode::Tuck, 10, 10);
  EXPECT_EQ(loop.tick(t0_), 33ms);
}

TEST_F(WatchLoopTest, TheIslandTellsItsDisplayAndFullScreenOnlyOnChangeAndAtTheirPace) {
  auto loop = make(true);
  desktop_.pointer = PointerState{.x = 2000, .y = 10};
  loop.tick(t0_ + 1s);
  EXPECT_EQ(names(), (std::vector<std::string>{"island-pointer-screen", "island-fullscreen"}));
  EXPECT_EQ(seen_.events[0].second.dump(), R"({"x":2000.0,"y":10.0,"screenID":"HDMI-1"})");
  EXPECT_EQ(seen_.events[1].second.dump(), R"({"screenIDs":[]})");
  desktop_.active = ActiveWindowInfo{1920, 0, 1280, 1024, false};
  loop.tick(t0_ + 1s + 500ms);
  EXPECT_EQ(seen_.events.size(), 2u);
  loop.tick(t0_ + 1s + 800ms);
  ASSERT_EQ(seen_.events.size(), 3u);
  EXPECT_EQ(seen_.events[2].second.dump(), R"({"screenIDs":["HDMI-1"]})");
  EXPECT_EQ(seen_.full_screen, (std::vector<bool>{false, true}));
}

TEST(FullScreen, CasesOfTheActiveWindow) {
  const auto displays = two_displays();
  struct Case {
    ActiveWindowInfo active;
    std::optional<std::string> display;
  };
  // DP-1 has a panel (its work area stops 40 px short), HDMI-1 has none.
  const Case cases[] = {
      {{0, 0, 1920, 1080, false}, "DP-1"},
      {{-1, -2, 1921, 1081, false}, "DP-1"},
      {{2, 2, 1916, 1076, false}, "DP-1"},
      {{3, 3, 1914, 1074, false}, std::nullopt},
      {{0, 0, 1920, 1040, false}, std::nullopt},
      {{0, 0, 1920, 1040, true}, std::nullopt},
      {{0, 0, 1920, 1080, true}, "DP-1"},
      {{1920, 0, 1280, 1024, true}, std::nullopt},
      {{1920, 0, 1280, 1024, false}, "HDMI-1"},
      {{100, 100, 800, 600, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(full_screen_display(c.active, displays), c.display) << c.active.x << "," << c.active.width;
  }
}

TEST(WindowWatchEntry, ASizeIsAppliedOnceAndAResetForgetsIt) {
  WindowWatch watch;
  EXPECT_TRUE(watch.note_frame(IslandMode::Docked, 10, 4));
  EXPECT_FALSE(watch.note_frame(IslandMode::Drag, 10, 4));
  watch.set_grabbed(true);
  watch.reset();
  EXPECT_FALSE(watch.flags().grabbed);
  EXPECT_EQ(watch.flags().mode, std::nullopt);
  EXPECT_TRUE(watch.note_frame(IslandMode::Docked, 10, 4));
  EXPECT_EQ(to_int32(2.5), 3);
  EXPECT_EQ(to_int32(-2.5), -3);
  EXPECT_EQ(to_int32(std::nan("")), 0);
  EXPECT_EQ(to_int32(1e12), 2147483647);
}

}  // namespace
}  // namespace zanvel::island
