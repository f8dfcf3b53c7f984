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
    const double clamped = std::isnan(sample) ? 0.0 : std::clamp(static_cast<double>(sample), -1.0, 1.0);
    const auto value = static_cast<std::int16_t>(std::clamp(std::round(clamped * 32767.0), -32768.0, 32767.0));
    const auto bits = static_cast<std::uint16_t>(value);
    bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  return bytes;
}

}  // namespace zanvel::audio
