#include "audio/portaudio/portaudio_host.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "audio/device/wake.h"
#include "audio/pulse/monitor_stream.h"

namespace zanvel::audio {
namespace {

PlatformError pa_error(PaError code) {
  PlatformErrorKind kind = code == paDeviceUnavailable ? PlatformErrorKind::DeviceNotAvailable
                           : code == paInvalidDevice || code == paInvalidSampleRate || code == paInvalidChannelCount
                               ? PlatformErrorKind::InvalidArgument
                               : PlatformErrorKind::BackendSpecific;
  return {kind, std::string(Pa_GetErrorText(code))};
}

std::int64_t seconds_to_ns(PaTime seconds) { return static_cast<std::int64_t>(std::llround(seconds * 1e9)); }

// The two instants of a buffer; a time the backend could not tell (0) counts as the callback's.
BufferInstants instants_of(PaTime callback, PaTime stream) {
  std::int64_t callback_ns = seconds_to_ns(callback);
  return {callback_ns, stream > 0 && callback > 0 ? seconds_to_ns(stream) : callback_ns};
}

// The least buffering a stream asks for: a sound server fills with silence where a client's
// buffer ran dry, and a loaded machine can hold the callback thread back for tens of ms.
constexpr PaTime kLeastLatency = 0.1;

class PortAudioStream final : public PlatformStream {
 public:
  PortAudioStream(InputDataHandler input, OutputDataHandler output, StreamErrorHandler error, std::uint16_t channels)
      : input_(std::move(input)), output_(std::move(output)), error_(std::move(error)), channels_(channels) {}

  ~PortAudioStream() override {
    if (stream_ == nullptr) return;
    stopping_.store(true);
    Pa_AbortStream(stream_);
    Pa_CloseStream(stream_);
  }

  std::expected<void, PlatformError> open(PaDeviceIndex device, const StreamConfig& config) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (info == nullptr) return std::unexpected(pa_error(paInvalidDevice));
    const PaTime low = input_ ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
    PaStreamParameters parameters{device, config.channels, paFloat32, std::max(low, kLeastLatency), nullptr};
    PaError code = Pa_OpenStream(&stream_, input_ ? &parameters : nullptr, input_ ? nullptr : &parameters,
                                 config.sample_rate, paFramesPerBufferUnspecified, paNoFlag, &PortAudioStream::on_data, this);
    if (code != paNoError) {
      stream_ = nullptr;
      return std::unexpected(pa_error(code));
    }
    Pa_SetStreamFinishedCallback(stream_, &PortAudioStream::on_finished);
    return {};
  }

  std::expected<void, PlatformError> start() override {
    PaError code = Pa_StartStream(stream_);
    if (code != paNoError) return std::unexpected(pa_error(code));
    return {};
  }

 private:
  static int on_data(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                     PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<PortAudioStream*>(user);
    std::size_t samples = frames * self->channels_;
    if (self->input_ && in != nullptr) {
      self->input_(in, samples, instants_of(time->currentTime, time->inputBufferAdcTime));
    } else if (self->output_ && out != nullptr) {
      self->output_(out, samples, instants_of(time->currentTime, time->outputBufferDacTime));
    }
    return paContinue;
  }

  // The stream ended without being stopped by us: the device went away.
  static void on_finished(void* user) {
    auto* self = static_cast<PortAudioStream*>(user);
    if (!self->stopping_.load()) self->error_({PlatformErrorKind::DeviceNotAvailable, std::nullopt});
  }

  PaStream* stream_ = nullptr;
  InputDataHandler input_;
  OutputDataHandler output_;
  StreamErrorHandler error_;
  std::uint16_t channels_;
  std::atomic<bool> stopping_{false};
};

class PortAudioDevice final : public PlatformDevice {
 public:
  PortAudioDevice(PaDeviceIndex index, DataFlow flow) : index_(index), flow_(flow) {}

  DataFlow flow() const override { return flow_; }

