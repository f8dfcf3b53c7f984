// For tests: an io_context run by a few threads of its own, a bounded way to run a coroutine on it
// and wait for its result, and a flag a test can wait on. Not for product code.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

namespace zanvel::net::testing {

namespace asio = boost::asio;
using namespace std::chrono_literals;

inline constexpr std::chrono::seconds kWaitLimit{20};

class TestLoop {
 public:
  explicit TestLoop(std::size_t threads = 2) : work_(asio::make_work_guard(io_)) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  TestLoop(const TestLoop&) = delete;
  TestLoop& operator=(const TestLoop&) = delete;
  ~TestLoop() { halt(); }

  asio::any_io_executor executor() { return io_.get_executor(); }

  // Runs `work` on the loop and waits for it; a wait past the limit fails the test, stops the
  // loop (so the coroutine never resumes) and throws.
  template <class T>
  T run(asio::awaitable<T> work, std::chrono::seconds limit = kWaitLimit) {
    return run_on(executor(), std::move(work), limit);
  }

  template <class T, class Executor>
  T run_on(const Executor& executor, asio::awaitable<T> work, std::chrono::seconds limit = kWaitLimit) {
    if constexpr (std::is_void_v<T>) {
      wait_for(asio::co_spawn(executor, std::move(work), asio::use_future), limit);
    } else {
      // Kept in an optional: use_future needs a default-constructible result.
      auto result = std::make_shared<std::optional<T>>();
      auto keep = [](asio::awaitable<T> inner, std::shared_ptr<std::optional<T>> into) -> asio::awaitable<void> {
        into->emplace(co_await std::move(inner));
      };
      wait_for(asio::co_spawn(executor, keep(std::move(work), result), asio::use_future), limit);
      return std::move(**result);
    }
  }

  void halt() {
    work_.reset();
    io_.stop();
    for (auto& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  void wait_for(std::future<void> done, std::chrono::seconds limit) {
    if (done.wait_for(limit) != std::future_status::ready) {
      halt();
      throw std::runtime_error("the coroutine did not finish in time");
    }
    done.get();
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

// A flag set once from any thread and awaited with a bound, from a thread or a coroutine.
class Signal {
 public:
  void set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  bool is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  bool wait(std::chrono::milliseconds limit = kWaitLimit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return set_; });
  }
  // Polls from a coroutine without blocking its thread; false when the limit passed.
  asio::awaitable<bool> wait_async(std::chrono::milliseconds limit = kWaitLimit) const {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!is_set()) {
      if (std::chrono::steady_clock::now() > deadline) co_return false;
      timer.expires_after(2ms);
      co_await timer.async_wait(asio::use_awaitable);
    }
    co_return true;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace zanvel::net::testing
