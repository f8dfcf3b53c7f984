#include "audio/device/callbacks/input_handler.h"

#include <memory>
#include <utility>

#include "audio/device/callbacks/sample_convert.h"

namespace zanvel::audio {

InputHandler::InputHandler(std::uint32_t rate, std::uint16_t channels, QueueSender<CaptureFrame> capture,
                           const PlatformHost& clock, std::int64_t base_ns)
    : resampler_(rate, 16'000), channels_(channels), capture_(std::move(capture)), clock_(clock), base_ns_(base_ns) {}

template <class Sample>
void InputHandler::on_buffer(const Sample* data, std::size_t samples, BufferInstants instants) {
  std::int64_t computed = sample_index(clock_.now_ns(), base_ns_, instants.stream_ns, instants.callback_ns);
  running_ = continue_index(running_, computed);
  // A partial frame that this buffer does not continue is stale.
  if (length_ != 0) {
    __int128 expected_next = static_cast<__int128>(frame_.start) + static_cast<__int128>(length_);
    if (expected_next != *running_) length_ = 0;
  }
  std::size_t frames = samples / channels_;
  for (std::size_t f = 0; f < frames; ++f) {
    float x = SampleTraits<Sample>::to_f32(data[f * channels_]);
    resampler_.feed(x, [this](float y) { push(y); });
  }
}

void InputHandler::push(float y) {
  if (length_ == 0) frame_.start = *running_;
  frame_.samples[length_++] = y;
  running_ = saturating_next(*running_);
  if (length_ == kFrameSamples) {
    capture_.try_send(frame_);
    length_ = 0;
  }
}

InputDataHandler make_input_data_handler(const StreamConfig& config, QueueSender<CaptureFrame> capture,
                                         const PlatformHost& clock, std::int64_t base_ns) {
  auto handler = std::make_shared<InputHandler>(config.sample_rate, config.channels, std::move(capture), clock, base_ns);
  return with_sample_type(config.format, [&]<class Sample>(Sample*) -> InputDataHandler {
    return [handler](const void* data, std::size_t samples, BufferInstants instants) {
      handler->on_buffer(static_cast<const Sample*>(data), samples, instants);
    };
  });
}

}  // namespace zanvel::audio

namespace zanvel::audio {

template void InputHandler::on_buffer(const std::int16_t*, std::size_t, BufferInstants);
template void InputHandler::on_buffer(const Int24*, std::size_t, BufferInstants);
template void InputHandler::on_buffer(const std::int32_t*, std::size_t, BufferInstants);
template void InputHandler::on_buffer(const std::uint16_t*, std::size_t, BufferInstants);
template void InputHandler::on_buffer(const float*, std::size_t, BufferInstants);
template void InputHandler::on_buffer(const double*, std::size_t, BufferInstants);

}  // namespace zanvel::audio
