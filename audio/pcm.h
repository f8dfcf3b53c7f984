// 16-bit PCM conversions and levels of the audio path. Pure functions; safe to call from any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zanvel::audio {

// floor(n / 2) samples for n bytes of signed 16-bit little-endian PCM, each divided by 32768;
// an odd last byte is ignored.
std::vector<float> pcm16_to_f32(std::span<const std::uint8_t> bytes);

// Each sample clamped to [-1, 1], times 32767, rounded half away from zero, as two bytes
// little-endian.
std::vector<std::uint8_t> f32_to_pcm16(std::span<const float> samples);

// min(1, 6 x RMS) of the 16-bit samples scaled by 1/32768; 0 for fewer than two bytes.
float pcm16_level(std::span<const std::uint8_t> bytes);

// The level of the samples' 16-bit conversion.
float f32_level(std::span<const float> samples);

}  // namespace zanvel::audio
