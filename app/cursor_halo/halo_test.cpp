// The halo's timing on explicit clock readings, and its window under the test display: placed
// centred on the point, shown once the page is ready, hidden 1.1 s after the latest request.
#include "app/cursor_halo/halo.h"

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/shell/pump_for_tests.h"
#include "app/windows/windows.h"

namespace zanvel::cursor_halo {
namespace {

using namespace std::chrono_literals;
using Time = Halo::Time;

std::unique_ptr<runtime::Runtime> small_runtime() {
  auto created = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  EXPECT_TRUE(created);
  return std::move(*created);
}

TEST(HaloTiming, SamplesWaitForThePageAtMostTheHalosLife) {
  auto rt = small_runtime();
  Halo halo(*rt);
  const Time t0{std::chrono::seconds(100)};
  EXPECT_TRUE(halo.note_request({1, 2, 1, false, 0}, t0, t0).send.empty());
  EXPECT_TRUE(halo.note_request({3, 4, 1, true, 0}, t0 + 900ms, t0 + 900ms).send.empty());
  // The first is 1.1 s old by now and dropped; the second arrives with its wait as its age.
  const auto sent = halo.take_ready(t0 + 1100ms, true);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].x, 3);
  EXPECT_TRUE(sent[0].click);
  EXPECT_DOUBLE_EQ(sent[0].age, 200);
  const auto now = halo.note_request({5, 6, 1.5, false, 0}, t0 + 2s, t0 + 2s + 3ms);
  ASSERT_EQ(now.send.size(), 1u);
  EXPECT_DOUBLE_EQ(now.send[0].age, 3);
  EXPECT_EQ(now.generation, 3u);
  EXPECT_TRUE(halo.is_current(3));
  EXPECT_FALSE(halo.is_current(2));
}

TEST(HaloTiming, ReadyWithoutAWindowKeepsThePendingSamples) {
  auto rt = small_runtime();
  Halo halo(*rt);
  const Time t0{std::chrono::seconds(5)};
  halo.note_request({1, 1, 1, false, 0}, t0, t0);
  EXPECT_TRUE(halo.take_ready(t0, false).empty());
  EXPECT_EQ(halo.take_ready(t0 + 100ms, true).size(), 1u);
}

TEST(HaloTiming, TheHideTimerSleepsTheRestOfTheLife) {
  const Time t0{std::chrono::seconds(7)};
  EXPECT_EQ(hide_delay(t0, t0), kHaloLife);
  EXPECT_EQ(hide_delay(t0, t0 + 400ms), 700ms);
  EXPECT_EQ(hide_delay(t0, t0 + 2s), 0ms);
  EXPECT_EQ(hide_delay(t0 + 1s, t0), kHaloLife);
}

TEST(HaloTiming, SamplesAreWrittenInKeyOrderWithNonFiniteAsNull) {
  EXPECT_EQ(to_json({{1.5, 2, 1, true, std::nan("")}}).dump(), R"([{"x":1.5,"y":2.0,"scale":1.0,"click":true,"age":null}])");
}

class HaloWindowTest : public context::testing::ContextShellTest {
 protected:
  void SetUp() override {
    ContextShellTest::SetUp();
    if (!ready()) return;
    runtime_ = small_runtime();
    install(*shell_, *runtime_);
  }
  std::unique_ptr<runtime::Runtime> runtime_;
};

TEST_F(HaloWindowTest, ShowsCentredOnThePointAndHidesAfterTheLatestRequest) {
  if (!ready()) return;
  auto halo = shell_->states().get<Halo>();
  open_window(*shell_, 400, 300, false, runtime::now());
  auto window = shell_->window(windows::kCursorHaloLabel);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->is_visible().value_or(true));
  (void)halo->take_ready(runtime::now(), true);

  const auto first = std::chrono::steady_clock::now();
  request(*shell_, 400, 300, true);
  ASSERT_TRUE(shell::testing::pump_until([&] { return window->is_visible().value_or(false); }));
  ASSERT_TRUE(shell::testing::pump_until([&] {
    auto at = window->outer_position();
    return at && at->x == 280 && at->y == 180;
  }, 2s));
  shell::testing::pump_for(500ms);
  request(*shell_, 400, 300, false);
  const auto second = std::chrono::steady_clock::now();
  ASSERT_TRUE(shell::testing::pump_until([&] { return !window->is_visible().value_or(true); }, 3s));
  const auto hidden = std::chrono::steady_clock::now();
  EXPECT_GE(hidden - second, 1050ms);
  EXPECT_LT(hidden - second, 1600ms);
  EXPECT_GE(hidden - first, 1550ms);
}

}  // namespace
}  // namespace zanvel::cursor_halo
