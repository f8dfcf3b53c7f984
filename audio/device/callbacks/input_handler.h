// The input stream's data handler: any supported device format, rate and channel count in,
// 10 ms mono frames at 16 kHz out, each stamped with the 16 kHz index of its first sample and
// sent on the capture queue without blocking. Runs on the input stream's platform thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio/device/callbacks/resampler.h"
#include "audio/device/callbacks/timeline.h"
#include "audio/device/platform.h"
#include "audio/device/queue.h"

namespace zanvel::audio {

struct CaptureFrame {
  std::int64_t start = 0;
  Frame samples{};
};

class InputHandler {
 public:
  InputHandler(std::uint32_t rate, std::uint16_t channels, QueueSender<CaptureFrame> capture,
               const PlatformHost& clock, std::int64_t base_ns);

  template <class Sample>
  void on_buffer(const Sample* data, std::size_t samples, BufferInstants instants);

 private:
  void push(float y);

  LinearResampler resampler_;
  std::optional<std::int64_t> running_;
  CaptureFrame frame_;
  std::size_t length_ = 0;
  std::uint16_t channels_;
  QueueSender<CaptureFrame> capture_;
  const PlatformHost& clock_;
  std::int64_t base_ns_;
};

// The platform data handler for a stream of `config`, converting from its format.
InputDataHandler make_input_data_handler(const StreamConfig& config, QueueSender<CaptureFrame> capture,
                                         const PlatformHost& clock, std::int64_t base_ns);

}  // namespace zanvel::audio
