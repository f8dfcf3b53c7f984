#include "core/runtime/caller_waits.h"

#include <algorithm>

namespace zanvel::runtime {
namespace {

namespace asio = boost::asio;

// A service made later is shut down earlier: this one ends its waits before the context's
// scheduler goes.
class CallerEnd final : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit CallerEnd(asio::execution_context& context)
      : asio::execution_context::service(context), waits(std::make_shared<CallerWaits>()) {}

  const std::shared_ptr<CallerWaits> waits;

 private:
  void shutdown() override { waits->end(); }
};

}  // namespace

bool CallerWaits::add(std::shared_ptr<HeldWait> wait) {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  waits_.push_back(std::move(wait));
  return true;
}

bool CallerWaits::remove(const HeldWait& wait) {
  const auto found = std::find_if(waits_.begin(), waits_.end(), [&wait](const auto& held) { return held.get() == &wait; });
  if (found == waits_.end()) return false;
  waits_.erase(found);
  return true;
}

void CallerWaits::end() {
  std::vector<std::shared_ptr<HeldWait>> waits;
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

}  // namespace zanvel::runtime
