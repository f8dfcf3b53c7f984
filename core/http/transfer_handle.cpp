#include "core/http/transfer_handle.h"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/http/multi_driver.h"
#include "core/runtime/caller_waits.h"

namespace zanvel::http::detail {

namespace {

// A caller of another execution context than the driver's: completed through its context's
// waits, so that the driver never resumes, nor holds, a caller whose context has ended.
template <class Result>
using OtherContextWait = runtime::HandlerWait<asio::any_completion_handler<void(Result)>, Result>;

bool same_context(const asio::any_io_executor& a, const Strand& b) {
  return &asio::query(a, asio::execution::context) == &asio::query(b, asio::execution::context);
}

template <class Result>
struct HeldWaiter {
  Waiter<Result> waiter;
  // The caller's own cancellation slot.
  asio::cancellation_slot slot;
};

// The wait a transfer holds for `handler`: the caller itself on the driver's context, else a
// stand-in that completes it through its own context's waits and never touches its slot.
template <class Result, class Handler>
HeldWaiter<Result> waiter_for(MultiDriver& driver, Handler handler, asio::any_io_executor executor, Ticket ticket) {
  // The slot of the type-erased handler: erasing it put its own cancellation state into the
  // original slot.
  asio::any_completion_handler<void(Result)> erased(std::move(handler));
  auto slot = asio::get_associated_cancellation_slot(erased);
  if (same_context(executor, driver.strand())) return {Waiter<Result>{std::move(erased), std::move(executor), std::move(ticket)}, slot};
  auto waits = runtime::caller_waits(asio::query(executor, asio::execution::context));
  auto wait = std::make_shared<OtherContextWait<Result>>(std::move(erased), std::move(executor));
  if (!waits->add(wait)) wait->abandon();
  auto forward = [waits, wait](Result result) {
    auto resume = [&] { wait->resume(std::move(result)); };
    waits->take(*wait, resume);
  };
  return {Waiter<Result>{std::move(forward), driver.strand(), std::move(ticket)}, slot};
}

// Runs `begin(transfer, waiter)` on the driver's strand (at once, on the awaiting thread, when
// that strand is free), or on the awaiting thread when `Begin` may run anywhere, and awaits its
// result. A cancellation request from the awaiting coroutine stops the transfer if this wait
// still pends.
enum class BeginOn { Strand, Caller };

template <class Result, class Begin>
asio::awaitable<Result> await_wait(std::shared_ptr<MultiDriver> driver, std::shared_ptr<Transfer> transfer, BeginOn where,
                                   Begin begin) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
      [driver, transfer, where, begin](auto handler) mutable {
        asio::any_io_executor executor = asio::get_associated_executor(handler, driver->strand());
        Ticket ticket = std::make_shared<char>();
        auto [waiter, slot] = waiter_for<Result>(*driver, std::move(handler), std::move(executor), ticket);
        if (slot.is_connected()) {
          slot.assign([strand = driver->strand(), weak_driver = std::weak_ptr(driver),
                       weak_transfer = std::weak_ptr(transfer), weak_ticket = std::weak_ptr<const void>(ticket)](
                          asio::cancellation_type) {
            asio::post(strand, [weak_driver, weak_transfer, weak_ticket] {
              const auto driver = weak_driver.lock();
              const auto transfer = weak_transfer.lock();
              const auto ticket = weak_ticket.lock();
              if (driver && transfer && ticket) driver->stop_if_waiting(transfer, ticket);
            });
          });
        }
        ticket.reset();  // the waiter holds it from here
        if (where == BeginOn::Caller) {
          begin(*transfer, std::move(waiter));
          return;
        }
        asio::dispatch(driver->strand(), [transfer, begin, waiter = std::move(waiter)]() mutable {
          begin(*transfer, std::move(waiter));
        });
      },
      asio::use_awaitable);
}

template <class Result, class Begin>
asio::awaitable<Result> await_on_strand(std::shared_ptr<MultiDriver> driver, std::shared_ptr<Transfer> transfer,
                                        Begin begin) {
  return await_wait<Result>(std::move(driver), std::move(transfer), BeginOn::Strand, std::move(begin));
}

void resume_on_strand(const std::shared_ptr<MultiDriver>& driver, const std::shared_ptr<Transfer>& transfer) {
  asio::post(driver->strand(), [driver, transfer] { driver->resume(transfer); });
}

HttpError moved_from() { return HttpError{HttpErrorKind::Other, "the stream holds no transfer"}; }

}  // namespace

TransferHandle::TransferHandle(std::shared_ptr<MultiDriver> driver, std::shared_ptr<Transfer> transfer)
    : driver_(std::move(driver)), transfer_(std::move(transfer)) {
  if (transfer_) driver_->add_user();
}

TransferHandle& TransferHandle::operator=(TransferHandle&& other) noexcept {
  if (this != &other) {
    stop();
    driver_ = std::move(other.driver_);
    transfer_ = std::move(other.transfer_);
    started_ = other.started_;
  }
  return *this;
}

TransferHandle::~TransferHandle() { stop(); }

void TransferHandle::stop() {
  if (!transfer_) return;
  driver_->drop_user();
  asio::post(driver_->strand(), [driver = driver_, transfer = transfer_] {
    driver->stop(transfer, HttpError{HttpErrorKind::Cancelled, "the request was dropped"});
  });
  transfer_.reset();
}

asio::awaitable<ResponseResult> TransferHandle::wait_response() {
  if (!transfer_) co_return std::unexpected(moved_from());
  auto wait = [driver = driver_, start = !std::exchange(started_, true)](Transfer& transfer,
                                                                        Waiter<ResponseResult> waiter) {
    if (start) driver->start(transfer.shared_from_this());
    transfer.wait_response(std::move(waiter));
  };
  co_return co_await await_on_strand<ResponseResult>(driver_, transfer_, wait);
}

asio::awaitable<HeadersResult> TransferHandle::wait_headers() {
  if (!transfer_) co_return std::unexpected(moved_from());
  auto wait = [driver = driver_, start = !std::exchange(started_, true)](Transfer& transfer,
                                                                        Waiter<HeadersResult> waiter) {
    if (start) driver->start(transfer.shared_from_this());
    transfer.wait_headers(std::move(waiter));
  };
  co_return co_await await_on_strand<HeadersResult>(driver_, transfer_, wait);
}

// Body reads stay on the reader's thread: what is queued is taken at once, and an empty queue
// leaves the wait for the strand to complete. Only a resume of a paused transfer goes to the
// strand. A cancelled coroutine takes the waiting path, whose co_await reports the cancellation.
asio::awaitable<ChunkResult> TransferHandle::next_chunk(ChunkTake take) {
  if (!transfer_) co_return std::unexpected(moved_from());
  const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
  if (cancellation.cancelled() == asio::cancellation_type::none) {
    Transfer::Taken taken = transfer_->try_take(take);
    if (taken.resume) resume_on_strand(driver_, transfer_);
    if (taken.result) co_return std::move(*taken.result);
  }
  auto wait_chunk = [driver = driver_, transfer = transfer_, take](Transfer& waited, Waiter<ChunkResult> waiter) {
    if (waited.wait_chunk(std::move(waiter), take)) resume_on_strand(driver, transfer);
  };
  co_return co_await await_wait<ChunkResult>(driver_, transfer_, BeginOn::Caller, wait_chunk);
}

}  // namespace zanvel::http::detail
