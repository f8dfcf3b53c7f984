#include "core/runtime/notify.h"

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::runtime {
namespace {

using testing::run_bounded;
using testing::settle;

class NotifyTest : public testing::RuntimeFixture {};

TEST_F(NotifyTest, WakesEveryCurrentWaiterAndLeavesNothingBehind) {
  Notify notify;
  std::vector<TaskHandle<void>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(spawn(*runtime_, notify.notified()));
  }
  ASSERT_TRUE(settle(*runtime_));
  notify.notify_waiters();
  for (auto& waiter : waiters) {
    EXPECT_TRUE(run_bounded(*runtime_, waiter.join()));
  }

  auto late = spawn(*runtime_, notify.notified());
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_FALSE(late.is_finished());
  notify.notify_waiters();
  EXPECT_TRUE(run_bounded(*runtime_, late.join()));
}

TEST_F(NotifyTest, AWaitTakenBeforeTheNotifyIsNotLost) {
  Notify notify;
  auto wake = notify.notified();
  notify.notify_waiters();
  EXPECT_TRUE(run_bounded(*runtime_, std::move(wake)));
}

TEST_F(NotifyTest, DestroyingTheNotifyWakesItsWaiters) {
  auto notify = std::make_unique<Notify>();
  auto waiter = spawn(*runtime_, notify->notified());
  ASSERT_TRUE(settle(*runtime_));
  notify.reset();
  EXPECT_TRUE(run_bounded(*runtime_, waiter.join()));
}

}  // namespace
}  // namespace zanvel::runtime
