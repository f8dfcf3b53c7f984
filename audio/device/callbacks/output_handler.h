// The output stream's data handler: plays the 24 kHz reply audio from the playback queue at the
// device's rate and format (silence when the queue is empty) and records, for every sample it
// plays, the same signal at 16 kHz in the reference ring at the index where it will be heard.
// Runs on the output stream's platform thread only; takes the ring's mutex once per buffer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/device/callbacks/resampler.h"
#include "audio/device/callbacks/timeline.h"
#include "audio/device/platform.h"
#include "audio/device/queue.h"

namespace zanvel::audio {

class OutputHandler {
 public:
  OutputHandler(std::uint32_t rate, std::uint16_t channels, QueueReceiver<float> playback,
                std::shared_ptr<ReferenceRing> ring, std::shared_ptr<std::atomic<bool>> flush,
                const PlatformHost& clock, std::int64_t base_ns);

  template <class Sample>
  void on_buffer(Sample* data, std::size_t samples, BufferInstants instants);

 private:
  float next_device_sample();

  std::optional<std::int64_t> running_;
  std::int64_t last_playback_ns_ = 0;
  QueueReceiver<float> playback_;
  std::shared_ptr<ReferenceRing> ring_;
  std::shared_ptr<std::atomic<bool>> flush_;
  const PlatformHost& clock_;
  std::int64_t base_ns_;
  // Device-rate samples the playback resampler made from one reply sample; refilled only when
  // drained, so its first ceil(rate / 24000) slots suffice.
  std::vector<float> fifo_;
  std::size_t fifo_head_ = 0;
  LinearResampler playback_resampler_;
  LinearResampler reference_resampler_;
  std::uint16_t channels_;
};

OutputDataHandler make_output_data_handler(const StreamConfig& config, QueueReceiver<float> playback,
                                           std::shared_ptr<ReferenceRing> ring,
                                           std::shared_ptr<std::atomic<bool>> flush,
                                           const PlatformHost& clock, std::int64_t base_ns);

}  // namespace zanvel::audio
