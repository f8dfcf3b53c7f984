// The echo canceller as the echo worker sees it: one instance at 16 kHz, 160-sample frames,
// used by one thread. The product's comes from the WebRTC wrapper (audio/aec3); tests may hand
// the devices a factory of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace zanvel::audio {

class EchoCanceller {
 public:
  virtual ~EchoCanceller() = default;
  // 0 on success, else the canceller's error code.
  virtual std::int32_t process(const float* render, const float* capture, float* output) = 0;
};

// Null when the canceller cannot be set up.
using EchoCancellerFactory = std::function<std::unique_ptr<EchoCanceller>()>;

// The WebRTC canceller at 16000 Hz.
std::unique_ptr<EchoCanceller> make_aec3_canceller();

}  // namespace zanvel::audio
