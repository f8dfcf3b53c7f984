#include "core/runtime/runtime.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include <fmt/format.h>

#include "core/log/log.h"

namespace zanvel::runtime {

namespace {

// Every live runtime's activity, for the clock's "all runtimes idle" check.
struct LiveRuntimes {
  std::mutex mutex;
  std::vector<std::weak_ptr<detail::ActivityCounter>> activities;
};

LiveRuntimes& live_runtimes() {
  static LiveRuntimes* live = new LiveRuntimes;
  return *live;
}

void register_activity(const std::shared_ptr<detail::ActivityCounter>& activity) {
  auto& live = live_runtimes();
  std::lock_guard lock(live.mutex);
  live.activities.push_back(activity);
}

void unregister_activity(const std::shared_ptr<detail::ActivityCounter>& activity) {
  auto& live = live_runtimes();
  std::lock_guard lock(live.mutex);
  std::erase_if(live.activities, [&](const auto& weak) {
    auto counter = weak.lock();
    return !counter || counter == activity;
  });
}

std::size_t or_hardware(std::size_t count) {
  if (count != 0) {
    return count;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

void name_this_thread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.c_str());
}

}  // namespace

namespace detail {

bool every_runtime_idle() {
  auto& live = live_runtimes();
  std::lock_guard lock(live.mutex);
  return std::all_of(live.activities.begin(), live.activities.end(), [](const auto& weak) {
    auto counter = weak.lock();
    return !counter || counter->is_idle();
  });
}

}  // namespace detail

std::expected<std::unique_ptr<Runtime>, RuntimeError> Runtime::create(RuntimeOptions options) {
  std::size_t workers = or_hardware(options.workers);
  std::unique_ptr<Runtime> runtime(new Runtime(workers));
  if (auto started = runtime->start(workers, or_hardware(options.blocking_threads)); !started) {
    runtime->shutdown();
    return std::unexpected(started.error());
  }
  return runtime;
}

Runtime::Runtime(std::size_t workers)
    : worker_count_(workers),
      activity_(std::make_shared<detail::ActivityCounter>()),
      io_(static_cast<int>(workers)),
      keep_running_(asio::make_work_guard(io_)) {
  register_activity(activity_);
}

Runtime::~Runtime() {
  shutdown();
  unregister_activity(activity_);
}

std::expected<void, RuntimeError> Runtime::start(std::size_t workers, std::size_t blocking_threads) {
  std::lock_guard lock(threads_mutex_);
  auto start_thread = [&](std::string name, auto body) -> std::expected<void, RuntimeError> {
    try {
      threads_.emplace_back([name, body] {
        name_this_thread(name);
        body();
      });
    } catch (const std::system_error& e) {
      return std::unexpected(
          RuntimeError{fmt::format("cannot start runtime thread {}: {}", name, e.what())});
    }
    return {};
  };
  for (std::size_t i = 0; i < workers; ++i) {
    auto started = start_thread(fmt::format("zanvel-rt-{}", i), [this] { run_worker(); });
    if (!started) {
      return started;
    }
  }
  for (std::size_t i = 0; i < blocking_threads; ++i) {
    auto started = start_thread(fmt::format("zanvel-blk-{}", i), [this] { blocking_pool_.attach(); });
    if (!started) {
      return started;
    }
  }
  return {};
}

// A handler that throws would otherwise end this worker; it is logged and the worker goes on.
void Runtime::run_worker() {
  for (;;) {
    try {
      io_.run();
      return;
    } catch (const std::exception& e) {
      log::write_line(fmt::format("runtime: a handler threw: {}", e.what()));
    } catch (...) {
      log::write_line("runtime: a handler threw a non-standard exception");
    }
  }
}

asio::any_io_executor Runtime::executor() {
  return detail::CountingExecutor<asio::io_context::executor_type>(io_.get_executor(), activity_);
}

asio::thread_pool& Runtime::blocking_pool() { return blocking_pool_; }

void Runtime::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threads_mutex_);
    threads.swap(threads_);
  }
  keep_running_.reset();
  io_.stop();
  blocking_pool_.stop();
  for (auto& thread : threads) {
    thread.join();
  }
}

}  // namespace zanvel::runtime
