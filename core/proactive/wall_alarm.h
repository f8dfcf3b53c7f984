// A wait for an instant of the wall clock (seconds since 1970) that also counts time spent
// suspended and ends early when the clock is set, so that the waiter can look again: a Linux
// timerfd on CLOCK_REALTIME. One wait at a time; the wait resumes on the caller's executor and
// ends at once when its task is cancelled.
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

namespace zanvel::proactive {

class WallAlarm {
 public:
  explicit WallAlarm(boost::asio::any_io_executor executor);

  // Until the wall clock reaches `at` (at once for an instant already past) or is set.
  boost::asio::awaitable<void> wait_until(double at);

 private:
  // None when the system gave no timer; the wait then sleeps on the runtime's clock.
  std::unique_ptr<boost::asio::posix::stream_descriptor> timer_;
};

}  // namespace zanvel::proactive
