// The desktop app's ink overlay over a shell of the application context with the real ink page:
// its window and web process exist only from a drawing's begin until it has been idle, and what a
// drawing sends while the window opens or closes reaches the page.
#include "app/ink_overlay/desktop_ink.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/shell/pump_for_tests.h"
#include "core/desktop/memory_ports.h"

namespace zanvel::ink_overlay {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// This process's web processes.
std::set<int> web_processes() {
  std::set<int> found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (int pid = 0; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.starts_with("WebKitWebProces")) found.insert(pid);
    }
  }
  return found;
}

// Those of `now` that `before` did not have (one left by an earlier test may still be ending).
std::vector<int> started_since(const std::set<int>& before, const std::set<int>& now) {
  std::vector<int> started;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(started));
  return started;
}

class DesktopInkTest : public context::testing::ContextShellRuntimeTest {
 protected:
  void SetUp() override {
    ContextShellRuntimeTest::SetUp();
    if (!ready()) return;
    screen_->set_displays({{"test", {0, 0, 320, 200}, 1.0, 1}});
    start(*shell_, *runtime_, screen_);
    sink_ = shell_->states().get<DesktopInk>()->sink;
  }
  void TearDown() override {
    runtime::clock::resume();
    sink_.reset();
    // The overlay's idle watch runs on the runtime: the shell and its states go first.
    shell_.reset();
  }

  template <class T>
  T answer(boost::asio::awaitable<T> work, std::chrono::seconds limit = 60s) {
    auto future = std::async(std::launch::async, [this, work = std::move(work)]() mutable {
      return runtime_->block_on(std::move(work));
    });
    EXPECT_TRUE(shell::testing::pump_until([&] { return future.wait_for(0s) == std::future_status::ready; }, limit))
        << "no answer";
    return future.get();
  }

  bool draw(const std::string& program) {
    if (!sink_->begin({320, 200, "#38b6ff", false, std::nullopt})) return false;
    sink_->feed(program, true);
    return true;
  }

  // Moves the clock past the idle time; the close is decided at once, done on the main loop.
  void leave_idle() {
    runtime::clock::pause();
    runtime::clock::advance(kIdleClose);
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (sink_->debug_name() != "OverlayOnDemand { overlay: closed }" && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(1ms);
    }
  }

  std::shared_ptr<desktop::MemoryScreen> screen_ = std::make_shared<desktop::MemoryScreen>();
  std::shared_ptr<OverlayOnDemand> sink_;
};

TEST_F(DesktopInkTest, TheOverlayOpensForADrawingAndEndsWithItsWebProcessOnceIdle) {
  if (!ready()) return;
  const std::set<int> at_rest = web_processes();
  EXPECT_TRUE(sink_->available());
  EXPECT_EQ(shell_->window(kInkLabel), nullptr) << "open before any drawing";
  sink_->feed("say(\"Dropped.\");\n", true);  // no drawing begun: nothing opens
  EXPECT_EQ(sink_->debug_name(), "OverlayOnDemand { overlay: closed }");

  // Both drawings are sent while the window opens; the second replaces the first.
  ASSERT_TRUE(draw("say(\"Old.\");\nring(40, 40, 20);\n"));
  sink_->feed("say(\"Older still.\");\n", false);
  ASSERT_TRUE(draw("say(\"Here.\");\n"));
  sink_->feed("say(\"Here.\");\nring(100, 100, 30);\n", true);
  EXPECT_EQ(sink_->debug_name(), "OverlayOnDemand { overlay: opening }");
  EXPECT_EQ(answer(sink_->lines(60s)), Lines{"Here."});
  EXPECT_EQ(answer(sink_->done(60s)), Lines{});
  EXPECT_NE(shell_->window(kInkLabel), nullptr);
  const std::vector<int> started = started_since(at_rest, web_processes());
  ASSERT_EQ(started.size(), 1u) << "the overlay's own web process";
  EXPECT_NE(context::testing::read_home_log().find("ink: the overlay is ready"), std::string::npos);

  leave_idle();
  EXPECT_TRUE(shell::testing::pump_until([&] { return shell_->window(kInkLabel) == nullptr; }, 10s));
  EXPECT_TRUE(shell::testing::pump_until([&] { return !web_processes().contains(started.front()); }, 30s))
      << "its web process stayed";
  EXPECT_NE(context::testing::read_home_log().find("ink: the overlay closed: nothing was drawn for a while"),
            std::string::npos);
}

TEST_F(DesktopInkTest, ADrawingThatBeginsAsTheOverlayClosesIsDrawnInANewOne) {
  if (!ready()) return;
  ASSERT_TRUE(draw("say(\"First.\");\n"));
  ASSERT_EQ(answer(sink_->lines(60s)), Lines{"First."});
  const auto first = shell_->window(kInkLabel);
  ASSERT_NE(first, nullptr);

  leave_idle();
  ASSERT_EQ(sink_->debug_name(), "OverlayOnDemand { overlay: closed }");
  EXPECT_FALSE(first->is_closed()) << "the close waits for the main loop";
  ASSERT_TRUE(draw("say(\"Second.\");\ndot(2, 2);\n"));
  EXPECT_EQ(answer(sink_->lines(60s)), Lines{"Second."});
  EXPECT_TRUE(first->is_closed());
  const auto second = shell_->window(kInkLabel);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(sink_->debug_name(), "OverlayOnDemand { overlay: open }");
}

TEST_F(DesktopInkTest, WithoutADisplayADrawingIsAnsweredAtOnceAndTheNextOneTriesAgain) {
  if (!ready()) return;
  screen_->set_displays({});
  ASSERT_TRUE(draw("say(\"Nowhere.\");\n"));
  EXPECT_EQ(answer(sink_->lines(10min), 30s), Lines{}) << "answered well before its limit";
  EXPECT_EQ(answer(sink_->done(10min), 30s), std::nullopt);
  EXPECT_FALSE(answer(sink_->capture_png("/nowhere.png")));
  EXPECT_EQ(shell_->window(kInkLabel), nullptr);
  EXPECT_NE(context::testing::read_home_log().find("ink: the overlay did not open: no display"), std::string::npos);

  screen_->set_displays({{"test", {0, 0, 320, 200}, 1.0, 1}});
  ASSERT_TRUE(draw("say(\"Found.\");\n"));
  EXPECT_EQ(answer(sink_->lines(60s)), Lines{"Found."});
}

}  // namespace
}  // namespace zanvel::ink_overlay
