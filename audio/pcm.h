// 16-bit PCM conversions of the audio path. Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zanvel::audio {

// floor(n / 2) samples for n bytes of signed 16-bit little-endian PCM, each divided by 32768;
// an odd last byte is ignored.
std::vector<float> pcm16_to_f32(std::span<const std::uint8_t> bytes);

// Two little-endian bytes a sample: clamped to -1..1, times 32767, rounded half away from zero.
std::vector<std::uint8_t> f32_to_pcm16(std::span<const float> samples);

}  // namespace zanvel::audio
