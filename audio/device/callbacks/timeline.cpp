#include "audio/device/callbacks/timeline.h"

#include <limits>

namespace zanvel::audio {

std::int64_t sample_index(std::int64_t now_ns, std::int64_t base_ns, std::int64_t stream_ns,
                          std::int64_t callback_ns) {
  __int128 elapsed = now_ns > base_ns ? static_cast<__int128>(now_ns) - base_ns : 0;
  __int128 t = elapsed + (static_cast<__int128>(stream_ns) - callback_ns);
  __int128 index = t / kNanosPerIndex;
  if (index > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (index < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(index);
}

std::int64_t continue_index(std::optional<std::int64_t> running, std::int64_t computed) {
  if (!running) return computed;
  __int128 gap = static_cast<__int128>(computed) - *running;
  if (gap < 0) gap = -gap;
  return gap < kContinuityLimit ? *running : computed;
}

std::int64_t saturating_next(std::int64_t value) {
  return value == std::numeric_limits<std::int64_t>::max() ? value : value + 1;
}

Frame ReferenceRing::reference_for(std::int64_t start) {
  Frame reference{};
  std::lock_guard lock(mutex_);
  std::int64_t index = start;
  for (std::size_t i = 0; i < kFrameSamples; ++i) {
    const RingSlot& entry = slots_[slot_number(index)];
    reference[i] = entry.present && entry.index == index ? entry.value : 0.0f;
    index = saturating_next(index);
  }
  return reference;
}

}  // namespace zanvel::audio
