#include "core/runtime/channel.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::runtime {
namespace {

using testing::eventually;
using testing::run_bounded;
using testing::settle;

class ChannelTest : public testing::RuntimeFixture {};

asio::awaitable<bool> send_ok(Sender<int> tx, int value) {
  co_return (co_await tx.send(value)).has_value();
}

TEST_F(ChannelTest, ThirdSendIntoChannelOfTwoWaitsForARecv) {
  auto [tx, rx] = channel<int>(2);
  ASSERT_TRUE(run_bounded(*runtime_, send_ok(tx, 1)).value());
  ASSERT_TRUE(run_bounded(*runtime_, send_ok(tx, 2)).value());
  auto third = spawn(*runtime_, send_ok(tx, 3));
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_FALSE(third.is_finished());

  EXPECT_EQ(rx.try_recv(), 1);
  auto sent = run_bounded(*runtime_, third.join());
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->value());
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv(), 3);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST_F(ChannelTest, WaitingSendersAreServedInArrivalOrder) {
  auto [tx, rx] = channel<int>(1);
  ASSERT_TRUE(tx.try_send(0));
  std::vector<TaskHandle<bool>> senders;
  for (int value = 1; value <= 3; ++value) {
    senders.push_back(spawn(*runtime_, send_ok(tx, value)));
    ASSERT_TRUE(settle(*runtime_));
  }
  std::vector<int> received;
  auto drain = [&]() -> asio::awaitable<void> {
    for (int i = 0; i < 4; ++i) {
      received.push_back(*co_await rx.recv());
    }
  };
  ASSERT_TRUE(run_bounded(*runtime_, drain()));
  EXPECT_EQ(received, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ChannelTest, DroppingTheReceiverFailsWaitingAndLaterSends) {
  auto [tx, rx] = channel<int>(1);
  ASSERT_TRUE(tx.try_send(1));
  auto waiting = spawn(*runtime_, send_ok(tx, 2));
  ASSERT_TRUE(settle(*runtime_));
  { auto dropped = std::move(rx); }
  auto woken = run_bounded(*runtime_, waiting.join());
  ASSERT_TRUE(woken);
  EXPECT_FALSE(woken->value());
  EXPECT_TRUE(tx.is_closed());
  EXPECT_FALSE(run_bounded(*runtime_, send_ok(tx, 3)).value());
}

TEST_F(ChannelTest, CloseRefusesSendsButKeepsWhatIsBuffered) {
  auto [tx, rx] = channel<int>(4);
  ASSERT_TRUE(tx.try_send(1));
  rx.close();
  EXPECT_EQ(tx.try_send(2).error(), TrySendError::Closed);
  EXPECT_EQ(run_bounded(*runtime_, rx.recv()).value(), 1);
  EXPECT_EQ(run_bounded(*runtime_, rx.recv()).value(), std::nullopt);
}

TEST_F(ChannelTest, RecvEndsOnlyWhenEverySenderIsGoneAndTheBufferIsEmpty) {
  auto [tx, rx] = channel<std::string>(4);
  auto second = tx;
  ASSERT_TRUE(tx.try_send("left over"));
  { auto dropped = std::move(tx); }
  auto receiving = spawn(*runtime_, [](Receiver<std::string>& rx) -> asio::awaitable<std::vector<std::string>> {
    std::vector<std::string> got;
    while (auto value = co_await rx.recv()) {
      got.push_back(*value);
    }
    co_return got;
  }(rx));
  ASSERT_TRUE(settle(*runtime_));
  // One sender copy is still alive: the receiver drained the buffer and waits.
  EXPECT_FALSE(receiving.is_finished());
  ASSERT_TRUE(second.try_send("from the copy"));
  { auto dropped = std::move(second); }
  auto got = run_bounded(*runtime_, receiving.join());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->value(), (std::vector<std::string>{"left over", "from the copy"}));
}

TEST(ChannelTrySendTest, ReportsFullAndClosed) {
  auto [tx, rx] = channel<int>(1);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_EQ(tx.try_send(2).error(), TrySendError::Full);
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_TRUE(tx.try_send(3));
  { auto dropped = std::move(rx); }
  EXPECT_EQ(tx.try_send(4).error(), TrySendError::Closed);
}

TEST(ChannelTrySendTest, CapacityZeroActsAsOne) {
  auto [tx, rx] = channel<int>(0);
  EXPECT_EQ(tx.capacity(), 1u);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_EQ(tx.try_send(2).error(), TrySendError::Full);
}

