// Test doubles and audio of the meeting tests: tones and silence at 16 kHz, a transcriber that
// answers from a script and records what it was given, and a runtime to run the recording on.
#pragma once

#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include "core/meeting/segment.h"
#include "core/runtime/runtime.h"

namespace zanvel::meeting::testing {

inline std::vector<float> tone(double seconds, float amplitude = 0.25f) {
  std::vector<float> samples(static_cast<std::size_t>(std::lround(seconds * kSampleRate)));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * double(i) / kSampleRate));
  }
  return samples;
}

inline std::vector<float> silence(double seconds) {
  return std::vector<float>(static_cast<std::size_t>(std::lround(seconds * kSampleRate)), 0.0f);
}

inline std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Answers each call with the next scripted answer ("x" once the script ran out) and keeps the
// sample count of each call, in call order.
class ScriptedTranscriber final : public MeetingTranscriber {
 public:
  using Answer = std::expected<std::string, std::string>;
  explicit ScriptedTranscriber(std::deque<Answer> answers = {}) : answers_(std::move(answers)) {}

  boost::asio::awaitable<Answer> transcribe(std::vector<float> samples) override {
    std::lock_guard lock(mutex_);
    sizes_.push_back(samples.size());
    if (answers_.empty()) co_return std::string("x");
    Answer next = std::move(answers_.front());
    answers_.pop_front();
    co_return next;
  }

  std::vector<std::size_t> sizes() const {
    std::lock_guard lock(mutex_);
    return sizes_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<std::size_t> sizes_;
};

inline std::unique_ptr<runtime::Runtime> test_runtime() {
  return runtime::Runtime::create({.workers = 2, .blocking_threads = 2}).value();
}

}  // namespace zanvel::meeting::testing
