#include "core/input_tools/pointer_halo.h"

#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"
#include "core/input_tools/fake_glide_clock_for_tests.h"

namespace zanvel::input_tools {
namespace {

using desktop::InputActionError;
using desktop::MoveAction;
using desktop::PointerAction;

constexpr ScreenFrame kHaloFrame{0, 0, 1000, 1000, 1, 5};

class PointerHaloTest : public ::testing::Test {
 protected:
  PointerHaloTest() {
    screen_->set_displays({{"main", {0, 0, 1000, 1000}, 1.0, 5}});
    tools_ = std::make_unique<InputTools>(
        InputTools::Ports{pointer_, nullptr, nullptr, screen_,
                          [this](const HaloEvent& event) { halo_.push_back(event); }, clock_});
  }

  std::size_t count_moves() const {
    std::size_t moves = 0;
    for (const auto& done : pointer_->performed()) {
      moves += std::holds_alternative<MoveAction>(done.action) ? 1 : 0;
    }
    return moves;
  }

  std::shared_ptr<desktop::MemoryPointer> pointer_ = std::make_shared<desktop::MemoryPointer>();
  std::shared_ptr<desktop::MemoryScreen> screen_ = std::make_shared<desktop::MemoryScreen>();
  std::shared_ptr<FakeGlideClock> clock_ = std::make_shared<FakeGlideClock>();
  std::vector<HaloEvent> halo_;
  std::unique_ptr<InputTools> tools_;
};

TEST(GlidePlan, DurationAndStepsFollowDistance) {
  struct Case {
    double distance;
    double seconds;
    int steps;
  };
  const Case cases[] = {{2.5, 0.1205, 14}, {100, 0.14, 16}, {500, 0.22, 26}, {2000, 0.3, 36}};
  for (const Case& c : cases) {
    const auto plan = pointer_halo::plan_glide(c.distance);
    EXPECT_NEAR(plan.seconds, c.seconds, 1e-9) << c.distance;
    EXPECT_EQ(plan.steps, c.steps) << c.distance;
  }
}

TEST_F(PointerHaloTest, ShortDistanceMakesOnlyTheFinalMoveThenPulseAndClick) {
  screen_->set_cursor(desktop::CursorPoint{500, 500});
  const desktop::ClickAction click{1, desktop::MouseButton::Left, {501, 500}};
  ASSERT_TRUE(pointer_halo::perform(*tools_, click, kHaloFrame).has_value());
  const auto performed = pointer_->performed();
  ASSERT_EQ(performed.size(), 2u);
  EXPECT_EQ(performed[0].action, PointerAction(MoveAction{{501, 500}}));
  EXPECT_EQ(performed[1].action, PointerAction(click));
  ASSERT_EQ(halo_.size(), 2u);
  EXPECT_EQ(halo_[0].press, HaloPress::Released);
  EXPECT_EQ(halo_[1].press, HaloPress::Pressed);
  EXPECT_EQ(halo_[1].point, (DesktopPoint{501, 500}));
  EXPECT_NEAR(clock_->elapsed_seconds(), 0.07, 1e-9);
}

TEST_F(PointerHaloTest, GlideEasesToTheTargetWithinItsDuration) {
  screen_->set_cursor(desktop::CursorPoint{100, 100});
  ASSERT_TRUE(pointer_halo::perform(*tools_, MoveAction{{200, 100}}, kHaloFrame).has_value());
  // 16 glide steps and the final move; the halo also shows the start.
  EXPECT_EQ(count_moves(), 17u);
  EXPECT_EQ(halo_.size(), 18u);
  EXPECT_EQ(halo_.front().point, (DesktopPoint{100, 100}));
  EXPECT_EQ(halo_.back().point, (DesktopPoint{200, 100}));
  for (std::size_t i = 1; i < halo_.size(); ++i) EXPECT_GE(halo_[i].point.x, halo_[i - 1].point.x);
  EXPECT_NEAR(clock_->elapsed_seconds(), 0.14, 1e-6);
  EXPECT_EQ(clock_->sleeps.size(), 16u);
}

TEST_F(PointerHaloTest, FirstActionWithoutAnyKnownPositionDoesNotGlide) {
  ASSERT_TRUE(pointer_halo::perform(*tools_, MoveAction{{900, 900}}, kHaloFrame).has_value());
  EXPECT_EQ(count_moves(), 1u);
  EXPECT_EQ(clock_->elapsed_seconds(), 0.0);
}

TEST_F(PointerHaloTest, NextGlideStartsWhereTheDragEnded) {
  ASSERT_TRUE(pointer_halo::perform(*tools_, desktop::DragAction{{100, 100}, {900, 900}}, kHaloFrame)
                  .has_value());
  halo_.clear();
  ASSERT_TRUE(pointer_halo::perform(*tools_, MoveAction{{100, 900}}, kHaloFrame).has_value());
  EXPECT_EQ(halo_.front().point, (DesktopPoint{900, 900}));
}

TEST_F(PointerHaloTest, StepsOffEveryDisplaySendNothingButKeepTheTiming) {
  screen_->set_displays({});
  screen_->set_cursor(desktop::CursorPoint{0, 0});
  ASSERT_TRUE(pointer_halo::perform(*tools_, MoveAction{{1000, 0}}, kHaloFrame).has_value());
  EXPECT_EQ(count_moves(), 1u);
  EXPECT_NEAR(clock_->elapsed_seconds(), 0.3, 1e-6);
}

TEST_F(PointerHaloTest, GlideCrossesDisplaysAddressingEach) {
  screen_->set_displays(
      {{"left", {0, 0, 1000, 1000}, 1.0, 5}, {"right", {1000, 0, 1000, 1000}, 1.0, 6}});
  screen_->set_cursor(desktop::CursorPoint{500, 500});
  const ScreenFrame right{1000, 0, 1000, 1000, 2, 6};
  ASSERT_TRUE(pointer_halo::perform(*tools_, MoveAction{{500, 500}}, right).has_value());
  bool saw_left = false;
  bool saw_right = false;
  for (const auto& done : pointer_->performed()) {
    saw_left = saw_left || done.display == 5;
    saw_right = saw_right || done.display == 6;
  }
  EXPECT_TRUE(saw_left);
  EXPECT_TRUE(saw_right);
}

TEST_F(PointerHaloTest, FailingStepStopsBeforeTheClick) {
  screen_->set_cursor(desktop::CursorPoint{0, 0});
  pointer_->fail_after(3, InputActionError::failed("send input", "rejected"));
  const auto result = pointer_halo::perform(
      *tools_, desktop::ClickAction{1, desktop::MouseButton::Left, {900, 900}}, kHaloFrame);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "send input failed: rejected");
  EXPECT_EQ(pointer_->performed().size(), 3u);
  for (const auto& event : halo_) EXPECT_EQ(event.press, HaloPress::Released);
}

TEST_F(PointerHaloTest, KeyboardActionsNeverMoveOrShowTheHalo) {
  screen_->set_cursor(desktop::CursorPoint{0, 0});
  ASSERT_TRUE(pointer_halo::perform(*tools_, desktop::TypeTextAction{"hi"}, kHaloFrame).has_value());
  ASSERT_TRUE(pointer_halo::perform(*tools_, desktop::PressKeysAction{}, kHaloFrame).has_value());
  EXPECT_EQ(count_moves(), 0u);
  EXPECT_TRUE(halo_.empty());
}

}  // namespace
}  // namespace zanvel::input_tools
