// Callers of one execution context waiting for work that another context completes. A wait is
// taken once: by the completing side, which resumes the caller only while the caller's context
// still runs, or by that context's end, which drops the caller unresumed (as the context drops
// its own pending work), so the other side never touches an ended context. Safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>

namespace zanvel::runtime {

class HeldWait {
 public:
  virtual ~HeldWait() = default;
  // Drops the caller without resuming it: its context is ending.
  virtual void abandon() = 0;
};

// A caller's completion handler, held with the caller's executor until it is resumed there with
// the work's result, or dropped with its context.
template <class Handler, class... Args>
class HandlerWait : public HeldWait {
 public:
  HandlerWait(Handler handler, boost::asio::any_io_executor executor)
      : handler_(std::move(handler)), executor_(std::move(executor)) {}

  void abandon() override {
    handler_.reset();
    executor_ = {};
  }

  // Posts the caller's resumption to its executor, then lets go of the executor (and of any
  // outstanding work it counts).
  void resume(Args... args) {
    auto resumption = [handler = std::move(*handler_), ... args = std::move(args)]() mutable {
      boost::asio::get_associated_cancellation_slot(handler).clear();
      std::move(handler)(std::move(args)...);
    };
    handler_.reset();
    boost::asio::post(executor_, std::move(resumption));
    executor_ = {};
  }

 private:
  std::optional<Handler> handler_;
  boost::asio::any_io_executor executor_;
};

class CallerWaits {
 public:
  // False once the context has ended.
  bool add(std::shared_ptr<HeldWait> wait);
  // Runs `resume` under the lock if `wait` is still held, so that the context cannot end while
  // it posts; false when the context ended first.
  template <class F>
  bool take(const HeldWait& wait, F&& resume) {
    std::lock_guard lock(mutex_);
    if (!remove(wait)) return false;
    std::forward<F>(resume)();
    return true;
  }
  // Abandons every wait; called as the context shuts down.
  void end();

 private:
  bool remove(const HeldWait& wait);

  std::mutex mutex_;
  bool ended_ = false;
  std::vector<std::shared_ptr<HeldWait>> waits_;
};

// The waits of `context`'s callers, ended as the context shuts down (before its scheduler goes).
std::shared_ptr<CallerWaits> caller_waits(boost::asio::execution_context& context);

}  // namespace zanvel::runtime
