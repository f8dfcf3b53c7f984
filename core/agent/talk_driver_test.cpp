#include "core/agent/talk_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>
#include <mutex>

#include "core/agent/scripted_talk_key.h"
#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "core/runtime/timer.h"

namespace zanvel::agent {
namespace {

using desktop::TalkKeyKind;
using runtime::testing::eventually;
using runtime::testing::settle;
using namespace std::chrono_literals;

using DriverResult = std::expected<void, desktop::InputActionError>;

// Runs the driver over a ScriptedTalkKey on a paused clock that the test moves by hand.
class TalkDriver : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    runtime::clock::pause();
  }
  void TearDown() override { runtime::clock::resume(); }

  void start() {
    auto [sender, receiver] = runtime::channel<TalkGesture>(kGestureQueueCapacity);
    gestures_.emplace(std::move(receiver));
    auto route = [this] {
      std::lock_guard lock(mutex_);
      ++routes_asked_;
      return editor_ ? TalkRoute::Editor : route_;
    };
    auto work = [](ScriptedTalkKey& key, TalkRouteFunction route, runtime::Sender<TalkGesture> out,
                   std::promise<DriverResult> done) -> boost::asio::awaitable<void> {
      done.set_value(co_await run_talk_driver(key, std::move(route), std::move(out)));
    };
    result_ = done_.get_future();
    runtime::spawn(*runtime_, work(key_, route, std::move(sender), std::move(done_)));
    ASSERT_TRUE(eventually([&] { return key_.running(); }));
  }

  // Pushes an event and lets the driver take it.
  void push(TalkKeyKind kind) {
    ASSERT_TRUE(key_.push(kind));
    ASSERT_TRUE(settle(*runtime_));
  }
  void advance(std::chrono::milliseconds by) {
    runtime::clock::advance(by);
    ASSERT_TRUE(settle(*runtime_));
  }
  std::vector<TalkGesture> taken() {
    std::vector<TalkGesture> out;
    while (auto gesture = gestures_->try_recv()) {
      out.push_back(*gesture);
    }
    return out;
  }
  bool ended() { return result_.wait_for(5s) == std::future_status::ready; }

  ScriptedTalkKey key_;
  std::mutex mutex_;
  TalkRoute route_ = TalkRoute::Voice;
  bool editor_ = false;
  int routes_asked_ = 0;
  std::optional<runtime::Receiver<TalkGesture>> gestures_;
  std::promise<DriverResult> done_;
  std::future<DriverResult> result_;
};

TEST_F(TalkDriver, PlaysTheTalkSelfTestScript) {
  route_ = TalkRoute::Field;
  start();
  push(TalkKeyKind::Press);
  advance(100ms);
  push(TalkKeyKind::Release);
  advance(449ms);
  EXPECT_TRUE(taken().empty());
  advance(1ms);
  EXPECT_EQ(taken(), std::vector{TalkGesture::Toggle});

  for (int tap = 0; tap < 2; ++tap) {
    push(TalkKeyKind::Press);
    advance(50ms);
    push(TalkKeyKind::Release);
    advance(50ms);
  }
  EXPECT_EQ(taken(), std::vector{TalkGesture::Edit});

  editor_ = true;
  push(TalkKeyKind::Press);
  push(TalkKeyKind::Release);
  EXPECT_EQ(taken(), std::vector{TalkGesture::SendEdit});

  editor_ = false;
  push(TalkKeyKind::Press);
  advance(399ms);
  EXPECT_TRUE(taken().empty());
  advance(1ms);
  EXPECT_EQ(taken(), std::vector{TalkGesture::HoldStarted});
  advance(300ms);
  push(TalkKeyKind::Release);
  EXPECT_EQ(taken(), std::vector{TalkGesture::HoldReleased});
}

TEST_F(TalkDriver, HandlesQueuedEventsBeforeTheClock) {
  start();
  // Both events wait in the channel while the clock moves 500 ms in one step.
  ASSERT_TRUE(key_.push(TalkKeyKind::Press));
  runtime::clock::advance(300ms);
  ASSERT_TRUE(key_.push(TalkKeyKind::Release));
  advance(200ms);
  EXPECT_TRUE(taken().empty()) << "a tap, not a hold";
  advance(250ms);
  EXPECT_EQ(taken(), std::vector{TalkGesture::Toggle});
}

TEST_F(TalkDriver, TakesAKeyAsItArrivesWithoutTheClockMoving) {
  start();
  advance(2ms);
  ASSERT_TRUE(key_.push(TalkKeyKind::Press));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex_);
    return routes_asked_ == 1;
  }, 2s)) << "the press waited for the clock";
  // The hold still counts from the press's own instant.
  advance(399ms);
  EXPECT_TRUE(taken().empty());
  advance(1ms);
  EXPECT_EQ(taken(), std::vector{TalkGesture::HoldStarted});
}

// A release stamped just before the hold deadline, still in the channel when the clock reaches
// the deadline, is a tap. The clock moves straight on, so the driver may be woken by the key and
// by the deadline at once; repeated to give that race its chances.
TEST_F(TalkDriver, AReleaseQueuedJustBeforeTheDeadlineIsATap) {
  start();
  for (int round = 0; round < 10; ++round) {
    push(TalkKeyKind::Press);
    advance(kTalkHoldThreshold - 1ms);
    ASSERT_TRUE(key_.push(TalkKeyKind::Release));
    runtime::clock::advance(1ms);  // the deadline, with no settling after the release
    ASSERT_TRUE(settle(*runtime_));
    EXPECT_TRUE(taken().empty()) << "round " << round << ": a tap, not a hold";
    advance(kTalkDoubleTapWindow);
    EXPECT_EQ(taken(), std::vector{TalkGesture::Toggle}) << "round " << round;
  }
}

