// A wake-up bell for one waiting thread over a futex: ringing never blocks and makes a system
// call only while someone waits, so real-time threads can ring it. Safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace zanvel::audio {

class WakeBell {
 public:
  // Take a ticket, check the condition, then wait with the ticket: a ring after the ticket was
  // taken ends the wait at once.
  std::uint32_t ticket() const { return rings_.load(std::memory_order_seq_cst); }
  void ring();
  // False when `deadline_ns` (steady clock; nullopt: none) passed without a ring.
  bool wait(std::uint32_t ticket, std::optional<std::int64_t> deadline_ns);

 private:
  std::atomic<std::uint32_t> rings_{0};
  std::atomic<std::uint32_t> waiters_{0};
};

// The steady clock in nanoseconds.
std::int64_t steady_now_ns();

}  // namespace zanvel::audio
