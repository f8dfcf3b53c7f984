#include "core/runtime/oneshot.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::runtime {
namespace {

using namespace std::chrono_literals;
using testing::kGuard;
using testing::run_bounded;

TEST(OneshotTest, PlainThreadWaitsForAValueSentFromTheRuntime) {
  auto runtime = Runtime::create({.workers = 1, .blocking_threads = 1});
  ASSERT_TRUE(runtime);
  auto [tx, rx] = oneshot<std::string>();
  spawn(**runtime, [](OneshotSender<std::string> tx) -> asio::awaitable<void> {
    tx.send("from the runtime");
    co_return;
  }(std::move(tx)));
  auto got = rx.wait_for(kGuard);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value(), "from the runtime");
}

TEST(OneshotTest, WaitForGivesNothingWhileUndecided) {
  auto [tx, rx] = oneshot<int>();
  EXPECT_FALSE(rx.wait_for(1ms).has_value());
  EXPECT_TRUE(tx.send(3));
  EXPECT_EQ(rx.wait().value(), 3);
  // The value was taken; what is left is a closed oneshot.
  EXPECT_FALSE(rx.wait().has_value());
}

TEST(OneshotTest, DroppingAnUnsentSenderClosesIt) {
  auto [tx, rx] = oneshot<int>();
  std::thread dropper([tx = std::move(tx)]() mutable { auto dropped = std::move(tx); });
  auto got = rx.wait_for(kGuard);
  dropper.join();
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->has_value());
}

TEST(OneshotTest, SendFailsWhenTheReceiverIsGoneOrAfterTheFirstSend) {
  auto [tx, rx] = oneshot<int>();
  EXPECT_FALSE(tx.is_closed());
  { auto dropped = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(tx.send(1));

  auto [again, keep] = oneshot<int>();
  EXPECT_TRUE(again.send(1));
  EXPECT_FALSE(again.send(2));
  EXPECT_EQ(keep.try_receive()->value(), 1);
}

TEST(OneshotTest, CoroutineReceivesAValueSentFromAPlainThread) {
  auto runtime = Runtime::create({.workers = 2, .blocking_threads = 1});
  ASSERT_TRUE(runtime);
  auto [tx, rx] = oneshot<int>();
  auto receiving = spawn(**runtime, rx.receive());
  ASSERT_TRUE(testing::settle(**runtime));
  EXPECT_FALSE(receiving.is_finished());
  std::thread([tx = std::move(tx)]() mutable { tx.send(8); }).join();
  auto got = run_bounded(**runtime, receiving.join());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value().value(), 8);
}

}  // namespace
}  // namespace zanvel::runtime
