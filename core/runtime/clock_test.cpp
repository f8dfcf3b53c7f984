#include "core/runtime/clock.h"

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/channel.h"
#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "core/runtime/timer.h"

namespace zanvel::runtime {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::run_bounded;
using testing::settle;

// The clock is process-wide: every test leaves it running.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { runtime_ = make_runtime(2); }
  void TearDown() override { clock::resume(); }

  static std::unique_ptr<Runtime> make_runtime(std::size_t workers) {
    auto created = Runtime::create({.workers = workers, .blocking_threads = 1});
    EXPECT_TRUE(created) << created.error().message;
    return std::move(*created);
  }

  std::unique_ptr<Runtime> runtime_;
};

asio::awaitable<void> sleep_then_report(Clock::duration duration, int id, Sender<int> woke) {
  co_await sleep_for(duration);
  co_await woke.send(id);
}

TEST_F(ClockTest, AdvanceFiresTheTimersThatBecameDueInDeadlineOrder) {
  auto single = make_runtime(1);
  clock::pause();
  ASSERT_TRUE(clock::is_paused());
  auto start = now();
  auto [tx, rx] = channel<int>(8);
  for (auto [duration, id] : {std::pair{30ms, 30}, {10ms, 10}, {20ms, 20}, {10ms, 11}}) {
    spawn(*single, sleep_then_report(duration, id, tx));
  }
  ASSERT_TRUE(settle(*single));
  EXPECT_EQ(rx.try_recv(), std::nullopt);

  clock::advance(15ms);
  EXPECT_EQ(now() - start, 15ms);
  ASSERT_TRUE(settle(*single));
  std::vector<int> woke;
  while (auto id = rx.try_recv()) {
    woke.push_back(*id);
  }
  EXPECT_EQ(woke, (std::vector<int>{10, 11}));

  clock::advance(1h);
  ASSERT_TRUE(settle(*single));
  while (auto id = rx.try_recv()) {
    woke.push_back(*id);
  }
  EXPECT_EQ(woke, (std::vector<int>{10, 11, 20, 30}));
}

TEST_F(ClockTest, AutoAdvanceFinishesAnHourLongSleepWithoutWaitingForIt) {
  clock::pause(AutoAdvance::On, *runtime_);
  auto virtual_start = now();
  auto real_start = std::chrono::steady_clock::now();
  ASSERT_TRUE(run_bounded(*runtime_, sleep_for(1h)));
  EXPECT_GE(now() - virtual_start, 1h);
  EXPECT_LT(std::chrono::steady_clock::now() - real_start, 1h);
}

TEST_F(ClockTest, AutoAdvanceWithoutARuntimeWatchesEveryRuntime) {
  clock::pause(AutoAdvance::On);
  auto virtual_start = now();
  ASSERT_TRUE(run_bounded(*runtime_, sleep_for(2h)));
  EXPECT_GE(now() - virtual_start, 2h);
}

TEST_F(ClockTest, AutoAdvanceDoesNotSkipPastATaskBusyOnTheRuntime) {
  clock::pause(AutoAdvance::On, *runtime_);
  auto start = now();
  std::atomic<bool> release = false;
  std::atomic<bool> busy_done = false;
  Clock::time_point busy_finished_at{};
  auto busy = [&]() -> asio::awaitable<void> {
    while (!release) {
    }
    busy_finished_at = now();
    busy_done = true;
    co_return;
  };
  auto sleeper = [&]() -> asio::awaitable<bool> {
    co_await sleep_for(1h);
    co_return busy_done.load();
  };
  // The busy task goes first so that the runtime is never idle before it is released.
  auto spinning = spawn(*runtime_, busy());
  auto sleeping = spawn(*runtime_, sleeper());
  // Give the watcher many polls in which it must see the runtime busy.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sleeping.is_finished());
  release = true;
  auto woke = run_bounded(*runtime_, sleeping.join());
  ASSERT_TRUE(woke);
  EXPECT_TRUE(woke->value());
  ASSERT_TRUE(eventually([&] { return spinning.is_finished(); }));
  EXPECT_LT(busy_finished_at - start, 1h);
}

