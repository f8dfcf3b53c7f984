// One caller waiting for a transfer: its type-erased completion handler, the executor it resumes
// on, and the ticket that ties a cancellation request to this wait (and not to a later one).
// Completion is deferred to that executor, so that the caller's coroutine never resumes inside a
// libcurl call: it runs once the driver's handler returns, on the same worker when it can. A
// transfer that libcurl has finished and let go of, the last one on its driver, completes its
// caller at once instead, on the driver's thread, when the caller's executor may run it there now
// (an idle strand, or the pool itself); the caller then holds the driver until it next waits.
// Not thread-safe: used on the client's strand only.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>

namespace zanvel::http::detail {

namespace asio = boost::asio;

// Identity only: a wait's ticket is compared, never read.
using Ticket = std::shared_ptr<const void>;

// Later: after the current handler returns. Now: at once where the executor allows it.
enum class Delivery { Later, Now };

template <class Result>
struct Waiter {
  asio::any_completion_handler<void(Result)> handler;
  asio::any_io_executor executor;
  Ticket ticket;

  // Runs the handler with `result` on its executor.
  void deliver(Result result, Delivery delivery = Delivery::Later) && {
    auto resume = [handler = std::move(handler), result = std::move(result)]() mutable {
      asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(std::move(result));
    };
    if (delivery == Delivery::Now) {
      asio::dispatch(executor, std::move(resume));
      return;
    }
    asio::defer(executor, std::move(resume));
  }
};

template <class Result>
class PendingOp {
 public:
  bool waiting() const { return waiter_.has_value(); }
  bool holds(const Ticket& ticket) const { return waiter_ && waiter_->ticket == ticket; }

  void hold(Waiter<Result> waiter) { waiter_.emplace(std::move(waiter)); }

  // Gives up the wait without running it.
  std::optional<Waiter<Result>> release() { return std::exchange(waiter_, std::nullopt); }

  void complete(Result result, Delivery delivery = Delivery::Later) {
    if (!waiter_) return;
    Waiter<Result> waiter = std::move(*waiter_);
    waiter_.reset();
    std::move(waiter).deliver(std::move(result), delivery);
  }

 private:
  std::optional<Waiter<Result>> waiter_;
};

}  // namespace zanvel::http::detail
