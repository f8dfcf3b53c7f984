#include "core/cloud/sealed_thread.h"

#include <pthread.h>

#include <algorithm>
#include <future>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>

namespace zanvel::cloud {
namespace {

// Ends its context's waits as the context shuts down, before the context's scheduler goes (a
// service made later is shut down earlier).
class CallerEnd final : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit CallerEnd(asio::execution_context& context)
      : asio::execution_context::service(context), waits(std::make_shared<detail::CallerWaits>()) {}

  const std::shared_ptr<detail::CallerWaits> waits;

 private:
  void shutdown() override { waits->end(); }
};

}  // namespace

// Never stopped, so its executor stays valid for every transfer, whichever client started it.
asio::io_context& sealed_io() {
  struct Loop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  };
  static Loop* const loop = [] {
    auto* made = new Loop();
    std::thread([made] {
      pthread_setname_np(pthread_self(), "zanvel-sealed");
      made->io.run();
    }).detach();
    return made;
  }();
  return loop->io;
}

void settle_sealed_thread() {
  std::promise<void> ran;
  auto mark = [&ran] { ran.set_value(); };
  asio::post(sealed_io(), mark);
  ran.get_future().wait();
}

namespace detail {

bool CallerWaits::add(std::shared_ptr<SealedWait> wait) {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  waits_.push_back(std::move(wait));
  return true;
}

bool CallerWaits::remove(const SealedWait& wait) {
  const auto found = std::find_if(waits_.begin(), waits_.end(), [&wait](const auto& held) { return held.get() == &wait; });
  if (found == waits_.end()) return false;
  waits_.erase(found);
  return true;
}

void CallerWaits::end() {
  std::vector<std::shared_ptr<SealedWait>> waits;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    waits.swap(waits_);
  }
  for (const auto& wait : waits) wait->abandon();
}

std::shared_ptr<CallerWaits> caller_waits(asio::execution_context& context) {
  return asio::use_service<CallerEnd>(context).waits;
}

}  // namespace detail
}  // namespace zanvel::cloud