// With no key and no deadline pending the driver sleeps however far the clock moves: fresh, and
// after each kind of gesture has ended. The clock auto-advances to the next timer whenever the
// runtime is idle, so an hour's sleep ends in one jump only when the driver holds no timer
// before it; a driver that woke on a period would need a jump for every period.
TEST_F(TalkDriver, DoesNotWakeWithNoKeyAndNoDeadlinePending) {
  start();
  ASSERT_TRUE(settle(*runtime_));
  const auto sleeps = [&](const char* after) {
    runtime::clock::pause(runtime::AutoAdvance::On, *runtime_);
    const auto from = runtime::now();
    const auto slept = runtime::testing::run_bounded(*runtime_, runtime::sleep_for(1h), 5s);
    runtime::clock::pause(runtime::AutoAdvance::Off);
    EXPECT_TRUE(slept) << "the clock did not reach the hour " << after;
    EXPECT_EQ(runtime::now() - from, 1h) << after;
    EXPECT_TRUE(taken().empty()) << after;
  };
  sleeps("before any key");
  push(TalkKeyKind::Press);
  push(TalkKeyKind::Release);
  advance(kTalkDoubleTapWindow);
  EXPECT_EQ(taken(), std::vector{TalkGesture::Toggle});
  sleeps("after a tap");
  push(TalkKeyKind::Press);
  advance(kTalkHoldThreshold);
  push(TalkKeyKind::Release);
  EXPECT_EQ(taken(), (std::vector{TalkGesture::HoldStarted, TalkGesture::HoldReleased}));
  sleeps("after a hold");
}

TEST_F(TalkDriver, AsksTheRouteOnlyForPressesThatStartAGesture) {
  start();
  push(TalkKeyKind::Press);
  push(TalkKeyKind::Press);
  advance(500ms);
  push(TalkKeyKind::Press);
  push(TalkKeyKind::Release);
  EXPECT_EQ(routes_asked_, 1);
  EXPECT_EQ(taken(), (std::vector{TalkGesture::HoldStarted, TalkGesture::HoldReleased}));
}

// A key whose events, stamped in the past, all wait in the channel before the driver first
// looks; then the key ends.
class RecordedTalkKey : public desktop::TalkKeyPort {
 public:
  explicit RecordedTalkKey(std::vector<desktop::TalkKeyEvent> events) : events_(std::move(events)) {}
  desktop::PortResult<std::unique_ptr<desktop::TalkKeyGuard>> start(
      runtime::Sender<desktop::TalkKeyEvent> events) override {
    for (const auto& event : events_) {
      EXPECT_TRUE(events.try_send(event));
    }
    return std::make_unique<desktop::TalkKeyGuard>();
  }

 private:
  std::vector<desktop::TalkKeyEvent> events_;
};

TEST_F(TalkDriver, TheFinalTickOfAnEndedKeyComesAfterEveryQueuedEvent) {
  struct Case {
    const char* name;
    std::chrono::milliseconds press_ago;
    std::chrono::milliseconds release_ago;
    std::vector<TalkGesture> expected;
  };
  const std::vector<Case> cases = {
      {"a tap whose double-tap window has passed", 600ms, 500ms, {TalkGesture::Toggle}},
      {"a tap still in its window, though its press is older than a hold", 500ms, 200ms, {}},
      {"a hold", 900ms, 400ms, {TalkGesture::HoldStarted, TalkGesture::HoldReleased}},
  };
  for (const auto& c : cases) {
    const auto now = runtime::now();
    RecordedTalkKey key({{TalkKeyKind::Press, now - c.press_ago}, {TalkKeyKind::Release, now - c.release_ago}});
    auto [sender, receiver] = runtime::channel<TalkGesture>(kGestureQueueCapacity);
    auto result = runtime::testing::run_bounded(
        *runtime_, run_talk_driver(key, [] { return TalkRoute::Voice; }, std::move(sender)));
    ASSERT_TRUE(result) << c.name;
    EXPECT_TRUE(*result) << c.name;
    std::vector<TalkGesture> out;
    while (auto gesture = receiver.try_recv()) {
      out.push_back(*gesture);
    }
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST_F(TalkDriver, EndsAndStopsTheKeyWhenTheGestureReceiverGoes) {
  start();
  ASSERT_TRUE(settle(*runtime_));
  gestures_.reset();
  ASSERT_TRUE(key_.push(TalkKeyKind::Press));  // its next wake-up finds the receiver gone
  ASSERT_TRUE(ended());
  EXPECT_TRUE(result_.get());
  EXPECT_FALSE(key_.running());
}

TEST_F(TalkDriver, ASecondStartClosesTheFirstDriversKey) {
  start();
  auto [sender, receiver] = runtime::channel<desktop::TalkKeyEvent>(4);
  ASSERT_TRUE(key_.start(std::move(sender)));
  EXPECT_TRUE(ended());
}

class FailingTalkKey : public desktop::TalkKeyPort {
 public:
  desktop::PortResult<std::unique_ptr<desktop::TalkKeyGuard>> start(
      runtime::Sender<desktop::TalkKeyEvent>) override {
    return std::unexpected(desktop::InputActionError::unavailable("talk key", "no X display"));
  }
};

TEST_F(TalkDriver, ReturnsTheStartError) {
  FailingTalkKey key;
  auto [sender, receiver] = runtime::channel<TalkGesture>(kGestureQueueCapacity);
  auto result = runtime::testing::run_bounded(
      *runtime_, run_talk_driver(key, [] { return TalkRoute::Voice; }, std::move(sender)));
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().message(), "talk key is not available here: no X display");
}

}  // namespace
}  // namespace zanvel::agent
