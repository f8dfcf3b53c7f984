#include "app/dashboard/one_at_a_time.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::dashboard {

OneAtATime::Pass::~Pass() {
  if (gate_ != nullptr) (void)gate_->slot_.second.try_recv();
}

OneAtATime::OneAtATime() : slot_(runtime::channel<Held>(1)) {}

boost::asio::awaitable<OneAtATime::Pass> OneAtATime::enter() {
  // The channel stays open while the gate lives, so the send only waits for room.
  (void)co_await slot_.first.send(Held{});
  co_return Pass(this);
}

}  // namespace zanvel::dashboard
