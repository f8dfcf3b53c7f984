// Linear-interpolation resampler with a one-pole low-pass in front when it lowers the rate. One
// instance per direction, owned by one stream handler; not thread-safe.
#pragma once

#include <cstdint>

namespace zanvel::audio {

class LinearResampler {
 public:
  LinearResampler(std::uint32_t input_rate, std::uint32_t output_rate);

  // Feeds one input sample and calls `emit(float)` for each output sample it yields (none, one
  // or several).
  template <class Emit>
  void feed(float x, Emit&& emit) {
    if (!started_) {
      started_ = true;
      last_ = x;
      filtered_ = x;
      emit(x);
      return;
    }
    filtered_ += alpha_ * (x - filtered_);
    while (pos_ <= span_) {
      emit(last_ + (filtered_ - last_) * (static_cast<float>(pos_) / static_cast<float>(span_)));
      pos_ += step_;
    }
    pos_ -= span_;
    last_ = filtered_;
  }

  float alpha() const { return alpha_; }

 private:
  bool started_ = false;
  float last_ = 0.0f;
  std::uint64_t step_;
  std::uint64_t span_;
  std::uint64_t pos_;
  float filtered_ = 0.0f;
  float alpha_;
};

}  // namespace zanvel::audio
