// The shared async runtime: one io_context run by a pool of worker threads ("zanvel-rt-N") and a
// blocking pool ("zanvel-blk-N") for disk and other blocking work. Everything that `executor()`
// runs is counted, so the runtime knows when it is idle (nothing queued or running), which the
// paused clock's auto-advance reads. Safe to call from any thread, except that `block_on` and
// `shutdown` must not be called from one of this runtime's own threads.
#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/detail/counting_executor.h"
#include "core/runtime/detail/pending_op.h"

namespace zanvel::runtime {

namespace asio = boost::asio;

struct RuntimeOptions {
  std::size_t workers = 0;           // 0 = hardware concurrency
  std::size_t blocking_threads = 0;  // 0 = hardware concurrency
};

struct RuntimeError {
  std::string message;
};

class Runtime {
 public:
  // Starts every thread; a thread that cannot be created is reported, not thrown.
  static std::expected<std::unique_ptr<Runtime>, RuntimeError> create(RuntimeOptions options = {});

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  // The io_context's executor, wrapped so that what runs through it counts towards is_idle().
  asio::any_io_executor executor();
  // Work posted straight to the pool is not counted as runtime activity; spawn_blocking's is.
  asio::thread_pool& blocking_pool();

  // Runs `f` on the blocking pool and resumes the caller on its own executor with f's result or
  // exception. The wait is not cut short by cancellation (f may hold references into the
  // caller's frame); an abort takes effect at the caller's next await. The runtime counts as
  // busy while f runs.
  template <class F>
  asio::awaitable<std::invoke_result_t<F>> spawn_blocking(F f);

  // Runs `work` on a strand of this runtime and blocks the calling thread until it finishes; its
  // exception is rethrown here. Only before shutdown: afterwards nothing would run it.
  template <class T>
  T block_on(asio::awaitable<T> work);

  // Stops the io_context and the blocking pool and joins every thread; coroutines still parked
  // are destroyed with the runtime. Idempotent; the destructor calls it.
  void shutdown();

  bool is_idle() const { return activity_->is_idle(); }
  std::size_t worker_count() const { return worker_count_; }
  const std::shared_ptr<detail::ActivityCounter>& activity() const { return activity_; }

 private:
  explicit Runtime(std::size_t workers);
  std::expected<void, RuntimeError> start(std::size_t workers, std::size_t blocking_threads);
  void run_worker();

  std::size_t worker_count_;
  std::shared_ptr<detail::ActivityCounter> activity_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
  asio::thread_pool blocking_pool_{0};
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
};

namespace detail {

// True when every Runtime that exists now is idle (or none exists).
bool every_runtime_idle();

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
asio::awaitable<void> store_result(asio::awaitable<T> work, std::optional<T>& out) {
  out.emplace(co_await std::move(work));
}

inline asio::awaitable<void> store_result(asio::awaitable<void> work, std::optional<std::monostate>& out) {
  co_await std::move(work);
  out.emplace();
}

}  // namespace detail

template <class F>
asio::awaitable<std::invoke_result_t<F>> Runtime::spawn_blocking(F f) {
  using R = std::invoke_result_t<F>;
  using Signature = void(std::exception_ptr, std::optional<detail::Stored<R>>);
  auto initiate = [this, &f](auto handler) {
    auto op = detail::make_pending_op<std::exception_ptr, std::optional<detail::Stored<R>>>(
        std::move(handler));
    asio::post(blocking_pool_, [op = std::move(op), f = std::move(f),
                                busy = detail::ActivityToken(activity_)]() mutable {
      std::optional<detail::Stored<R>> result;
      std::exception_ptr error;
      try {
        if constexpr (std::is_void_v<R>) {
          f();
          result.emplace();
        } else {
          result.emplace(f());
        }
      } catch (...) {
        error = std::current_exception();
      }
      if (op->claim()) {
        op->finish(error, std::move(result));
      }
    });
  };
  auto result = co_await asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(
      std::move(initiate), asio::use_awaitable);
  if constexpr (!std::is_void_v<R>) {
    co_return std::move(*result);
  }
}

template <class T>
T Runtime::block_on(asio::awaitable<T> work) {
  std::promise<void> done;
  auto finished = done.get_future();
  std::optional<detail::Stored<T>> result;
  asio::co_spawn(asio::make_strand(executor()), detail::store_result(std::move(work), result),
                 [done = std::move(done)](std::exception_ptr error) mutable {
                   if (error) {
                     done.set_exception(error);
                   } else {
                     done.set_value();
                   }
                 });
  finished.get();
  if constexpr (!std::is_void_v<T>) {
    return std::move(*result);
  }
}

}  // namespace zanvel::runtime
