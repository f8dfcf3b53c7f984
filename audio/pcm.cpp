#include "audio/pcm.h"

#include <algorithm>
#include <cmath>

namespace zanvel::audio {

std::vector<float> pcm16_to_f32(std::span<const std::uint8_t> bytes) {
  std::vector<float> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto value = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    samples[i] = static_cast<float>(value) / 32768.0f;
  }
  return samples;
}

std::vector<std::uint8_t> f32_to_pcm16(std::span<const float> samples) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() * 2);
  for (float sample : samples) {
    float clamped = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
    auto value = static_cast<std::int16_t>(std::clamp(std::round(clamped * 32767.0f), -32768.0f, 32767.0f));
    auto bits = static_cast<std::uint16_t>(value);
    bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  return bytes;
}

float pcm16_level(std::span<const std::uint8_t> bytes) {
  const std::size_t count = bytes.size() / 2;
  if (count == 0) return 0.0f;
  double squares = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto value = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    double scaled = value / 32768.0;
    squares += scaled * scaled;
  }
  return std::min(1.0f, 6.0f * static_cast<float>(std::sqrt(squares / static_cast<double>(count))));
}

float f32_level(std::span<const float> samples) {
  return pcm16_level(f32_to_pcm16(samples));
}

}  // namespace zanvel::audio
