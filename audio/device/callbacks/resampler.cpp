#include "audio/device/callbacks/resampler.h"

#include <cmath>

namespace zanvel::audio {
namespace {

float low_pass_alpha(std::uint32_t input_rate, std::uint32_t output_rate) {
  if (output_rate >= input_rate) return 1.0f;
  constexpr float kCutoff = 2.8274333f;  // 0.9 pi
  return 1.0f - std::exp(-kCutoff * static_cast<float>(output_rate) / static_cast<float>(input_rate));
}

}  // namespace

LinearResampler::LinearResampler(std::uint32_t input_rate, std::uint32_t output_rate)
    : step_(input_rate), span_(output_rate), pos_(input_rate), alpha_(low_pass_alpha(input_rate, output_rate)) {}

}  // namespace zanvel::audio
