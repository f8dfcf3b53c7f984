#include "core/runtime/task.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "core/runtime/channel.h"
#include "core/runtime/testing.h"
#include "core/runtime/timer.h"

namespace zanvel::runtime {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::run_bounded;
using testing::settle;

class TaskTest : public testing::RuntimeFixture {};

asio::awaitable<int> answer() { co_return 42; }

asio::awaitable<int> throws_runtime_error() {
  throw std::runtime_error("task broke");
  co_return 0;
}

TEST_F(TaskTest, JoinGivesTheValueOrTheFailureMessage) {
  auto ok = spawn(*runtime_, answer());
  auto failed = spawn(*runtime_, throws_runtime_error());
  auto joined_ok = run_bounded(*runtime_, ok.join());
  auto joined_failed = run_bounded(*runtime_, failed.join());
  ASSERT_TRUE(joined_ok && joined_failed);
  EXPECT_EQ(joined_ok->value(), 42);
  ASSERT_FALSE(joined_failed->has_value());
  EXPECT_EQ(joined_failed->error().kind, TaskError::Failed);
  EXPECT_EQ(joined_failed->error().message, "task broke");
  EXPECT_TRUE(ok.is_finished());
}

TEST_F(TaskTest, ResultCanBeTakenOnlyOnce) {
  auto task = spawn(*runtime_, answer());
  ASSERT_TRUE(run_bounded(*runtime_, task.join()));
  auto second = run_bounded(*runtime_, task.join());
  ASSERT_TRUE(second);
  ASSERT_FALSE(second->has_value());
  EXPECT_EQ(second->error().message, "task result already taken");
}

// Reports whether the coroutine saw operation_aborted, then rethrows it so the task ends aborted.
template <class Wait>
asio::awaitable<void> record_abort(std::atomic<bool>& saw_abort, Wait wait) {
  try {
    co_await wait();
  } catch (const boost::system::system_error& e) {
    saw_abort = e.code() == asio::error::operation_aborted;
    throw;
  }
}

TEST_F(TaskTest, AbortCancelsATaskParkedInRecvOrSleep) {
  auto [tx, rx] = channel<int>(1);
  std::atomic<bool> recv_aborted = false;
  std::atomic<bool> sleep_aborted = false;
  auto in_recv = spawn(*runtime_, record_abort(recv_aborted, [&rx]() -> asio::awaitable<void> {
    co_await rx.recv();
  }));
  auto in_sleep = spawn(*runtime_, record_abort(sleep_aborted, []() -> asio::awaitable<void> {
    co_await sleep_for(1h);
  }));
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_FALSE(in_recv.is_finished());
  EXPECT_FALSE(in_sleep.is_finished());

  in_recv.abort();
  in_sleep.abort();
  auto recv_result = run_bounded(*runtime_, in_recv.join());
  auto sleep_result = run_bounded(*runtime_, in_sleep.join());
  ASSERT_TRUE(recv_result && sleep_result);
  EXPECT_EQ(recv_result->error().kind, TaskError::Aborted);
  EXPECT_EQ(sleep_result->error().kind, TaskError::Aborted);
  EXPECT_TRUE(recv_aborted);
  EXPECT_TRUE(sleep_aborted);
  // The aborted receive left the channel usable.
  EXPECT_TRUE(tx.try_send(5));
}

TEST_F(TaskTest, AbortReachesATaskBusyBetweenAwaitsAtItsNextAwait) {
  std::atomic<bool> keep_spinning = true;
  std::atomic<bool> reached_second_await = false;
  auto busy = [&]() -> asio::awaitable<void> {
    while (keep_spinning) {
    }
    reached_second_await = true;
    co_await sleep_for(1h);
  };
  auto task = spawn(*runtime_, busy());
  ASSERT_TRUE(eventually([&] { return !runtime_->is_idle(); }));
  task.abort();
  keep_spinning = false;
  auto result = run_bounded(*runtime_, task.join());
  ASSERT_TRUE(result);
  EXPECT_TRUE(reached_second_await);
  EXPECT_EQ(result->error().kind, TaskError::Aborted);
}

TEST_F(TaskTest, AbortAfterFinishKeepsTheValue) {
  auto task = spawn(*runtime_, answer());
  ASSERT_TRUE(eventually([&] { return task.is_finished(); }));
  task.abort();
  auto result = run_bounded(*runtime_, task.join());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->value(), 42);
}

asio::awaitable<void> forward_one(Receiver<int> in, Sender<int> out) {
  auto value = co_await in.recv();
  co_await out.send(*value + 1);
}

TEST_F(TaskTest, DroppedHandleDetachesButAbortOnDropStopsTheTask) {
  auto [in_tx, in_rx] = channel<int>(1);
  auto [out_tx, out_rx] = channel<int>(1);
  spawn(*runtime_, forward_one(std::move(in_rx), out_tx));
  ASSERT_TRUE(in_tx.try_send(1));
  auto forwarded = run_bounded(*runtime_, out_rx.recv());
  ASSERT_TRUE(forwarded);
  EXPECT_EQ(*forwarded, 2);

  auto [guarded_tx, guarded_rx] = channel<int>(1);
  {
    AbortOnDrop<void> guard(spawn(*runtime_, forward_one(std::move(guarded_rx), out_tx)));
    ASSERT_TRUE(settle(*runtime_));
  }
  // The aborted task dropped its receiver, which closes the channel.
  EXPECT_TRUE(eventually([&] { return guarded_tx.is_closed(); }));
}

TEST_F(TaskTest, ReleasedAbortOnDropNoLongerAborts) {
  auto [tx, rx] = channel<int>(1);
  auto [out_tx, out_rx] = channel<int>(1);
  TaskHandle<void> handle;
  {
    AbortOnDrop<void> guard(spawn(*runtime_, forward_one(std::move(rx), out_tx)));
    handle = guard.release();
  }
  ASSERT_TRUE(tx.try_send(10));
  auto joined = run_bounded(*runtime_, handle.join());
  ASSERT_TRUE(joined);
  EXPECT_TRUE(joined->has_value());
  EXPECT_EQ(out_rx.try_recv(), 11);
}

}  // namespace
}  // namespace zanvel::runtime
