#include "core/proactive/wall_alarm.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/timer.h"
#include "core/util/wall_clock.h"

namespace zanvel::proactive {

namespace asio = boost::asio;

WallAlarm::WallAlarm(asio::any_io_executor executor) {
  const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd >= 0) timer_ = std::make_unique<asio::posix::stream_descriptor>(std::move(executor), fd);
}

namespace {

// A zero expiry would disarm the timer: an instant at or before 1970 becomes its first nanosecond.
itimerspec expiry_at(double at) {
  const double from_epoch = std::max(at, 0.0);
  const double whole = std::floor(from_epoch);
  itimerspec expiry{};
  expiry.it_value.tv_sec = static_cast<time_t>(whole);
  expiry.it_value.tv_nsec = std::clamp<long>(std::lround((from_epoch - whole) * 1e9), 1, 999'999'999);
  return expiry;
}

}  // namespace

asio::awaitable<void> WallAlarm::wait_until(double at) {
  const itimerspec expiry = expiry_at(at);
  if (!timer_ ||
      ::timerfd_settime(timer_->native_handle(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr) != 0) {
    const std::chrono::duration<double> left(std::max(0.0, at - util::unix_now()));
    co_await runtime::sleep_for(std::chrono::duration_cast<runtime::Clock::duration>(left));
    co_return;
  }
  auto [error] = co_await timer_->async_wait(asio::posix::stream_descriptor::wait_read, asio::as_tuple(asio::use_awaitable));
  if (error) co_return;
  // Clears the expiry count; a clock that was set answers ECANCELED, which ends the wait just the same.
  std::uint64_t expirations = 0;
  (void)::read(timer_->native_handle(), &expirations, sizeof expirations);
}

}  // namespace zanvel::proactive
