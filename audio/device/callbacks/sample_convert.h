// Conversions between device samples and f32 for the six supported formats. Pure functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "audio/device/audio_error.h"

namespace zanvel::audio {

// The device type of each format; i24 comes in 32-bit containers.
template <class Sample>
struct SampleTraits;

template <>
struct SampleTraits<std::int16_t> {
  static float to_f32(std::int16_t s) { return static_cast<float>(s) / 32768.0f; }
  static std::int16_t from_f32(float x) {
    if (std::isnan(x)) return 0;
    float scaled = std::fmin(std::fmax(x * 32768.0f, -32768.0f), 32767.0f);
    return static_cast<std::int16_t>(std::trunc(scaled));
  }
};

struct Int24 {
  std::int32_t value;
};

template <>
struct SampleTraits<Int24> {
  static float to_f32(Int24 s) { return static_cast<float>(s.value) / 8388608.0f; }
  static Int24 from_f32(float x) {
    if (std::isnan(x)) return {0};
    double scaled = std::trunc(static_cast<double>(x) * 8388608.0);
    return {static_cast<std::int32_t>(std::fmin(std::fmax(scaled, -8388608.0), 8388607.0))};
  }
};

template <>
struct SampleTraits<std::int32_t> {
  static float to_f32(std::int32_t s) { return static_cast<float>(s) / 2147483648.0f; }
  static std::int32_t from_f32(float x) {
    if (std::isnan(x)) return 0;
    double scaled = std::trunc(static_cast<double>(x) * 2147483648.0);
    if (scaled >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (scaled <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(scaled);
  }
};

template <>
struct SampleTraits<std::uint16_t> {
  static float to_f32(std::uint16_t s) { return (static_cast<float>(s) - 32768.0f) / 32768.0f; }
  static std::uint16_t from_f32(float x) {
    return static_cast<std::uint16_t>(SampleTraits<std::int16_t>::from_f32(x) + 32768);
  }
};

template <>
struct SampleTraits<float> {
  static float to_f32(float s) { return s; }
  static float from_f32(float x) { return x; }
};

template <>
struct SampleTraits<double> {
  static float to_f32(double s) { return static_cast<float>(s); }
  static double from_f32(float x) { return x; }
};

// Calls `f` with a null pointer of the device sample type of `format` (one of the six supported;
// any other is taken as f32) and returns what it returns.
template <class F>
decltype(auto) with_sample_type(SampleFormat format, F&& f) {
  switch (format) {
    case SampleFormat::I16: return f(static_cast<std::int16_t*>(nullptr));
    case SampleFormat::I24: return f(static_cast<Int24*>(nullptr));
    case SampleFormat::I32: return f(static_cast<std::int32_t*>(nullptr));
    case SampleFormat::U16: return f(static_cast<std::uint16_t*>(nullptr));
    case SampleFormat::F64: return f(static_cast<double*>(nullptr));
    default: return f(static_cast<float*>(nullptr));
  }
}

}  // namespace zanvel::audio
