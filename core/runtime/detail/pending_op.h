// A parked asynchronous operation: one completion handler held until somebody finishes it, its
// cancellation slot fires, or its execution context shuts down. Exactly one party ever "claims"
// an operation (an atomic flag), so a wake-up racing a cancellation completes it only once.
// Finishing defers the handler to its associated executor: on one of that context's threads it
// runs once the current handler returns, without waking another worker (so a handler must never
// block waiting for a task it woke); from any other thread it is posted. Nothing runs inline.
// Safe to use from any thread.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/append.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>

namespace zanvel::runtime {
namespace asio = boost::asio;
}

namespace zanvel::runtime::detail {

// The list of one context's parked operations. Operations hold it by shared_ptr so that leaving
// it stays safe even when they are finished after the context is gone.
struct RegistryCore {
  std::mutex mutex;
  std::list<std::weak_ptr<class OpBase>> ops;
};

class OpBase {
 public:
  virtual ~OpBase() = default;

  // True for the one caller that wins the right to finish (or drop) this operation.
  bool claim() noexcept { return !claimed_.exchange(true, std::memory_order_acq_rel); }
  bool is_claimed() const noexcept { return claimed_.load(std::memory_order_acquire); }

 protected:
  friend class OpRegistry;
  // Destroys the handler without running it; called by the registry at context shutdown.
  virtual void abandon() = 0;

  void leave_registry();

  std::shared_ptr<RegistryCore> registry_;
  std::list<std::weak_ptr<OpBase>>::iterator registry_entry_;
  bool registered_ = false;  // guarded by registry_->mutex

 private:
  std::atomic<bool> claimed_{false};
};

// Keeps track of the operations parked for one execution context so that its shutdown can drop
// their handlers while the context still exists. Without this, a coroutine parked in one of our
// wait lists would outlive its io_context and later post into freed memory.
class OpRegistry final : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;

  explicit OpRegistry(asio::execution_context& context);

  void add(const std::shared_ptr<OpBase>& op);

 private:
  void shutdown() override;

  std::shared_ptr<RegistryCore> core_;
};

template <class... Args>
class PendingOp : public OpBase {
 public:
  // Defers the handler with `args`. Only the claimer may call this, once.
  virtual void finish(Args... args) = 0;
};

template <class Handler, class... Args>
class PendingOpFor final : public PendingOp<Args...> {
 public:
  explicit PendingOpFor(Handler handler)
      : work_(asio::prefer(asio::get_associated_executor(handler),
                           asio::execution::outstanding_work.tracked)),
        handler_(std::move(handler)) {}

  ~PendingOpFor() override {
    if (this->claim()) {
      this->leave_registry();
    }
  }

  void finish(Args... args) override {
    this->leave_registry();
    auto executor = asio::get_associated_executor(*handler_);
    asio::defer(executor, asio::append(std::move(*handler_), std::move(args)...));
    handler_.reset();
    work_.reset();
  }

  asio::execution_context& context() { return asio::query(*work_, asio::execution::context); }

 private:
  void abandon() override {
    handler_.reset();
    work_.reset();
  }

  using WorkExecutor = std::decay_t<decltype(asio::prefer(
      asio::get_associated_executor(std::declval<Handler&>()),
      asio::execution::outstanding_work.tracked))>;

  std::optional<WorkExecutor> work_;
  std::optional<Handler> handler_;
};

// Wraps `handler` as a parked operation registered with its executor's context.
template <class... Args, class Handler>
std::shared_ptr<PendingOp<Args...>> make_pending_op(Handler handler) {
  auto op = std::make_shared<PendingOpFor<std::decay_t<Handler>, Args...>>(std::move(handler));
  asio::use_service<OpRegistry>(op->context()).add(op);
  return op;
}

}  // namespace zanvel::runtime::detail
