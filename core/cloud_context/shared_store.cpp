#include "core/cloud_context/shared_store.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context {

SharedCloudContext::Lease::~Lease() {
  if (owner_ != nullptr) (void)owner_->slot_.second.try_recv();
}

SharedCloudContext::SharedCloudContext(CloudContext store)
    : store_(std::move(store)), slot_(runtime::channel<Held>(1)) {}

boost::asio::awaitable<SharedCloudContext::Lease> SharedCloudContext::hold() {
  // The channel stays open while this holder lives, so the send only waits for room.
  (void)co_await slot_.first.send(Held{});
  co_return Lease(this);
}

}  // namespace zanvel::cloud_context
