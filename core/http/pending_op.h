// One caller waiting for a transfer: its type-erased completion handler, the executor it resumes
// on, and the ticket that ties a cancellation request to this wait (and not to a later one).
// Completion is always deferred to that executor, never run inline, so the caller's coroutine
// never resumes inside a libcurl callback; it runs once the driver's handler returns, on the same
// worker when it can, instead of waking another one. Not thread-safe: used on the client's strand only.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/defer.hpp>

namespace zanvel::http::detail {

namespace asio = boost::asio;

// Identity only: a wait's ticket is compared, never read.
using Ticket = std::shared_ptr<const void>;

template <class Result>
struct Waiter {
  asio::any_completion_handler<void(Result)> handler;
  asio::any_io_executor executor;
  Ticket ticket;

  // Runs the handler with `result` on its executor.
  void deliver(Result result) && {
    asio::defer(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
      asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(std::move(result));
    });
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

  void complete(Result result) {
    if (!waiter_) return;
    Waiter<Result> waiter = std::move(*waiter_);
    waiter_.reset();
    std::move(waiter).deliver(std::move(result));
  }

 private:
  std::optional<Waiter<Result>> waiter_;
};

}  // namespace zanvel::http::detail
