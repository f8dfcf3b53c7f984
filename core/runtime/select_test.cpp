#include "core/runtime/select.h"

#include <atomic>
#include <stdexcept>
#include <string>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "core/runtime/channel.h"
#include "core/runtime/notify.h"
#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "core/runtime/timer.h"

namespace zanvel::runtime {
namespace {

using namespace std::chrono_literals;
using testing::run_bounded;
using testing::settle;

class SelectTest : public testing::RuntimeFixture {};

asio::awaitable<std::string> now_value() { co_return "ready"; }

asio::awaitable<int> recv_noting_abort(Receiver<int>& rx, std::atomic<bool>& aborted) {
  try {
    co_return (co_await rx.recv()).value_or(-1);
  } catch (const boost::system::system_error& e) {
    aborted = e.code() == asio::error::operation_aborted;
    throw;
  }
}

TEST_F(SelectTest, TheFirstToFinishWinsAndTheLoserIsCancelled) {
  auto [tx, rx] = channel<int>(1);
  std::atomic<bool> loser_aborted = false;
  auto outcome = run_bounded(*runtime_, select(recv_noting_abort(rx, loser_aborted), now_value()));
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_EQ(outcome->index(), 1u);
  EXPECT_EQ(std::get<1>(*outcome), "ready");
  EXPECT_TRUE(loser_aborted);
  // The cancelled receive is gone from the channel: a value sent now stays for the next recv.
  ASSERT_TRUE(tx.try_send(4));
  EXPECT_EQ(rx.try_recv(), 4);
}

asio::awaitable<int> fails_now() {
  throw std::runtime_error("winner failed");
  co_return 0;
}

TEST_F(SelectTest, AWinnersExceptionIsRethrownWithoutWaitingForTheLoser) {
  auto raced = [&]() -> asio::awaitable<std::string> {
    try {
      co_await select(sleep_for(1h), fails_now());
    } catch (const std::runtime_error& e) {
      co_return e.what();
    }
    co_return "no exception";
  };
  auto outcome = run_bounded(*runtime_, raced());
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, "winner failed");
}

TEST_F(SelectTest, VoidBranchesBecomeMonostate) {
  Notify notify;
  auto raced = spawn(*runtime_, select(sleep_for(1h), notify.notified()));
  ASSERT_TRUE(settle(*runtime_));
  notify.notify_waiters();
  auto outcome = run_bounded(*runtime_, raced.join());
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->has_value());
  EXPECT_EQ((*outcome)->index(), 1u);
}

TEST_F(SelectTest, AbortingTheSelectingTaskCancelsBothBranches) {
  auto [tx, rx] = channel<int>(1);
  std::atomic<bool> recv_aborted = false;
  auto raced = spawn(*runtime_, select(recv_noting_abort(rx, recv_aborted), sleep_for(1h)));
  ASSERT_TRUE(settle(*runtime_));
  raced.abort();
  auto outcome = run_bounded(*runtime_, raced.join());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error().kind, TaskError::Aborted);
  EXPECT_TRUE(recv_aborted);
}

TEST_F(SelectTest, TimeoutGivesTheValueOrTimedOut) {
  auto quick = run_bounded(*runtime_, timeout(1h, now_value()));
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->value(), "ready");

  auto [tx, rx] = channel<int>(1);
  auto slow = run_bounded(*runtime_, timeout(1ms, rx.recv()));
  ASSERT_TRUE(slow);
  EXPECT_FALSE(slow->has_value());

  auto slow_void = run_bounded(*runtime_, timeout(1ms, sleep_for(1h)));
  ASSERT_TRUE(slow_void);
  EXPECT_FALSE(slow_void->has_value());
}

TEST_F(SelectTest, TimeoutRethrowsTheOperationsException) {
  auto outcome = run_bounded(*runtime_, timeout(1h, fails_now()));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "winner failed");
}

}  // namespace
}  // namespace zanvel::runtime
