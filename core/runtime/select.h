// Racing two awaitables: the first to finish wins (a value or an exception), the other is
// cancelled and awaited until it has wound down. Both branches run on one new strand of the
// caller's executor, and every cancellation is posted to that strand behind the branches' start,
// so a branch is never cancelled before it began (Asio 1.81's co_spawn would throw outside any
// handler then) and signals are never touched from two threads. An abort of the caller cancels
// both branches. Safe to use from any coroutine.
#pragma once

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/detail/pending_op.h"
#include "core/runtime/runtime.h"

namespace zanvel::runtime {

namespace detail {

// The shared state of one select. Everything but `done` is touched only on `strand`.
template <class A, class B>
struct Race {
  explicit Race(asio::any_io_executor strand) : strand(std::move(strand)) {}

  // Posts cancellation of `branch` onto the strand; the lambda owns the race.
  static void post_cancel(const std::shared_ptr<Race>& race, std::size_t branch) {
    asio::post(race->strand, [race, branch] {
      race->signals[branch].emit(asio::cancellation_type::terminal);
    });
  }

  static void branch_done(const std::shared_ptr<Race>& race, std::size_t branch) {
    if (!race->winner) {
      race->winner = branch;
      post_cancel(race, 1 - branch);
    }
    if (++race->finished == 2 && race->done->claim()) {
      race->done->finish({});
    }
  }

  asio::any_io_executor strand;
  std::array<asio::cancellation_signal, 2> signals;
  std::optional<std::size_t> winner;
  int finished = 0;
  std::optional<Stored<A>> a_value;
  std::optional<Stored<B>> b_value;
  std::exception_ptr a_error;
  std::exception_ptr b_error;
  std::shared_ptr<PendingOp<boost::system::error_code>> done;
};

template <class T>
asio::awaitable<void> run_branch(asio::awaitable<T> work, std::optional<Stored<T>>& value,
                                 std::exception_ptr& error) {
  try {
    co_await store_result(std::move(work), value);
  } catch (...) {
    error = std::current_exception();
  }
}

template <class A, class B>
class RaceCancellation {
 public:
  explicit RaceCancellation(std::weak_ptr<Race<A, B>> race) : race_(std::move(race)) {}

  void operator()(asio::cancellation_type) {
    if (auto race = race_.lock()) {
      Race<A, B>::post_cancel(race, 0);
      Race<A, B>::post_cancel(race, 1);
    }
  }

 private:
  std::weak_ptr<Race<A, B>> race_;
};

template <class A, class B>
void start_race(const std::shared_ptr<Race<A, B>>& race, asio::awaitable<A> a, asio::awaitable<B> b) {
  auto on_done = [race](std::size_t branch) {
    return asio::bind_cancellation_slot(
        race->signals[branch].slot(),
        asio::bind_executor(race->strand, [race, branch](std::exception_ptr) {
          Race<A, B>::branch_done(race, branch);
        }));
  };
  asio::co_spawn(race->strand, run_branch(std::move(a), race->a_value, race->a_error), on_done(0));
  asio::co_spawn(race->strand, run_branch(std::move(b), race->b_value, race->b_error), on_done(1));
}

}  // namespace detail

// The winner's result: index 0 for `a`, 1 for `b`; void results are std::monostate. When the
// winner threw, its exception is rethrown; the loser's outcome is dropped.
template <class A, class B>
asio::awaitable<std::variant<detail::Stored<A>, detail::Stored<B>>> select(asio::awaitable<A> a,
                                                                            asio::awaitable<B> b) {
  using Race = detail::Race<A, B>;
  auto race = std::make_shared<Race>(asio::make_strand(co_await asio::this_coro::executor));
  auto initiate = [&race, &a, &b](auto handler) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    race->done = detail::make_pending_op<boost::system::error_code>(std::move(handler));
    if (slot.is_connected()) {
      slot.template emplace<detail::RaceCancellation<A, B>>(race);
    }
    // Started from the strand, so the signals are only ever touched there.
    asio::post(race->strand, [race, a = std::move(a), b = std::move(b)]() mutable {
      detail::start_race(race, std::move(a), std::move(b));
    });
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(boost::system::error_code)>(
      std::move(initiate), asio::use_awaitable);

  using Result = std::variant<detail::Stored<A>, detail::Stored<B>>;
  if (*race->winner == 0) {
    if (race->a_error) {
      std::rethrow_exception(race->a_error);
    }
    co_return Result(std::in_place_index<0>, std::move(*race->a_value));
  }
  if (race->b_error) {
    std::rethrow_exception(race->b_error);
  }
  co_return Result(std::in_place_index<1>, std::move(*race->b_value));
}

}  // namespace zanvel::runtime
