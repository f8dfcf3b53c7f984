// Spawned tasks: a coroutine started on its own strand of an executor, with a handle to abort
// it or wait for its result. abort() cancels the task at its next await (terminal cancellation;
// the coroutine sees operation_aborted). Dropping a TaskHandle detaches the task; AbortOnDrop
// aborts it instead. Handles are safe to use from any thread.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include "core/runtime/detail/park.h"
#include "core/runtime/errors.h"
#include "core/runtime/runtime.h"

namespace zanvel::runtime {

namespace detail {

template <class T>
struct TaskState {
  explicit TaskState(asio::any_io_executor strand) : strand(std::move(strand)) {}

  void complete(std::exception_ptr error, std::optional<Stored<T>> value) {
    std::lock_guard lock(mutex);
    if (!error) {
      if constexpr (std::is_void_v<T>) {
        result.emplace();
      } else {
        result.emplace(std::move(*value));
      }
    } else if (abort_requested.load() && is_operation_aborted(error)) {
      result.emplace(std::unexpected(TaskError::aborted()));
    } else {
      result.emplace(std::unexpected(TaskError::failed(message_of(error))));
    }
    finished.store(true);
    joiners.wake_all();
  }

  static bool is_operation_aborted(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
      return e.code() == asio::error::operation_aborted;
    } catch (...) {
      return false;
    }
  }

  static std::string message_of(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown exception";
    }
  }

  asio::any_io_executor strand;
  asio::cancellation_signal signal;  // touched only on the strand
  std::atomic<bool> abort_requested{false};
  std::atomic<bool> finished{false};
  std::mutex mutex;
  std::optional<std::expected<T, TaskError>> result;  // guarded by mutex
  bool result_taken = false;                           // guarded by mutex
  WaitQueue<> joiners;                                 // guarded by mutex
};

}  // namespace detail

template <class T>
class TaskHandle;

template <class T>
TaskHandle<T> spawn(asio::any_io_executor executor, asio::awaitable<T> work);

template <class T>
class TaskHandle {
 public:
  TaskHandle() = default;
  TaskHandle(TaskHandle&&) noexcept = default;
  TaskHandle& operator=(TaskHandle&&) noexcept = default;
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;

  // Requests cancellation; the task stops at its next await. No effect once it finished.
  void abort() const {
    if (!state_ || state_->finished.load()) {
      return;
    }
    state_->abort_requested.store(true);
    asio::post(state_->strand, [state = state_] {
      state->signal.emit(asio::cancellation_type::terminal);
    });
  }

  bool is_finished() const { return state_ && state_->finished.load(); }

  // The task's value, TaskError::Aborted when abort() ended it, TaskError::Failed with the
  // exception's message when it threw. The result can be taken once; a second join fails.
  asio::awaitable<std::expected<T, TaskError>> join() const { return join_state(state_); }

 private:
  friend TaskHandle<T> spawn<T>(asio::any_io_executor executor, asio::awaitable<T> work);
  explicit TaskHandle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

  static asio::awaitable<std::expected<T, TaskError>> join_state(
      std::shared_ptr<detail::TaskState<T>> state) {
    if (!state) {
      co_return std::unexpected(TaskError::failed("task handle is empty"));
    }
    for (;;) {
      {
        std::lock_guard lock(state->mutex);
        if (state->result_taken) {
          co_return std::unexpected(TaskError::failed("task result already taken"));
        }
        if (state->result) {
          state->result_taken = true;
          co_return std::move(*state->result);
        }
      }
      co_await detail::park(state, state->mutex, state->joiners,
                            [&state] { return state->result.has_value(); });
    }
  }

  std::shared_ptr<detail::TaskState<T>> state_;
};

// Starts `work` on a new strand of `executor`.
template <class T>
TaskHandle<T> spawn(asio::any_io_executor executor, asio::awaitable<T> work) {
  asio::any_io_executor strand = asio::make_strand(executor);
  auto state = std::make_shared<detail::TaskState<T>>(strand);
  auto runner = [](std::shared_ptr<detail::TaskState<T>> state,
                   asio::awaitable<T> work) -> asio::awaitable<void> {
    std::optional<detail::Stored<T>> value;
    co_await detail::store_result(std::move(work), value);
    state->complete(nullptr, std::move(value));
  };
  asio::co_spawn(strand, runner(state, std::move(work)),
                 asio::bind_cancellation_slot(state->signal.slot(),
                                              [state](std::exception_ptr error) {
                                                if (error) {
                                                  state->complete(error, std::nullopt);
                                                }
                                              }));
  return TaskHandle<T>(std::move(state));
}

template <class T>
TaskHandle<T> spawn(Runtime& runtime, asio::awaitable<T> work) {
  return spawn(runtime.executor(), std::move(work));
}

// A task that is aborted when this wrapper is destroyed (for streams whose task must stop
// with them).
template <class T>
class AbortOnDrop {
 public:
  AbortOnDrop() = default;
  explicit AbortOnDrop(TaskHandle<T> handle) : handle_(std::move(handle)) {}
  AbortOnDrop(AbortOnDrop&&) noexcept = default;
  AbortOnDrop& operator=(AbortOnDrop&& other) noexcept {
    if (this != &other) {
      handle_.abort();
      handle_ = std::move(other.handle_);
    }
    return *this;
  }
  ~AbortOnDrop() { handle_.abort(); }

  void abort() const { handle_.abort(); }
  bool is_finished() const { return handle_.is_finished(); }
  asio::awaitable<std::expected<T, TaskError>> join() const { return handle_.join(); }
  TaskHandle<T>& handle() { return handle_; }

  // Hands the task back as a plain handle; this wrapper no longer aborts it.
  TaskHandle<T> release() { return std::exchange(handle_, TaskHandle<T>()); }

 private:
  TaskHandle<T> handle_;
};

}  // namespace zanvel::runtime
