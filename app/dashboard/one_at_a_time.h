// A gate that lets one task through at a time, waiting without blocking a thread: the pass is
// held until it is dropped. Safe from any thread; the gate outlives every pass.
#pragma once

#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/channel.h"

namespace zanvel::dashboard {

class OneAtATime {
 public:
  class Pass {
   public:
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    Pass& operator=(Pass&&) = delete;
    ~Pass();

   private:
    friend class OneAtATime;
    explicit Pass(OneAtATime* gate) : gate_(gate) {}
    OneAtATime* gate_;
  };

  OneAtATime();
  OneAtATime(const OneAtATime&) = delete;
  OneAtATime& operator=(const OneAtATime&) = delete;

  boost::asio::awaitable<Pass> enter();

 private:
  struct Held {};
  std::pair<runtime::Sender<Held>, runtime::Receiver<Held>> slot_;
};

}  // namespace zanvel::dashboard
