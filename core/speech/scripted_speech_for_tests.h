// Test doubles of the speech engines: a detector that finishes segments where the test says, a
// recogniser that answers from a queue, a synthesiser with fixed output, and a factory of them.
// Each records what it was asked. For tests only; one thread.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/speech/local_speech.h"

namespace zanvel::speech::testing {

// What the doubles saw, shared with the test after the holder took the engines.
struct EngineLog {
  std::vector<std::size_t> accepted_chunks;
  std::vector<std::size_t> decoded_segments;  // sample counts
  int resets = 0;
  int flushes = 0;
  std::vector<std::string> destroyed;  // "recognizer", "vad", "tts" in order
};

// Speech runs from sample `begin` to `end` of the stream; the detector reports it finished once
// `finish_at` samples have arrived (or at a flush, cut to what arrived).
struct ScriptedSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t finish_at = 0;
};

class ScriptedDetector final : public VoiceDetector {
 public:
  ScriptedDetector(std::shared_ptr<EngineLog> log, std::vector<ScriptedSpan> spans)
      : log_(std::move(log)), spans_(std::move(spans)) {}
  ~ScriptedDetector() override { log_->destroyed.push_back("vad"); }

  void accept(std::span<const float> samples) override {
    log_->accepted_chunks.push_back(samples.size());
    stream_.insert(stream_.end(), samples.begin(), samples.end());
    while (next_ < spans_.size() && stream_.size() >= spans_[next_].finish_at) {
      finish(spans_[next_].begin, spans_[next_].end);
      ++next_;
    }
  }
  bool empty() override { return finished_.empty(); }
  std::optional<std::vector<float>> front() override {
    if (finished_.empty()) return std::nullopt;
    return finished_.front();
  }
  void pop() override { finished_.pop_front(); }
  void flush() override {
    ++log_->flushes;
    if (next_ < spans_.size() && stream_.size() > spans_[next_].begin) {
      finish(spans_[next_].begin, std::min(spans_[next_].end, stream_.size()));
      ++next_;
    }
  }
  void reset() override {
    ++log_->resets;
    finished_.clear();
  }

 private:
  void finish(std::size_t begin, std::size_t end) {
    finished_.emplace_back(stream_.begin() + static_cast<std::ptrdiff_t>(begin),
                           stream_.begin() + static_cast<std::ptrdiff_t>(end));
  }

  std::shared_ptr<EngineLog> log_;
  std::vector<ScriptedSpan> spans_;
  std::size_t next_ = 0;
  std::vector<float> stream_;
  std::deque<std::vector<float>> finished_;
};

// Answers each decode with the next queued JSON text (none: the library gave no result); with
// an empty queue, a result whose text is empty.
class ScriptedRecognizer final : public Recognizer {
 public:
  ScriptedRecognizer(std::shared_ptr<EngineLog> log, std::deque<std::optional<std::string>> results)
      : log_(std::move(log)), results_(std::move(results)) {}
  ~ScriptedRecognizer() override { log_->destroyed.push_back("recognizer"); }

  std::optional<std::string> decode(std::span<const float> samples, int) override {
    log_->decoded_segments.push_back(samples.size());
    if (results_.empty()) return R"({"text":"","tokens":[]})";
    auto next = std::move(results_.front());
    results_.pop_front();
    return next;
  }

 private:
  std::shared_ptr<EngineLog> log_;
  std::deque<std::optional<std::string>> results_;
};

// The JSON a recogniser gives for `text`.
inline std::string heard(const std::string& text) {
  return R"({"text":")" + text + R"(","tokens":["x"],"timestamps":[0.1],"durations":[0.2]})";
}

class ScriptedSynthesizer final : public Synthesizer {
 public:
  ScriptedSynthesizer(std::shared_ptr<EngineLog> log, int rate, int speakers, std::optional<std::vector<float>> output)
      : log_(std::move(log)), rate_(rate), speakers_(speakers), output_(std::move(output)) {}
  ~ScriptedSynthesizer() override { log_->destroyed.push_back("tts"); }

  int sample_rate() override { return rate_; }
  int num_speakers() override { return speakers_; }
  std::optional<std::vector<float>> generate(const std::string&, const std::function<void(std::size_t)>& on_chunk) override {
    if (output_ && !output_->empty()) on_chunk(output_->size());
    return output_;
  }

 private:
  std::shared_ptr<EngineLog> log_;
  int rate_;
  int speakers_;
  std::optional<std::vector<float>> output_;
};

struct ScriptedSpeech {
  std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();

  LocalSpeech make(std::vector<ScriptedSpan> spans, std::deque<std::optional<std::string>> results,
                   std::optional<std::vector<float>> voice = std::vector<float>(2400, 0.1f)) const {
    return LocalSpeech(std::make_unique<ScriptedRecognizer>(log, std::move(results)),
                       std::make_unique<ScriptedDetector>(log, std::move(spans)),
                       std::make_unique<ScriptedSynthesizer>(log, kSynthesizerRate, 1, std::move(voice)));
  }
};

// Makes scripted engines and notes the paths it was given; `synthesizer_rate` is what the
// synthesiser reports.
class ScriptedFactory final : public EngineFactory {
 public:
  explicit ScriptedFactory(std::shared_ptr<EngineLog> log, int synthesizer_rate = kSynthesizerRate)
      : log_(std::move(log)), rate_(synthesizer_rate) {}

  std::expected<std::unique_ptr<Recognizer>, SpeechModelError> recognizer(const std::filesystem::path& folder) override {
    paths.push_back(folder);
    return std::make_unique<ScriptedRecognizer>(log_, std::deque<std::optional<std::string>>{});
  }
  std::expected<std::unique_ptr<VoiceDetector>, SpeechModelError> detector(const std::filesystem::path& model) override {
    paths.push_back(model);
    return std::make_unique<ScriptedDetector>(log_, std::vector<ScriptedSpan>{});
  }
  std::expected<std::unique_ptr<Synthesizer>, SpeechModelError> synthesizer(const std::filesystem::path& folder) override {
    paths.push_back(folder);
    return std::make_unique<ScriptedSynthesizer>(log_, rate_, 1, std::vector<float>(10, 0.1f));
  }

  std::vector<std::filesystem::path> paths;

 private:
  std::shared_ptr<EngineLog> log_;
  int rate_;
};

}  // namespace zanvel::speech::testing
