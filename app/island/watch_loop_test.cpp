#include "app/island/watch_loop.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "app/island/displays.h"

namespace zanvel::island {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

const NextPass kUntilChange{std::nullopt, true};

struct Desktop {
  bool exists = true;
  std::optional<PointerState> pointer = PointerState{};
  std::pair<double, double> origin{100, 50};
  std::optional<ActiveWindowInfo> active;
  bool changed = true;
  std::atomic<int> waits = 0;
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
  bool take_desktop_change() override { return std::exchange(desktop.changed, false); }
  // Waits as the real probe does, on the wake descriptor alone: the fake desktop sends no events.
  void wait(std::optional<std::chrono::milliseconds> timeout, int wake_fd) override {
    ++desktop.waits;
    pollfd fd{wake_fd, POLLIN, 0};
    if (poll(&fd, 1, timeout ? static_cast<int>(timeout->count()) : -1) > 0) {
      std::uint64_t count = 0;
      (void)!read(wake_fd, &count, sizeof count);
    }
  }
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
  EXPECT_EQ(loop.tick(t0_), kUntilChange);
  EXPECT_EQ(loop.tick(t0_ + 33ms), kUntilChange);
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
  EXPECT_EQ(loop.tick(t0_), (NextPass{8ms, false}));
  EXPECT_EQ(seen_.whole, 1);
  desktop_.pointer = PointerState{.x = 2010, .y = 100};
  EXPECT_EQ(loop.tick(t0_ + 8ms), (NextPass{8ms, false}));
  EXPECT_FALSE(watch_->flags().grabbed);
  ASSERT_EQ(seen_.events.size(), 2u);
  EXPECT_EQ(seen_.events[1].second.dump(), R"({"x":2010.0,"y":100.0,"down":false})");
  EXPECT_EQ(loop.tick(t0_ + 16ms), kUntilChange);
  EXPECT_EQ(seen_.restored, 1);
  EXPECT_EQ(seen_.whole, 1);
}

TEST_F(WatchLoopTest, DragAndFlightTickAtTheirPaceAndRestWaitsForAChange) {
  auto loop = make(false);
  watch_->note_frame(IslandMode::Flight, 10, 10);
  EXPECT_EQ(loop.tick(t0_), (NextPass{16ms, false}));
  watch_->note_frame(IslandMode::Drag, 10, 10);
  EXPECT_EQ(loop.tick(t0_), (NextPass{8ms, false}));
  watch_->note_frame(IslandMode::Tuck, 10, 10);
  EXPECT_EQ(loop.tick(t0_), kUntilChange);
}

TEST_F(WatchLoopTest, TheIslandTellsItsDisplayAndFullScreenOnlyOnChangeAndAtTheirPace) {
  auto loop = make(true);
  desktop_.pointer = PointerState{.x = 2000, .y = 10};
  loop.tick(t0_ + 1s);
  EXPECT_EQ(names(), (std::vector<std::string>{"island-pointer-screen", "island-fullscreen"}));
  EXPECT_EQ(seen_.events[0].second.dump(), R"({"x":2000.0,"y":10.0,"screenID":"HDMI-1"})");
  EXPECT_EQ(seen_.events[1].second.dump(), R"({"screenIDs":[]})");
  desktop_.active = ActiveWindowInfo{1920, 0, 1280, 1024, false};
  EXPECT_EQ(loop.tick(t0_ + 1s + 500ms), kUntilChange) << "no change of the desktop was seen";
  desktop_.changed = true;
  EXPECT_EQ(loop.tick(t0_ + 1s + 500ms), (NextPass{250ms, true})) << "the check is held back to its pace";
  EXPECT_EQ(seen_.events.size(), 2u);
  EXPECT_EQ(loop.tick(t0_ + 1s + 750ms), kUntilChange);
  ASSERT_EQ(seen_.events.size(), 3u);
  EXPECT_EQ(seen_.events[2].second.dump(), R"({"screenIDs":["HDMI-1"]})");
  EXPECT_EQ(seen_.full_screen, (std::vector<bool>{false, true}));
}

TEST_F(WatchLoopTest, APointerThatStopsOnAnotherDisplayWithinThePaceIsToldWhenTheCheckIsDue) {
  auto loop = make(true);
  desktop_.pointer = PointerState{.x = 100, .y = 10};
  loop.tick(t0_ + 1s);
  desktop_.pointer = PointerState{.x = 2000, .y = 10};
  EXPECT_EQ(loop.tick(t0_ + 1s + 100ms), (NextPass{150ms, true}));
  EXPECT_EQ(names(), (std::vector<std::string>{"island-pointer-screen", "island-fullscreen"}));
  EXPECT_EQ(loop.tick(t0_ + 1s + 250ms), kUntilChange);
  ASSERT_EQ(seen_.events.size(), 3u);
  EXPECT_EQ(seen_.events[2].second.dump(), R"({"x":2000.0,"y":10.0,"screenID":"HDMI-1"})");
}

// The loop on its thread: at rest it sleeps in one wait; a grab wakes it into the fast pace, and
// the window's close ends it.
TEST_F(WatchLoopTest, AtRestTheLoopSleepsUntilWokenAndEndsWhenTheWindowCloses) {
  auto loop = std::make_shared<WatchLoop>(make(false));
  WatchLoop::Life life;
  std::thread runner([&] { loop->run(life); });
  const auto settle = [&] {
    for (int i = 0; i < 200 && desktop_.waits.load() == 0; ++i) std::this_thread::sleep_for(5ms);
  };
  settle();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(desktop_.waits.load(), 1) << "a pass at rest must not come back without a change";
  watch_->set_grabbed(true);
  for (int i = 0; i < 200 && desktop_.waits.load() < 2; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(desktop_.waits.load(), 2);
  {
    std::lock_guard lock(life.mutex);
    life.alive = false;
  }
  watch_->wake();
  runner.join();
  EXPECT_EQ(names(), (std::vector<std::string>{"island-drag-pointer"}));
  EXPECT_EQ(watch_->flags().mode, std::nullopt);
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

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(WindowWatchEntry, AGrabOrANewModeWakesTheWatchAndTheSameModeDoesNot) {
  WindowWatch watch;
  EXPECT_FALSE(readable(watch.wake_fd()));
  watch.note_frame(IslandMode::Docked, 10, 4);
  EXPECT_TRUE(readable(watch.wake_fd()));
  std::uint64_t count = 0;
  ASSERT_EQ(read(watch.wake_fd(), &count, sizeof count), static_cast<ssize_t>(sizeof count));
  watch.note_frame(IslandMode::Docked, 12, 4);
  EXPECT_FALSE(readable(watch.wake_fd()));
  watch.set_grabbed(true);
  EXPECT_TRUE(readable(watch.wake_fd()));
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
