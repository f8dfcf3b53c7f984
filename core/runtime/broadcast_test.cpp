#include "core/runtime/broadcast.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::runtime {
namespace {

using testing::run_bounded;
using testing::settle;

class BroadcastTest : public testing::RuntimeFixture {};

TEST(BroadcastSendTest, CountsReceiversAndDropsValuesNobodyHears) {
  BroadcastSender<int> tx(4);
  EXPECT_EQ(tx.send(1), 0u);
  auto a = tx.subscribe();
  auto b = tx.subscribe();
  EXPECT_EQ(tx.send(2), 2u);
  { auto dropped = std::move(b); }
  EXPECT_EQ(tx.send(3), 1u);
  EXPECT_EQ(a.try_recv().value(), 2);
  EXPECT_EQ(a.try_recv().value(), 3);
  EXPECT_EQ(a.try_recv().error().kind, RecvError::Empty);
}

TEST(BroadcastSendTest, SubscriberSeesOnlyLaterValues) {
  BroadcastSender<int> tx(4);
  auto early = tx.subscribe();
  tx.send(1);
  auto late = tx.subscribe();
  tx.send(2);
  EXPECT_EQ(early.try_recv().value(), 1);
  EXPECT_EQ(late.try_recv().value(), 2);
  EXPECT_EQ(late.try_recv().error().kind, RecvError::Empty);
}

TEST(BroadcastLagTest, LaggingReceiverLearnsHowManyItLostAndGoesOnWithTheOldestKept) {
  BroadcastSender<int> tx(3);
  auto slow = tx.subscribe();
  auto fast = tx.subscribe();
  for (int value = 1; value <= 5; ++value) {
    tx.send(value);
    EXPECT_EQ(fast.try_recv().value(), value);
  }
  auto lagged = slow.try_recv();
  ASSERT_FALSE(lagged);
  EXPECT_EQ(lagged.error().kind, RecvError::Lagged);
  EXPECT_EQ(lagged.error().missed, 2u);
  std::vector<int> rest;
  while (auto value = slow.try_recv()) {
    rest.push_back(*value);
  }
  EXPECT_EQ(rest, (std::vector<int>{3, 4, 5}));
}

TEST_F(BroadcastTest, ParkedReceiversAllGetTheValue) {
  BroadcastSender<int> tx(2);
  auto first = tx.subscribe();
  auto second = tx.subscribe();
  auto receive = [](BroadcastReceiver<int>& rx) -> asio::awaitable<int> {
    co_return (co_await rx.recv()).value();
  };
  auto a = spawn(*runtime_, receive(first));
  auto b = spawn(*runtime_, receive(second));
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_FALSE(a.is_finished() || b.is_finished());
  EXPECT_EQ(tx.send(9), 2u);
  EXPECT_EQ(run_bounded(*runtime_, a.join()).value().value(), 9);
  EXPECT_EQ(run_bounded(*runtime_, b.join()).value().value(), 9);
}

TEST_F(BroadcastTest, ClosedOnlyOnceEverySenderIsGoneAndNothingIsLeft) {
  BroadcastSender<int> tx(4);
  auto copy = tx;
  auto rx = tx.subscribe();
  tx.send(1);
  { auto dropped = std::move(tx); }
  auto recv = [](BroadcastReceiver<int>& rx) -> asio::awaitable<std::expected<int, RecvError>> {
    co_return co_await rx.recv();
  };
  EXPECT_EQ(run_bounded(*runtime_, recv(rx)).value().value(), 1);
  auto parked = spawn(*runtime_, recv(rx));
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_FALSE(parked.is_finished());
  { auto dropped = std::move(copy); }
  auto closed = run_bounded(*runtime_, parked.join());
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->value().error().kind, RecvError::Closed);
}

}  // namespace
}  // namespace zanvel::runtime
