#include "audio/device/audio_error.h"

#include <array>

namespace zanvel::audio {

std::string_view short_name(SampleFormat format) {
  static constexpr std::array<std::string_view, 15> kNames = {
      "i8", "i16", "i24", "i32", "i64", "u8", "u16", "u24", "u32", "u64", "f32", "f64",
      "dsdu8", "dsdu16", "dsdu32"};
  return kNames[static_cast<std::size_t>(format)];
}

bool is_supported(SampleFormat format) {
  switch (format) {
    case SampleFormat::I16:
    case SampleFormat::I24:
    case SampleFormat::I32:
    case SampleFormat::U16:
    case SampleFormat::F32:
    case SampleFormat::F64:
      return true;
    default:
      return false;
  }
}

std::string PlatformError::to_string() const {
  if (message) return *message;
  switch (kind) {
    case PlatformErrorKind::DeviceNotAvailable:
      return "the requested device is no longer available";
    case PlatformErrorKind::InvalidArgument:
      return "an invalid argument was passed to the audio backend";
    case PlatformErrorKind::Xrun:
      return "a buffer underrun or overrun occurred";
    case PlatformErrorKind::BackendSpecific:
      break;
  }
  return "an error occurred in the audio backend";
}

AudioError AudioError::no_default_endpoint(std::string_view direction) {
  return {AudioErrorKind::NoDefaultEndpoint, std::string(direction)};
}
AudioError AudioError::endpoint_mismatch() { return {AudioErrorKind::EndpointMismatch, {}}; }
AudioError AudioError::unsupported_format(SampleFormat format) {
  return {AudioErrorKind::UnsupportedFormat, {}, format};
}
AudioError AudioError::invalid_config() { return {AudioErrorKind::InvalidConfig, {}}; }
AudioError AudioError::stream(const PlatformError& error) {
  return {AudioErrorKind::Stream, error.to_string()};
}
AudioError AudioError::worker(std::string_view os_message) {
  return {AudioErrorKind::Worker, std::string(os_message)};
}
AudioError AudioError::aec_init() { return {AudioErrorKind::AecInit, {}}; }
AudioError AudioError::aec_process(std::int32_t code) {
  return {AudioErrorKind::AecProcess, {}, SampleFormat::F32, code};
}
AudioError AudioError::worker_stopped() { return {AudioErrorKind::WorkerStopped, {}}; }

std::string AudioError::to_string() const {
  switch (kind) {
    case AudioErrorKind::NoDefaultEndpoint:
      return "no default " + detail + " endpoint";
    case AudioErrorKind::EndpointMismatch:
      return "default endpoints did not match the requested device IDs";
    case AudioErrorKind::UnsupportedFormat:
      return "unsupported audio format " + std::string(short_name(format));
    case AudioErrorKind::InvalidConfig:
      return "invalid stream configuration with zero sample rate or channels";
    case AudioErrorKind::Stream:
      return "audio stream: " + detail;
    case AudioErrorKind::Worker:
      return "audio worker: " + detail;
    case AudioErrorKind::AecInit:
      return "could not initialize the vendored AEC3 processor";
    case AudioErrorKind::AecProcess:
      return "AEC3 returned error " + std::to_string(code);
    case AudioErrorKind::WorkerStopped:
      break;
  }
  return "audio worker has stopped";
}

}  // namespace zanvel::audio
