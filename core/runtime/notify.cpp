#include "core/runtime/notify.h"

#include <utility>

namespace zanvel::runtime {

namespace {

boost::asio::awaitable<void> wait_past(std::shared_ptr<Notify::State> state, std::uint64_t generation) {
  co_await detail::park(state, state->mutex, state->waiters,
                        [&] { return state->generation != generation; });
}

}  // namespace

Notify::Notify() : state_(std::make_shared<State>()) {}

Notify::~Notify() { notify_waiters(); }

void Notify::notify_waiters() {
  std::lock_guard lock(state_->mutex);
  ++state_->generation;
  state_->waiters.wake_all();
}

boost::asio::awaitable<void> Notify::notified() {
  std::uint64_t generation;
  {
    std::lock_guard lock(state_->mutex);
    generation = state_->generation;
  }
  return wait_past(state_, generation);
}

}  // namespace zanvel::runtime
