// The shared time line of one opening of the devices: 16 kHz sample indices counted from a base
// instant, and the playback reference ring that pairs the speaker signal with the microphone.
// The ring is shared by the output handler (writer) and the echo worker (reader) behind its mutex.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zanvel::audio {

inline constexpr std::int64_t kNanosPerIndex = 62'500;  // one period at 16 kHz
inline constexpr std::int64_t kContinuityLimit = 1'600;  // 100 ms of 16 kHz samples
inline constexpr std::size_t kFrameSamples = 160;        // 10 ms at 16 kHz
inline constexpr std::int64_t kRingSlots = 16'000;       // one second at 16 kHz

using Frame = std::array<float, kFrameSamples>;

// The 16 kHz index of a buffer: the time since the base plus the buffer's offset from its
// callback (negative for capture, positive for playback), in 62.5 us periods rounded toward zero.
std::int64_t sample_index(std::int64_t now_ns, std::int64_t base_ns, std::int64_t stream_ns,
                          std::int64_t callback_ns);

// The first index of a buffer: the running index while it agrees with `computed` within 100 ms,
// else `computed`.
std::int64_t continue_index(std::optional<std::int64_t> running, std::int64_t computed);

// `value` + 1, held at the i64 maximum.
std::int64_t saturating_next(std::int64_t value);

struct RingSlot {
  bool present = false;
  std::int64_t index = 0;
  float value = 0.0f;
};

class ReferenceRing {
 public:
  ReferenceRing() : slots_(kRingSlots) {}

  // The slot of `index`: index modulo 16000 as a non-negative remainder. Caller holds mutex().
  RingSlot& slot(std::int64_t index) { return slots_[slot_number(index)]; }

  // The 160 reference samples for the frame starting at `start`: a slot's value when it holds
  // exactly that index, else 0. Takes the mutex.
  Frame reference_for(std::int64_t start);

  std::mutex& mutex() { return mutex_; }

  static std::size_t slot_number(std::int64_t index) {
    std::int64_t remainder = index % kRingSlots;
    return static_cast<std::size_t>(remainder < 0 ? remainder + kRingSlots : remainder);
  }

 private:
  std::mutex mutex_;
  std::vector<RingSlot> slots_;
};

}  // namespace zanvel::audio
