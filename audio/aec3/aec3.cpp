#include "audio/aec3/aec3.h"

#include <new>
#include <vector>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace zanvel::aec3 {

struct Handle {
  webrtc::AudioProcessing* processor;
  webrtc::StreamConfig stream;
  std::int32_t frame_length;
  std::vector<float> render_scratch;  // receives the processed render frame, which is unused
};

namespace {

bool supported_rate(std::int32_t rate) { return rate == 16000 || rate == 32000 || rate == 48000; }

// The full (not mobile) canceller with its own delay estimate and its 128 ms filter (rooms with
// echo paths past 48 ms), behind the high-pass filter. Low suppression keeps the user's speech
// over playback nearly whole. Gain control, noise suppression and the other stages stay off.
webrtc::AudioProcessing* make_processor() {
  webrtc::Config config;
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  webrtc::AudioProcessing* processor = webrtc::AudioProcessing::Create(config);
  if (processor == nullptr) return nullptr;
  bool ok = processor->high_pass_filter()->Enable(true) == webrtc::AudioProcessing::kNoError &&
            processor->echo_cancellation()->enable_drift_compensation(false) ==
                webrtc::AudioProcessing::kNoError &&
            processor->echo_cancellation()->set_suppression_level(
                webrtc::EchoCancellation::kLowSuppression) ==
                webrtc::AudioProcessing::kNoError &&
            processor->echo_cancellation()->Enable(true) == webrtc::AudioProcessing::kNoError;
  if (!ok) {
    delete processor;
    return nullptr;
  }
  return processor;
}

}  // namespace

Handle* create(std::int32_t sample_rate) {
  if (!supported_rate(sample_rate)) return nullptr;
  webrtc::AudioProcessing* processor = make_processor();
  if (processor == nullptr) return nullptr;
  auto* handle = new (std::nothrow) Handle{processor, webrtc::StreamConfig(sample_rate, 1, false),
                                           sample_rate / 100, {}};
  if (handle == nullptr) {
    delete processor;
    return nullptr;
  }
  handle->render_scratch.assign(static_cast<std::size_t>(handle->frame_length), 0.0f);
  return handle;
}

std::int32_t process(Handle* handle, const float* render, const float* capture, float* output) {
  if (handle == nullptr || render == nullptr || capture == nullptr || output == nullptr) {
    return kNullPointer;
  }
  const float* render_channels[] = {render};
  float* scratch_channels[] = {handle->render_scratch.data()};
  const int code = handle->processor->ProcessReverseStream(render_channels, handle->stream,
                                                     handle->stream, scratch_channels);
  if (code != webrtc::AudioProcessing::kNoError) return code;
  // Without a stream delay this version refuses the capture frame; the canceller estimates the
  // real delay itself, so the reported one is always 0.
  handle->processor->set_stream_delay_ms(0);
  const float* capture_channels[] = {capture};
  float* output_channels[] = {output};
  return handle->processor->ProcessStream(capture_channels, handle->stream, handle->stream,
                                          output_channels);
}

void destroy(Handle* handle) {
  if (handle == nullptr) return;
  delete handle->processor;
  delete handle;
}

std::int32_t frame_length(const Handle* handle) { return handle->frame_length; }

}  // namespace zanvel::aec3
