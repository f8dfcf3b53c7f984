#include "audio/pcm.h"

namespace zanvel::audio {

std::vector<float> pcm16_to_f32(std::span<const std::uint8_t> bytes) {
  std::vector<float> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto value = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    samples[i] = static_cast<float>(value) / 32768.0f;
  }
  return samples;
}

}  // namespace zanvel::audio
