#include "core/runtime/watch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::runtime {
namespace {

using testing::run_bounded;
using testing::settle;

class WatchTest : public testing::RuntimeFixture {};

asio::awaitable<bool> changed_ok(WatchReceiver<int>& rx) { co_return (co_await rx.changed()).has_value(); }

TEST_F(WatchTest, SendsBetweenTwoWaitsCoalesceIntoOneChange) {
  auto [tx, rx] = watch<int>(0);
  tx.send(1);
  tx.send(2);
  tx.send(3);
  EXPECT_TRUE(rx.has_changed());
  ASSERT_TRUE(run_bounded(*runtime_, changed_ok(rx)).value());
  EXPECT_EQ(rx.borrow(), 3);
  EXPECT_EQ(rx.version(), 3u);
  EXPECT_FALSE(rx.has_changed());

  auto next = spawn(*runtime_, changed_ok(rx));
  ASSERT_TRUE(settle(*runtime_));
  EXPECT_FALSE(next.is_finished());
  tx.send_modify([](int& value) { value *= 10; });
  auto woke = run_bounded(*runtime_, next.join());
  ASSERT_TRUE(woke);
  EXPECT_TRUE(woke->value());
  EXPECT_EQ(rx.borrow(), 30);
}

TEST_F(WatchTest, EveryReceiverCopyTracksWhatItSaw) {
  auto [tx, first] = watch<std::string>("a");
  auto copy = first;
  tx.send("b");
  ASSERT_TRUE(run_bounded(*runtime_, [](WatchReceiver<std::string>& rx) -> asio::awaitable<void> {
                co_await rx.changed();
              }(first)));
  EXPECT_FALSE(first.has_changed());
  EXPECT_TRUE(copy.has_changed());
  auto late = tx.subscribe();
  EXPECT_FALSE(late.has_changed());
  EXPECT_EQ(late.borrow(), "b");
}

TEST_F(WatchTest, SenderGoneFailsChangedAfterTheLastChangeIsReported) {
  auto [tx, rx] = watch<int>(0);
  auto waiting = rx;
  auto parked = spawn(*runtime_, changed_ok(waiting));
  ASSERT_TRUE(settle(*runtime_));

  tx.send(1);
  { auto dropped = std::move(tx); }
  EXPECT_TRUE(run_bounded(*runtime_, parked.join()).value().value());
  // The unseen change comes first, then the close.
  EXPECT_TRUE(run_bounded(*runtime_, changed_ok(rx)).value());
  EXPECT_FALSE(run_bounded(*runtime_, changed_ok(rx)).value());
  EXPECT_EQ(rx.borrow(), 1);
}

TEST_F(WatchTest, DroppingTheSenderWakesAParkedWaiterWithClosed) {
  auto [tx, rx] = watch<int>(0);
  auto parked = spawn(*runtime_, changed_ok(rx));
  ASSERT_TRUE(settle(*runtime_));
  { auto dropped = std::move(tx); }
  auto result = run_bounded(*runtime_, parked.join());
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->value());
}

}  // namespace
}  // namespace zanvel::runtime
