// The port over the platform's audio device interface: default endpoints, a device's data flow,
// identifier and default format, and shared-mode streams whose data handlers run on platform
// threads. The real host is PortAudio on ALSA's default PCM (audio/portaudio/), the loopback
// capture of the default sink's monitor goes through libpulse (audio/pulse/), and tests use the
// simulated host (audio/simulated/). Hosts and devices are safe to call from any thread; data and
// error handlers run on the stream's own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "audio/device/audio_error.h"

namespace zanvel::audio {

enum class DataFlow { Capture, Render };

struct StreamConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
};

// The two instants of one buffer, in nanoseconds on the stream's clock: when the handler runs,
// and when the buffer's first frame was captured (input) or will be played (output).
struct BufferInstants {
  std::int64_t callback_ns = 0;
  std::int64_t stream_ns = 0;
};

// `samples` counts interleaved samples of the stream's format at `data`.
using InputDataHandler = std::function<void(const void* data, std::size_t samples, BufferInstants)>;
using OutputDataHandler = std::function<void(void* data, std::size_t samples, BufferInstants)>;
using StreamErrorHandler = std::function<void(const PlatformError&)>;

// A built stream. Destroying it stops the stream and releases its handlers; no handler runs
// after the destructor returns.
class PlatformStream {
 public:
  virtual ~PlatformStream() = default;
  virtual std::expected<void, PlatformError> start() = 0;
};

class PlatformDevice {
 public:
  virtual ~PlatformDevice() = default;
  virtual DataFlow flow() const = 0;
  virtual std::expected<std::string, PlatformError> id() const = 0;
  // The device's default format for capture (a microphone) or render (a speaker, also when it is
  // captured in loopback).
  virtual std::expected<StreamConfig, PlatformError> default_config() const = 0;
  // A capture stream; on a render device, one that records what the device plays (loopback).
  virtual std::expected<std::unique_ptr<PlatformStream>, PlatformError> build_input_stream(
      const StreamConfig& config, InputDataHandler data, StreamErrorHandler error) = 0;
  virtual std::expected<std::unique_ptr<PlatformStream>, PlatformError> build_output_stream(
      const StreamConfig& config, OutputDataHandler data, StreamErrorHandler error) = 0;
};

class PlatformHost {
 public:
  virtual ~PlatformHost() = default;
  // Null when the system has no default capture or render endpoint.
  virtual std::shared_ptr<PlatformDevice> default_input_device() = 0;
  virtual std::shared_ptr<PlatformDevice> default_output_device() = 0;
  // The monotonic clock that the time line of the devices is read from, in nanoseconds.
  virtual std::int64_t now_ns() const = 0;
};

}  // namespace zanvel::audio
