// The process's sealed HTTP thread ("zanvel-sealed"): one io_context of its own, never stopped,
// where a handshake waiting for a re-attestation blocks only that thread. Work handed to it
// resumes its caller on the caller's executor; a caller whose execution context ends first (its
// runtime shut down and gone) is destroyed with that context, as its other pending work is, and
// the sealed thread never touches the ended context. Safe from any thread.
#pragma once

#include <exception>
#include <memory>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/caller_waits.h"

namespace zanvel::cloud {

namespace asio = boost::asio;

asio::io_context& sealed_io();

// Returns once the sealed thread has run everything handed to it before the call.
void settle_sealed_thread();

namespace detail {

// A caller waiting for sealed work.
template <class T, class Handler>
class SealedWait final : public runtime::HandlerWait<Handler, std::exception_ptr, T> {
 public:
  using runtime::HandlerWait<Handler, std::exception_ptr, T>::HandlerWait;
  // Reaches the work's cancellation slot; emitted on the sealed thread only.
  asio::cancellation_signal to_work;
};

// A caller's cancellation, carried to the work on the sealed thread.
template <class Wait>
struct CancelSealedWork {
  std::weak_ptr<Wait> wait;
  void operator()(asio::cancellation_type type) {
    auto emit = [wait = wait, type] {
      if (auto held = wait.lock()) held->to_work.emit(type);
    };
    asio::post(sealed_io(), std::move(emit));
  }
};

}  // namespace detail

// Runs `work` on the sealed thread and resumes the caller on its own executor with the result
// (or rethrows the work's exception). The caller's cancellation reaches the work.
template <class T>
asio::awaitable<T> on_sealed_thread(asio::awaitable<T> work) {
  auto initiate = [&work](auto handler) {
    using Handler = decltype(handler);
    const auto executor = asio::get_associated_executor(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto waits = runtime::caller_waits(asio::query(executor, asio::execution::context));
    using Wait = detail::SealedWait<T, Handler>;
    auto wait = std::make_shared<Wait>(std::move(handler), asio::prefer(executor, asio::execution::outstanding_work.tracked));
    if (!waits->add(wait)) return;
    if (slot.is_connected()) slot.template emplace<detail::CancelSealedWork<Wait>>(detail::CancelSealedWork<Wait>{wait});
    auto finished = [waits, wait](std::exception_ptr error, T value) {
      auto resume = [&] { wait->resume(error, std::move(value)); };
      waits->take(*wait, resume);
    };
    asio::co_spawn(sealed_io(), std::move(work), asio::bind_cancellation_slot(wait->to_work.slot(), std::move(finished)));
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, T)>(
      std::move(initiate), asio::use_awaitable);
}

}  // namespace zanvel::cloud
