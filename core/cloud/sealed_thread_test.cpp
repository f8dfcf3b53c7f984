#include "core/cloud/sealed_thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include "core/runtime/testing.h"

namespace zanvel::cloud {
namespace {

using namespace std::chrono_literals;
using runtime::testing::RuntimeFixture;
using runtime::testing::run_bounded;

std::string thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

// Sets its flag when the frame that holds it is destroyed.
struct FrameProbe {
  std::shared_ptr<std::atomic<bool>> destroyed;
  ~FrameProbe() { destroyed->store(true); }
};

struct Answer {
  std::string ran_on;
  int value = 0;
};

asio::awaitable<Answer> answer_on_sealed(int value, bool fail) {
  if (fail) throw std::runtime_error("sealed work failed");
  co_return Answer{thread_name(), value};
}

struct CallerSeen {
  Answer answer;
  std::string resumed_on;
};

asio::awaitable<CallerSeen> await_answer(int value, bool fail) {
  CallerSeen seen;
  seen.answer = co_await on_sealed_thread(answer_on_sealed(value, fail));
  seen.resumed_on = thread_name();
  co_return seen;
}

class SealedThreadTest : public RuntimeFixture {};

TEST_F(SealedThreadTest, WorkRunsOnTheSealedThreadAndItsOutcomeResumesTheCallerOnItsOwn) {
  struct Case {
    bool fail;
    std::string error;
  };
  for (const Case& c : {Case{false, ""}, Case{true, "sealed work failed"}}) {
    auto seen = run_bounded(*runtime_, await_answer(7, c.fail));
    if (!c.error.empty()) {
      ASSERT_FALSE(seen);
      EXPECT_EQ(seen.error(), c.error);
      continue;
    }
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(seen->answer.ran_on, "zanvel-sealed");
    EXPECT_EQ(seen->answer.value, 7);
    EXPECT_EQ(seen->resumed_on.rfind("zanvel-rt-", 0), 0u) << seen->resumed_on;
  }
}

// A bare io_context runs only while it has work: the wait must count as its work.
TEST(SealedThread, ACallersContextKeepsRunningUntilTheAnswerIsIn) {
  asio::io_context io;
  std::optional<CallerSeen> seen;
  auto keep = [&seen]() -> asio::awaitable<void> { seen = co_await await_answer(3, false); };
  asio::co_spawn(io, keep(), asio::detached);
  io.run();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->answer.value, 3);
}

TEST_F(SealedThreadTest, CancellingTheCallerCancelsTheSealedWork) {
  auto outcome = std::make_shared<std::promise<boost::system::error_code>>();
  auto long_wait = [outcome]() -> asio::awaitable<int> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 60s);
    auto [error] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    outcome->set_value(error);
    co_return 0;
  };
  auto race = [&long_wait]() -> asio::awaitable<bool> {
    using asio::experimental::awaitable_operators::operator||;
    asio::steady_timer timer(co_await asio::this_coro::executor, 50ms);
    auto won = co_await (on_sealed_thread(long_wait()) || timer.async_wait(asio::use_awaitable));
    co_return won.index() == 1;
  };
  auto timer_won = run_bounded(*runtime_, race());
  ASSERT_TRUE(timer_won) << timer_won.error();
  EXPECT_TRUE(*timer_won);
  auto seen = outcome->get_future();
  ASSERT_EQ(seen.wait_for(runtime::testing::kGuard), std::future_status::ready);
  EXPECT_EQ(seen.get(), asio::error::operation_aborted);
}

// The caller's runtime ends while the sealed thread still runs its work: the waiting caller goes
// with the runtime, is never resumed, and the sealed thread, once the work ends, neither touches
// the ended runtime nor stops serving others.
TEST(SealedThread, ARuntimeEndedWhileItsCallerWaitsIsNeverTouchedAgain) {
  for (int round = 0; round < 5; ++round) {
    auto made = runtime::Runtime::create({.workers = 2, .blocking_threads = 1});
    ASSERT_TRUE(made);
    std::unique_ptr<runtime::Runtime> ended = std::move(*made);
    std::promise<void> entered, gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto held = [&entered, opened]() -> asio::awaitable<int> {
      entered.set_value();
      opened.wait();
      co_return 1;
    };
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    auto resumed = std::make_shared<std::atomic<bool>>(false);
    auto caller = [held, destroyed, resumed]() -> asio::awaitable<void> {
      FrameProbe probe{destroyed};
      co_await on_sealed_thread(held());
      resumed->store(true);
    };
    asio::co_spawn(ended->executor(), caller(), asio::detached);
    ASSERT_EQ(entered.get_future().wait_for(runtime::testing::kGuard), std::future_status::ready);
    ended.reset();
    EXPECT_TRUE(destroyed->load()) << "the waiting caller outlived its runtime";
    gate.set_value();
    auto settled = std::async(std::launch::async, [] { settle_sealed_thread(); });
    ASSERT_EQ(settled.wait_for(runtime::testing::kGuard), std::future_status::ready) << "the sealed thread hangs";
    EXPECT_FALSE(resumed->load());
  }
  auto made = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  ASSERT_TRUE(made);
  auto later = run_bounded(**made, await_answer(5, false));
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(later->answer.value, 5);
}

// A runtime ended just after its caller had the answer: the sealed thread lets go of the caller
// before the runtime can go.
TEST(SealedThread, ARuntimeEndedRightAfterItsAnswerIsSafe) {
  for (int round = 0; round < 100; ++round) {
    auto made = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
    ASSERT_TRUE(made);
    auto seen = run_bounded(**made, await_answer(round, false));
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(seen->answer.value, round);
  }
  auto settled = std::async(std::launch::async, [] { settle_sealed_thread(); });
  ASSERT_EQ(settled.wait_for(runtime::testing::kGuard), std::future_status::ready) << "the sealed thread hangs";
}

}  // namespace
}  // namespace zanvel::cloud
