// The desktop run's one cloud context store: opened once at start-up and lent to one operation
// at a time (sync, erase, token creation), which holds it across every wait on the network.
// Waiting operations get it in the order they asked. Safe from any thread.
#pragma once

#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/cloud_context/cloud_context.h"
#include "core/runtime/channel.h"

namespace zanvel::cloud_context {

class SharedCloudContext {
 public:
  // Lends the store until it is dropped.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease();

    CloudContext& operator*() const { return owner_->store_; }
    CloudContext* operator->() const { return &owner_->store_; }

   private:
    friend class SharedCloudContext;
    explicit Lease(SharedCloudContext* owner) : owner_(owner) {}
    SharedCloudContext* owner_;
  };

  explicit SharedCloudContext(CloudContext store);
  SharedCloudContext(const SharedCloudContext&) = delete;
  SharedCloudContext& operator=(const SharedCloudContext&) = delete;

  // Waits until no other operation holds the store. The holder outlives every lease.
  boost::asio::awaitable<Lease> hold();

 private:
  struct Held {};

  CloudContext store_;
  // One slot: a lease fills it and its drop empties it.
  std::pair<runtime::Sender<Held>, runtime::Receiver<Held>> slot_;
};

}  // namespace zanvel::cloud_context
