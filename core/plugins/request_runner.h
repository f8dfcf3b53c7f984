// Sends extension requests on a thread pool (the runtime's blocking pool) and waits for each
// reply up to its time limit. A request that outlives its limit keeps running, and keeps its
// library mapped, until the library returns; the waiter gets the time-out reply at once.
// Safe from any thread; the awaiting form from any coroutine.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "core/plugins/extension_abi.h"
#include "core/runtime/oneshot.h"

namespace zanvel::plugins {

inline constexpr std::chrono::seconds kToolCallLimit{120};
inline constexpr std::chrono::seconds kLifecycleLimit{30};
inline constexpr const char* kTimedOut = "The extension did not answer in time.";

// The work of one request; it owns whatever must stay alive while it runs.
using RequestWork = std::function<Json()>;

class RequestRunner {
 public:
  explicit RequestRunner(boost::asio::thread_pool& pool) : pool_(pool) {}

  // Blocks the calling thread, which must not be a thread of the pool.
  Json run(RequestWork work, std::chrono::milliseconds limit);
  boost::asio::awaitable<Json> run_async(RequestWork work, std::chrono::milliseconds limit);

  // Requests started and not yet returned by their library (timed-out ones included).
  std::size_t in_flight() const { return in_flight_->load(); }

 private:
  runtime::OneshotReceiver<Json> start(RequestWork work);
  boost::asio::thread_pool& pool_;
  std::shared_ptr<std::atomic<std::size_t>> in_flight_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace zanvel::plugins