  std::expected<std::string, PlatformError> id() const override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (info == nullptr) return std::unexpected(pa_error(paInvalidDevice));
    return std::string(info->name);
  }

  // PortAudio converts to and from the device's own format, so streams are f32 at the device's
  // default rate, in mono or stereo.
  std::expected<StreamConfig, PlatformError> default_config() const override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (info == nullptr) return std::unexpected(pa_error(paInvalidDevice));
    int channels = flow_ == DataFlow::Capture ? info->maxInputChannels : info->maxOutputChannels;
    return StreamConfig{static_cast<std::uint32_t>(std::lround(info->defaultSampleRate)),
                        static_cast<std::uint16_t>(std::clamp(channels, 0, 2)), SampleFormat::F32};
  }

  std::expected<std::unique_ptr<PlatformStream>, PlatformError> build_input_stream(
      const StreamConfig& config, InputDataHandler data, StreamErrorHandler error) override {
    if (flow_ == DataFlow::Render) return open_monitor_stream(config, std::move(data), std::move(error));
    auto stream = std::make_unique<PortAudioStream>(std::move(data), nullptr, std::move(error), config.channels);
    if (auto opened = stream->open(index_, config); !opened) return std::unexpected(opened.error());
    return stream;
  }

  std::expected<std::unique_ptr<PlatformStream>, PlatformError> build_output_stream(
      const StreamConfig& config, OutputDataHandler data, StreamErrorHandler error) override {
    auto stream = std::make_unique<PortAudioStream>(nullptr, std::move(data), std::move(error), config.channels);
    if (auto opened = stream->open(index_, config); !opened) return std::unexpected(opened.error());
    return stream;
  }

 private:
  PaDeviceIndex index_;
  DataFlow flow_;
};

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// PortAudio also probes its JACK host API, whose library reports on standard error that no JACK
// server runs. The library comes with PortAudio; its reporters are set when it is there.
void quiet_jack() {
  using Reporter = void (*)(const char*);
  using SetReporter = void (*)(Reporter);
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
    if (auto set = reinterpret_cast<SetReporter>(dlsym(RTLD_DEFAULT, name))) set([](const char*) {});
  }
}

class PortAudioHost final : public PlatformHost {
 public:
  ~PortAudioHost() override { Pa_Terminate(); }

  std::expected<void, PlatformError> initialise() {
    // ALSA reports every PCM of its configuration that this machine lacks while PortAudio probes.
    snd_lib_error_set_handler(&quiet_alsa);
    quiet_jack();
    PaError code = Pa_Initialize();
    if (code != paNoError) return std::unexpected(pa_error(code));
    api_ = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    if (api_ < 0) return std::unexpected(pa_error(api_));
    return {};
  }

  std::shared_ptr<PlatformDevice> default_input_device() override { return device(DataFlow::Capture); }
  std::shared_ptr<PlatformDevice> default_output_device() override { return device(DataFlow::Render); }
  std::int64_t now_ns() const override { return steady_now_ns(); }

 private:
  std::shared_ptr<PlatformDevice> device(DataFlow flow) {
    const PaHostApiInfo* api = Pa_GetHostApiInfo(api_);
    if (api == nullptr) return nullptr;
    PaDeviceIndex index = flow == DataFlow::Capture ? api->defaultInputDevice : api->defaultOutputDevice;
    if (index == paNoDevice) return nullptr;
    return std::make_shared<PortAudioDevice>(index, flow);
  }

  PaHostApiIndex api_ = -1;
};

}  // namespace

std::expected<std::shared_ptr<PlatformHost>, PlatformError> system_host() {
  static std::mutex mutex;
  static std::weak_ptr<PlatformHost> current;
  std::lock_guard lock(mutex);
  if (auto host = current.lock()) return host;
  auto host = std::make_shared<PortAudioHost>();
  if (auto ready = host->initialise(); !ready) return std::unexpected(ready.error());
  current = host;
  return std::shared_ptr<PlatformHost>(host);
}

}  // namespace zanvel::audio
