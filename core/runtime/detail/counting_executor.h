// An executor wrapper that counts every function submitted through it, from submission until the
// function has run and been destroyed. The runtime hands it out so that it can tell when nothing
// is queued or running (the paused clock's auto-advance needs that). Safe to use from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include <boost/asio/execution.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/require.hpp>

namespace zanvel::runtime::detail {

namespace asio = boost::asio;

// Functions queued or running on a runtime, plus blocking jobs it waits for.
class ActivityCounter {
 public:
  void begin() noexcept { active_.fetch_add(1, std::memory_order_acq_rel); }
  void end() noexcept { active_.fetch_sub(1, std::memory_order_acq_rel); }
  bool is_idle() const noexcept { return active_.load(std::memory_order_acquire) == 0; }

 private:
  std::atomic<std::int64_t> active_{0};
};

// Holds one unit of activity from construction until destruction; movable.
class ActivityToken {
 public:
  explicit ActivityToken(std::shared_ptr<ActivityCounter> counter) : counter_(std::move(counter)) {
    counter_->begin();
  }
  ActivityToken(ActivityToken&& other) noexcept = default;
  ActivityToken& operator=(ActivityToken&&) = delete;
  ~ActivityToken() {
    if (counter_) {
      counter_->end();
    }
  }

 private:
  std::shared_ptr<ActivityCounter> counter_;
};

template <class F>
class CountedFunction {
 public:
  CountedFunction(F f, std::shared_ptr<ActivityCounter> counter)
      : f_(std::move(f)), token_(std::move(counter)) {}

  void operator()() { f_(); }

 private:
  F f_;
  ActivityToken token_;
};

template <class Inner>
class CountingExecutor {
 public:
  CountingExecutor(Inner inner, std::shared_ptr<ActivityCounter> counter) noexcept
      : inner_(std::move(inner)), counter_(std::move(counter)) {}

  template <class Property>
  auto query(const Property& property) const
      -> decltype(asio::query(std::declval<const Inner&>(), property)) {
    return asio::query(inner_, property);
  }

  template <class Property>
  auto require(const Property& property) const
      -> CountingExecutor<std::decay_t<decltype(asio::require(std::declval<const Inner&>(), property))>> {
    return {asio::require(inner_, property), counter_};
  }

  template <class Property>
  auto prefer(const Property& property) const
      -> CountingExecutor<std::decay_t<decltype(asio::prefer(std::declval<const Inner&>(), property))>> {
    return {asio::prefer(inner_, property), counter_};
  }

  template <class F>
  void execute(F&& f) const {
    inner_.execute(CountedFunction<std::decay_t<F>>(std::forward<F>(f), counter_));
  }

  friend bool operator==(const CountingExecutor& a, const CountingExecutor& b) noexcept {
    return a.inner_ == b.inner_ && a.counter_ == b.counter_;
  }
  friend bool operator!=(const CountingExecutor& a, const CountingExecutor& b) noexcept {
    return !(a == b);
  }

 private:
  Inner inner_;
  std::shared_ptr<ActivityCounter> counter_;
};

}  // namespace zanvel::runtime::detail
