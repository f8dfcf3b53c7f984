#include "audio/device/callbacks/output_handler.h"

#include <algorithm>
#include <utility>

#include "audio/device/callbacks/sample_convert.h"

namespace zanvel::audio {

OutputHandler::OutputHandler(std::uint32_t rate, std::uint16_t channels, QueueReceiver<float> playback,
                             std::shared_ptr<ReferenceRing> ring, std::shared_ptr<std::atomic<bool>> flush,
                             const PlatformHost& clock, std::int64_t base_ns)
    : playback_(std::move(playback)),
      ring_(std::move(ring)),
      flush_(std::move(flush)),
      clock_(clock),
      base_ns_(base_ns),
      playback_resampler_(24'000, rate),
      reference_resampler_(rate, 16'000),
      channels_(channels) {
  fifo_.reserve((rate + 23'999) / 24'000);
}

float OutputHandler::next_device_sample() {
  while (fifo_head_ == fifo_.size()) {
    fifo_.clear();
    fifo_head_ = 0;
    float x = playback_.try_recv().value_or(0.0f);
    playback_resampler_.feed(x, [this](float y) { fifo_.push_back(y); });
  }
  return fifo_[fifo_head_++];
}

template <class Sample>
void OutputHandler::on_buffer(Sample* data, std::size_t samples, BufferInstants instants) {
  if (flush_->exchange(false)) {
    while (playback_.try_recv()) {
    }
    fifo_.clear();
    fifo_head_ = 0;
  }
  std::int64_t played_ns = std::max(instants.stream_ns, last_playback_ns_);
  last_playback_ns_ = played_ns;
  std::int64_t computed = sample_index(clock_.now_ns(), base_ns_, played_ns, instants.callback_ns);
  std::int64_t running = continue_index(running_, computed);
  std::size_t frames = samples / channels_;
  {
    std::lock_guard lock(ring_->mutex());
    for (std::size_t f = 0; f < frames; ++f) {
      float y = next_device_sample();
      Sample device = SampleTraits<Sample>::from_f32(y);
      std::fill_n(data + f * channels_, channels_, device);
      reference_resampler_.feed(y, [&](float v) {
        ring_->slot(running) = {true, running, v};
        running = saturating_next(running);
      });
    }
  }
  running_ = running;
}

OutputDataHandler make_output_data_handler(const StreamConfig& config, QueueReceiver<float> playback,
                                           std::shared_ptr<ReferenceRing> ring,
                                           std::shared_ptr<std::atomic<bool>> flush,
                                           const PlatformHost& clock, std::int64_t base_ns) {
  auto handler = std::make_shared<OutputHandler>(config.sample_rate, config.channels, std::move(playback),
                                                 std::move(ring), std::move(flush), clock, base_ns);
  return with_sample_type(config.format, [&]<class Sample>(Sample*) -> OutputDataHandler {
    return [handler](void* data, std::size_t samples, BufferInstants instants) {
      handler->on_buffer(static_cast<Sample*>(data), samples, instants);
    };
  });
}

}  // namespace zanvel::audio

namespace zanvel::audio {

template void OutputHandler::on_buffer(std::int16_t*, std::size_t, BufferInstants);
template void OutputHandler::on_buffer(Int24*, std::size_t, BufferInstants);
template void OutputHandler::on_buffer(std::int32_t*, std::size_t, BufferInstants);
template void OutputHandler::on_buffer(std::uint16_t*, std::size_t, BufferInstants);
template void OutputHandler::on_buffer(float*, std::size_t, BufferInstants);
template void OutputHandler::on_buffer(double*, std::size_t, BufferInstants);

}  // namespace zanvel::audio
