// The echo canceller wrapper: one configured WebRTC audio processing instance that takes one 10 ms
// playback (render) frame and one microphone (capture) frame at a time, mono f32 in [-1, 1], and
// writes the cleaned capture frame. Plain C types only. A handle has no locking of its own: one
// thread at a time uses it; separate handles are independent.
#pragma once

#include <cstdint>
#include <memory>

namespace zanvel::aec3 {

struct Handle;

// Status when any argument of `process` is null (the library's own null-pointer code).
inline constexpr std::int32_t kNullPointer = -5;

// A new handle for 16000, 32000 or 48000 Hz, or null for any other rate or when the library
// cannot be set up. Its frames are rate / 100 samples.
Handle* create(std::int32_t sample_rate);

// Analyses `render` as the far-end signal, then processes `capture` into `output`. 0 on
// success, kNullPointer for a null argument (nothing touched), otherwise the library's code: the
// render step's when that step fails (the output is then left as it was), else the capture
// step's. The library can write non-finite samples on some synthetic input; callers that pass
// the output on replace them.
std::int32_t process(Handle* handle, const float* render, const float* capture, float* output);

// Releases the handle; null is ignored.
void destroy(Handle* handle);

// The samples of one frame of `handle`.
std::int32_t frame_length(const Handle* handle);

struct HandleDeleter {
  void operator()(Handle* handle) const { destroy(handle); }
};
using UniqueHandle = std::unique_ptr<Handle, HandleDeleter>;

}  // namespace zanvel::aec3
