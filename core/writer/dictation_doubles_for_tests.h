// Test support: a dictation's microphone that the test speaks into, and a transcriber with a
// fixed answer. For tests only; the microphone is driven from the test's thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/writer/ports.h"

namespace zanvel::writer::testing {

// Stands for the audio thread: the test hands the open feed its chunks.
class FakeMicrophone final : public DictationMicrophone {
 public:
  void open(agent::DictationFeed feed) override {
    ++opens;
    if (open_error) {
      feed.stopped(*open_error);
      return;
    }
    feed_ = std::move(feed);
  }
  void close() override {
    ++closes;
    feed_.reset();
  }
  bool is_open() const { return feed_.has_value(); }
  void say(std::vector<float> samples, float level) {
    ASSERT_TRUE(feed_);
    // A copy: the feed may close the microphone while it runs.
    agent::DictationFeed feed = *feed_;
    feed.audio(std::move(samples), level);
  }
  void fail(const std::string& error) {
    agent::DictationFeed feed = *feed_;
    feed_.reset();
    feed.stopped(error);
  }

  int opens = 0;
  int closes = 0;
  std::optional<std::string> open_error;

 private:
  std::optional<agent::DictationFeed> feed_;
};

// Answers every transcription with `answer`, after running `during`.
class FakeTranscriber final : public DictationTranscriber {
 public:
  std::string debug_name() const override { return "FakeTranscriber"; }
  boost::asio::awaitable<std::expected<std::string, WriterError>> transcribe(std::vector<float> samples) override {
    heard.push_back(std::move(samples));
    if (during) during();
    co_return answer;
  }

  std::expected<std::string, WriterError> answer = std::string("move it to Thursday");
  std::function<void()> during;
  std::vector<std::vector<float>> heard;
};

}  // namespace zanvel::writer::testing
