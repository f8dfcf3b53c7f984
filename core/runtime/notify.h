// Wakes every task that waits right now and leaves nothing behind for a task that starts
// waiting later. A wait counts from the call of notified(), not from its co_await, so the safe
// pattern is: take `auto wake = n.notified();`, check the condition, then `co_await
// std::move(wake)`; re-check after every wake-up. Destroying a Notify wakes its waiters. Safe to
// use from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/detail/park.h"

namespace zanvel::runtime {

class Notify {
 public:
  Notify();
  Notify(const Notify&) = delete;
  Notify& operator=(const Notify&) = delete;
  ~Notify();

  void notify_waiters();

  // Finishes at the first notify_waiters() after this call.
  boost::asio::awaitable<void> notified();

  struct State {
    std::mutex mutex;
    std::uint64_t generation = 0;
    detail::WaitQueue<> waiters;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zanvel::runtime