TEST_F(ChannelTest, AbortedSendDeliversNothing) {
  auto [tx, rx] = channel<int>(1);
  ASSERT_TRUE(tx.try_send(1));
  auto waiting = spawn(*runtime_, send_ok(tx, 2));
  ASSERT_TRUE(settle(*runtime_));
  waiting.abort();
  auto result = run_bounded(*runtime_, waiting.join());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error().kind, TaskError::Aborted);
  EXPECT_EQ(rx.try_recv(), 1);
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

// wait_until on a paused clock that the test moves by hand.
class ChannelWaitTest : public testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    clock::pause();
  }
  void TearDown() override { clock::resume(); }
};

TEST_F(ChannelWaitTest, WakesWhenAValueArrivesAndLeavesItBuffered) {
  auto [tx, rx] = channel<int>(4);
  auto waiting = spawn(*runtime_, rx.wait_until(now() + std::chrono::hours(1)));
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_FALSE(waiting.is_finished());
  ASSERT_TRUE(tx.try_send(7));
  auto woken = run_bounded(*runtime_, waiting.join());
  ASSERT_TRUE(woken);
  EXPECT_TRUE(woken->value());
  EXPECT_EQ(rx.try_recv(), 7);
}

TEST_F(ChannelWaitTest, EndsAtTheDeadlineAndLeavesNoWaiterBehind) {
  auto [tx, rx] = channel<int>(4);
  for (int round = 0; round < 3; ++round) {
    auto waiting = spawn(*runtime_, rx.wait_until(now() + std::chrono::milliseconds(5)));
    clock::advance(std::chrono::milliseconds(4));
    ASSERT_TRUE(settle(*runtime_));
    EXPECT_FALSE(waiting.is_finished());
    clock::advance(std::chrono::milliseconds(1));
    auto woken = run_bounded(*runtime_, waiting.join());
    ASSERT_TRUE(woken);
    EXPECT_FALSE(woken->value()) << "round " << round;
  }
  // The next wait is woken by the next value.
  auto waiting = spawn(*runtime_, rx.wait_until(now() + std::chrono::hours(1)));
  ASSERT_TRUE(settle(*runtime_));
  ASSERT_TRUE(tx.try_send(1));
  auto woken = run_bounded(*runtime_, waiting.join());
  ASSERT_TRUE(woken);
  EXPECT_TRUE(woken->value());
}

TEST_F(ChannelWaitTest, AnswersAtOnceWhenThereIsNewsOrTheDeadlineHasPassed) {
  struct Case {
    const char* name;
    bool send_a_value;
    bool drop_the_sender;
    Clock::duration deadline_from_now;
    bool expected;
  };
  const Case cases[] = {
      {"a value is buffered", true, false, std::chrono::hours(1), true},
      {"every sender is gone", false, true, std::chrono::hours(1), true},
      {"the deadline has passed", false, false, -std::chrono::milliseconds(1), false},
      {"the deadline is now", false, false, Clock::duration::zero(), false},
  };
  for (const auto& c : cases) {
    auto [tx, rx] = channel<int>(4);
    if (c.send_a_value) {
      ASSERT_TRUE(tx.try_send(1));
    }
    if (c.drop_the_sender) {
      auto dropped = std::move(tx);
    }
    auto answer = run_bounded(*runtime_, rx.wait_until(now() + c.deadline_from_now), std::chrono::seconds(5));
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    EXPECT_EQ(*answer, c.expected) << c.name;
  }
}

TEST_F(ChannelWaitTest, AnAbortedWaitLeavesTheChannelWorking) {
  auto [tx, rx] = channel<int>(4);
  auto waiting = spawn(*runtime_, rx.wait_until(now() + std::chrono::milliseconds(5)));
  ASSERT_TRUE(settle(*runtime_));
  waiting.abort();
  auto result = run_bounded(*runtime_, waiting.join());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error().kind, TaskError::Aborted);
  clock::advance(std::chrono::milliseconds(5));  // the old deadline wakes nobody
  ASSERT_TRUE(tx.try_send(2));
  EXPECT_TRUE(run_bounded(*runtime_, rx.wait_until(now() + std::chrono::hours(1))).value());
  EXPECT_EQ(rx.try_recv(), 2);
}

// A value that holds a sender of its own channel: dropping the receiver with it buffered must
// not deadlock.
TEST(ChannelDropTest, BufferedValueHoldingASenderIsDroppedSafely) {
  struct Carrier {
    std::shared_ptr<Sender<Carrier>> sender;
  };
  auto [tx, rx] = channel<Carrier>(1);
  auto own_sender = std::make_shared<Sender<Carrier>>(tx);
  ASSERT_TRUE(tx.try_send(Carrier{std::move(own_sender)}));
  { auto dropped = std::move(rx); }
  EXPECT_TRUE(tx.is_closed());
}

}  // namespace
}  // namespace zanvel::runtime
