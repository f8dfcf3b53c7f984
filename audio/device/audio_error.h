// The error of the audio layer: what failed while opening or running the devices, with the text
// the owner shows. Also the platform audio interface's own error and the device sample formats.
// Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanvel::audio {

// Sample formats a platform device may report; only six of them are supported for streams.
enum class SampleFormat { I8, I16, I24, I32, I64, U8, U16, U24, U32, U64, F32, F64, DsdU8, DsdU16, DsdU32 };

// The format's short name ("i16", "dsdu8", ...).
std::string_view short_name(SampleFormat format);

// i16, i24 (in 32-bit containers), i32, u16, f32 and f64.
bool is_supported(SampleFormat format);

enum class PlatformErrorKind {
  DeviceNotAvailable,  // the device was unplugged or disabled
  InvalidArgument,     // the platform refused the request
  Xrun,                // a buffer underrun or overrun: ignored while streaming
  BackendSpecific,     // any other failure of the platform's audio system
};

// An error of the platform's audio interface: a kind and an optional message.
struct PlatformError {
  PlatformErrorKind kind;
  std::optional<std::string> message;

  // The message, or the kind's standard description when there is none.
  std::string to_string() const;
};

enum class AudioErrorKind {
  NoDefaultEndpoint,
  EndpointMismatch,
  UnsupportedFormat,
  InvalidConfig,
  Stream,
  Worker,
  AecInit,
  AecProcess,
  WorkerStopped,
};

struct AudioError {
  AudioErrorKind kind = AudioErrorKind::WorkerStopped;
  std::string detail;                       // direction word, platform or OS message
  SampleFormat format = SampleFormat::F32;  // UnsupportedFormat only
  std::int32_t code = 0;                    // AecProcess only

  static AudioError no_default_endpoint(std::string_view direction);
  static AudioError endpoint_mismatch();
  static AudioError unsupported_format(SampleFormat format);
  static AudioError invalid_config();
  static AudioError stream(const PlatformError& error);
  static AudioError worker(std::string_view os_message);
  static AudioError aec_init();
  static AudioError aec_process(std::int32_t code);
  static AudioError worker_stopped();

  std::string to_string() const;
};

}  // namespace zanvel::audio
