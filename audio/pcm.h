// 16-bit PCM conversions of the audio path. Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zanvel::audio {

// floor(n / 2) samples for n bytes of signed 16-bit little-endian PCM, each divided by 32768;
// an odd last byte is ignored.
std::vector<float> pcm16_to_f32(std::span<const std::uint8_t> bytes);

}  // namespace zanvel::audio
