#include "core/runtime/runtime.h"

#include <pthread.h>

#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <thread>
#include <latch>
#include <stdexcept>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <fmt/format.h>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::runtime {
namespace {

using testing::run_bounded;
using testing::settle;

std::string current_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

std::unique_ptr<Runtime> make_runtime(RuntimeOptions options = {.workers = 2, .blocking_threads = 2}) {
  auto runtime = Runtime::create(options);
  EXPECT_TRUE(runtime) << runtime.error().message;
  return std::move(*runtime);
}

asio::awaitable<std::string> name_of_runtime_thread() { co_return current_thread_name(); }

TEST(RuntimeTest, WorkersAndBlockingThreadsCarryTheirNames) {
  auto runtime = make_runtime();
  EXPECT_EQ(runtime->worker_count(), 2u);
  EXPECT_TRUE(runtime->block_on(name_of_runtime_thread()).starts_with("zanvel-rt-"));
  auto blocking = runtime->block_on(runtime->spawn_blocking(current_thread_name));
  EXPECT_TRUE(blocking.starts_with("zanvel-blk-")) << blocking;
}

TEST(RuntimeTest, ZeroWorkersMeansHardwareConcurrency) {
  auto runtime = make_runtime({});
  EXPECT_EQ(runtime->worker_count(), std::max(1u, std::thread::hardware_concurrency()));
}

asio::awaitable<int> fail_with(std::string message) {
  throw std::runtime_error(message);
  co_return 0;
}

TEST(RuntimeTest, BlockOnReturnsTheValueAndRethrowsTheException) {
  auto runtime = make_runtime();
  auto forty_two = []() -> asio::awaitable<int> { co_return 42; };
  EXPECT_EQ(runtime->block_on(forty_two()), 42);
  try {
    runtime->block_on(fail_with("broken on purpose"));
    FAIL() << "block_on swallowed the exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "broken on purpose");
  }
}

asio::awaitable<std::string> blocking_then_where_we_resume(Runtime& runtime) {
  auto before = co_await asio::this_coro::executor;
  int value = co_await runtime.spawn_blocking([] { return 7; });
  auto after = co_await asio::this_coro::executor;
  co_return fmt::format("{} {} {}", value, before == after, current_thread_name().substr(0, 10));
}

TEST(RuntimeTest, SpawnBlockingGivesTheResultBackOnTheCallersExecutor) {
  auto runtime = make_runtime();
  auto outcome = run_bounded(*runtime, blocking_then_where_we_resume(*runtime));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, "7 true zanvel-rt-");
}

asio::awaitable<std::string> blocking_failure(Runtime& runtime) {
  try {
    co_await runtime.spawn_blocking([]() -> int { throw std::runtime_error("disk gone"); });
  } catch (const std::runtime_error& e) {
    co_return e.what();
  }
  co_return "no exception";
}

TEST(RuntimeTest, SpawnBlockingRethrowsInTheCaller) {
  auto runtime = make_runtime();
  auto outcome = run_bounded(*runtime, blocking_failure(*runtime));
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, "disk gone");
}

TEST(RuntimeTest, CountsHandlersWhileQueuedAndRunningAndBlockingJobs) {
  auto runtime = make_runtime({.workers = 1, .blocking_threads = 1});
  ASSERT_TRUE(settle(*runtime));

  std::latch release_handler(1);
  std::atomic<bool> handler_done = false;
  asio::post(runtime->executor(), [&] {
    release_handler.wait();
    handler_done = true;
  });
  // Queued behind the blocked one: counted while it waits for the single worker.
  asio::post(runtime->executor(), [] {});
  EXPECT_FALSE(runtime->is_idle());
  release_handler.count_down();
  ASSERT_TRUE(settle(*runtime));
  EXPECT_TRUE(handler_done);

  std::latch release_job(1);
  auto waiter = [&]() -> asio::awaitable<void> {
    co_await runtime->spawn_blocking([&] { release_job.wait(); });
  };
  auto task = spawn(*runtime, waiter());
  ASSERT_TRUE(testing::eventually([&] { return !runtime->is_idle(); }));
  // The coroutine is parked, yet the blocking job keeps the runtime busy.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(runtime->is_idle());
  release_job.count_down();
  ASSERT_TRUE(testing::eventually([&] { return task.is_finished(); }));
  EXPECT_TRUE(settle(*runtime));
}

asio::awaitable<bool> accept_one_loopback_connection() {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::acceptor acceptor(executor, {asio::ip::make_address("127.0.0.1"), 0});
  asio::ip::tcp::socket client(executor);
  co_await client.async_connect(acceptor.local_endpoint(), asio::use_awaitable);
  auto served = co_await acceptor.async_accept(asio::use_awaitable);
  co_return served.is_open();
}

TEST(RuntimeTest, AsioIoObjectsWorkOnTheCountingExecutor) {
  auto runtime = make_runtime();
  auto accepted = run_bounded(*runtime, accept_one_loopback_connection());
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_TRUE(*accepted);
}

TEST(RuntimeTest, ShutdownIsIdempotentAndDropsParkedWork) {
  auto runtime = make_runtime();
  auto [tx, rx] = oneshot<int>();
  auto parked = [](OneshotReceiver<int> rx) -> asio::awaitable<void> { co_await rx.receive(); };
  spawn(*runtime, parked(std::move(rx)));
  ASSERT_TRUE(settle(*runtime));
  runtime->shutdown();
  runtime->shutdown();
  runtime.reset();
  // The parked coroutine (and its receiver) was destroyed with the runtime.
  EXPECT_FALSE(tx.send(1));
}

// The threads of this process, as the kernel counts them.
int thread_count() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::stoi(line.substr(8));
  }
  return -1;
}

// Every worker parked, a task posted from a plain thread still runs at once.
TEST(RuntimeTest, AParkedWorkerWakesForATaskPostedFromAnotherThread) {
  for (std::size_t workers : {1u, 3u}) {
    auto runtime = make_runtime({.workers = workers, .blocking_threads = 1});
    ASSERT_TRUE(settle(*runtime));
    std::promise<std::string> ran;
    auto result = ran.get_future();
    std::thread poster([&] {
      asio::post(runtime->executor(), [&ran] { ran.set_value(current_thread_name()); });
    });
    poster.join();
    ASSERT_EQ(result.wait_for(testing::kGuard), std::future_status::ready) << workers << " workers";
    EXPECT_TRUE(result.get().starts_with("zanvel-rt-")) << workers << " workers";
  }
}

// Blocking jobs one after another reuse the pool's threads: none is made for a job.
TEST(RuntimeTest, BlockingJobsReuseThePoolsThreads) {
  auto runtime = make_runtime({.workers = 1, .blocking_threads = 2});
  const int threads = thread_count();
  auto jobs = [&runtime]() -> asio::awaitable<std::set<std::string>> {
    std::set<std::string> names;
    for (int job = 0; job < 50; ++job) {
      names.insert(co_await runtime->spawn_blocking(current_thread_name));
    }
    co_return names;
  };
  const auto names = runtime->block_on(jobs());
  EXPECT_EQ(thread_count(), threads);
  for (const auto& name : names) EXPECT_TRUE(name.starts_with("zanvel-blk-")) << name;
}

}  // namespace
}  // namespace zanvel::runtime
