// Helpers for tests of code that runs on a Runtime: every wait here is bounded by real time so a
// broken test fails instead of hanging. Call from the test's main thread.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <expected>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include <gtest/gtest.h>

#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"

namespace zanvel::runtime::testing {

inline constexpr std::chrono::seconds kGuard{20};

// A fresh small runtime for each test.
class RuntimeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = Runtime::create({.workers = 2, .blocking_threads = 1});
    ASSERT_TRUE(created) << created.error().message;
    runtime_ = std::move(*created);
  }

  std::unique_ptr<Runtime> runtime_;
};

// Runs `work` as a task and waits for it at most `limit` of real time. The error is the
// exception's message, or "timed out" (the task is aborted then).
template <class T>
std::expected<detail::Stored<T>, std::string> run_bounded(Runtime& runtime, asio::awaitable<T> work,
                                                          std::chrono::nanoseconds limit = kGuard) {
  using Outcome = std::expected<detail::Stored<T>, std::string>;
  auto [done, outcome] = oneshot<Outcome>();
  auto runner = [](asio::awaitable<T> work, OneshotSender<Outcome> done) -> asio::awaitable<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
        done.send(std::monostate{});
      } else {
        done.send(co_await std::move(work));
      }
    } catch (const std::exception& e) {
      done.send(std::unexpected(std::string(e.what())));
    }
  };
  auto task = spawn(runtime, runner(std::move(work), std::move(done)));
  auto result = outcome.wait_for(limit);
  if (!result) {
    task.abort();
    return std::unexpected(std::string("timed out"));
  }
  if (!*result) {
    return std::unexpected(std::string("task ended without a result"));
  }
  return std::move(**result);
}

// Runs `work` as run_bounded does and gives its value; a failure fails the test and throws, so
// that no caller reads a value that is not there.
template <class T>
T run_or_throw(Runtime& runtime, asio::awaitable<T> work) {
  auto outcome = run_bounded(runtime, std::move(work));
  EXPECT_TRUE(outcome) << outcome.error();
  if (!outcome) throw std::runtime_error(outcome.error());
  if constexpr (!std::is_void_v<T>) return std::move(*outcome);
}

// Waits until `runtime` has been seen idle on two polls in a row (every task parked); false
// when that does not happen within `limit` of real time.
inline bool settle(const Runtime& runtime, std::chrono::nanoseconds limit = kGuard) {
  auto give_up = std::chrono::steady_clock::now() + limit;
  int idle_polls = 0;
  while (std::chrono::steady_clock::now() < give_up) {
    idle_polls = runtime.is_idle() ? idle_polls + 1 : 0;
    if (idle_polls >= 2) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Polls `condition` until it holds; false when `limit` of real time passes first.
template <class Condition>
bool eventually(Condition condition, std::chrono::nanoseconds limit = kGuard) {
  auto give_up = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace zanvel::runtime::testing