TEST_F(ClockTest, ResumeGoesOnFromThePausedTime) {
  clock::pause();
  auto paused_at = now();
  clock::advance(1h);
  clock::resume();
  EXPECT_FALSE(clock::is_paused());
  auto resumed = now();
  EXPECT_GE(resumed - paused_at, 1h);
  // Real timers work again from the new time.
  ASSERT_TRUE(run_bounded(*runtime_, sleep_for(1ms)));
  EXPECT_GT(now(), resumed);
}

TEST_F(ClockTest, PausingMovesASleepThatStartedOnRealTime) {
  auto sleeping = spawn(*runtime_, sleep_for(1h));
  ASSERT_TRUE(settle(*runtime_));
  clock::pause();
  clock::advance(1h);
  EXPECT_TRUE(run_bounded(*runtime_, sleeping.join()));
}

asio::awaitable<TimerWait> wait_on(Timer& timer) { co_return co_await timer.async_wait(); }

TEST_F(ClockTest, RearmingATimerMovesItsWaiterToTheNewExpiry) {
  clock::pause();
  Timer timer(10ms);
  auto waiting = spawn(*runtime_, wait_on(timer));
  ASSERT_TRUE(settle(*runtime_));
  clock::advance(5ms);
  timer.expires_after(20ms);
  clock::advance(10ms);
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_FALSE(waiting.is_finished());
  clock::advance(10ms);
  auto woke = run_bounded(*runtime_, waiting.join());
  ASSERT_TRUE(woke);
  EXPECT_EQ(woke->value(), TimerWait::Expired);
}

TEST_F(ClockTest, TimerCancelWakesCurrentWaitersOnly) {
  clock::pause();
  Timer timer;
  EXPECT_EQ(timer.expiry(), Clock::time_point::max());
  auto first = spawn(*runtime_, wait_on(timer));
  ASSERT_TRUE(settle(*runtime_));
  // An unarmed timer never expires, however far the clock moves.
  clock::advance(1000h);
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_FALSE(first.is_finished());
  EXPECT_EQ(timer.cancel(), 1u);
  EXPECT_EQ(run_bounded(*runtime_, first.join()).value().value(), TimerWait::Cancelled);

  auto second = spawn(*runtime_, wait_on(timer));
  ASSERT_TRUE(settle(*runtime_));
  timer.expires_after(1ms);
  clock::advance(1ms);
  EXPECT_EQ(run_bounded(*runtime_, second.join()).value().value(), TimerWait::Expired);
}

TEST_F(ClockTest, AbortingAPausedSleepTakesItOffTheQueue) {
  clock::pause();
  auto sleeping = spawn(*runtime_, sleep_for(5h));
  ASSERT_TRUE(settle(*runtime_));
  sleeping.abort();
  auto aborted = run_bounded(*runtime_, sleeping.join());
  ASSERT_TRUE(aborted);
  EXPECT_EQ(aborted->error().kind, TaskError::Aborted);

  // With the sleep still queued, auto-advance would jump to it within a few polls.
  auto before = now();
  clock::pause(AutoAdvance::On, *runtime_);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(now(), before);
}

// On real time the clock thread sleeps until the earliest timer: one armed later but due sooner
// than the one it sleeps for wakes it, and the later one stays queued.
TEST_F(ClockTest, ATimerArmedLaterButDueEarlierFiresFirst) {
  auto [tx, rx] = channel<int>(8);
  auto late = spawn(*runtime_, sleep_then_report(1h, 1, tx));
  ASSERT_TRUE(settle(*runtime_));
  spawn(*runtime_, sleep_then_report(20ms, 2, tx));
  std::optional<int> first;
  ASSERT_TRUE(eventually([&] { return (first = rx.try_recv()).has_value(); })) << "the earlier timer never fired";
  EXPECT_EQ(first, 2);
  EXPECT_FALSE(late.is_finished());
  late.abort();
}

}  // namespace
}  // namespace zanvel::runtime
