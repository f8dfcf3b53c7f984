#include "audio/device/queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "audio/device/wake.h"

namespace zanvel::audio {
namespace {

TEST(Queue, RefusesPastItsCapacityAndKeepsOrder) {
  for (std::size_t capacity : {1u, 2u, 7u}) {
    auto [tx, rx] = make_queue<int>(capacity);
    for (std::size_t i = 0; i < capacity; ++i) EXPECT_TRUE(tx.try_send(static_cast<int>(i)));
    EXPECT_FALSE(tx.try_send(-1)) << capacity;
    for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(rx.try_recv(), static_cast<int>(i));
    EXPECT_EQ(rx.try_recv(), std::nullopt);
    EXPECT_TRUE(tx.try_send(42));  // room again after draining
    EXPECT_EQ(rx.try_recv(), 42);
  }
}

TEST(Queue, ClosesForTheReceiverAfterTheLastSenderAndDeliversWhatWasSent) {
  auto [tx, rx] = make_queue<int>(4);
  {
    QueueSender<int> copy = tx;
    ASSERT_TRUE(copy.try_send(1));
    QueueSender<int> gone = std::move(tx);
  }
  int item = 0;
  EXPECT_EQ(rx.recv_until(std::nullopt, item), RecvStatus::Item);
  EXPECT_EQ(item, 1);
  EXPECT_EQ(rx.recv_until(std::nullopt, item), RecvStatus::Closed);
}

TEST(Queue, ClosesForSendersWhenTheReceiverIsGone) {
  auto [tx, rx] = make_queue<int>(4);
  { auto dropped = std::move(rx); }
  EXPECT_TRUE(tx.receiver_gone());
  EXPECT_FALSE(tx.try_send(1));
}

TEST(Queue, WaitEndsAtTheDeadlineOrWhenAnItemArrives) {
  auto [tx, rx] = make_queue<int>(4);
  int item = 0;
  EXPECT_EQ(rx.recv_until(steady_now_ns() + 5'000'000, item), RecvStatus::TimedOut);
  std::thread sender([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tx.try_send(7);
  });
  EXPECT_EQ(rx.recv_until(std::nullopt, item), RecvStatus::Item);
  EXPECT_EQ(item, 7);
  sender.join();
}

}  // namespace
}  // namespace zanvel::audio
