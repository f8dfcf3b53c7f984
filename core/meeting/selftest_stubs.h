// The stand-ins of the "meeting" self-test: a transcriber that answers scripted texts in call
// order, a voice splitter with fixed turns, a notes model with a fixed reply, and a memory model
// that keeps the prompt of the request it is sent. Each is safe from any task (a lock guards
// what it keeps).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/meeting/notes.h"
#include "core/meeting/segment.h"
#include "core/memory/model.h"

namespace zanvel::meeting::selftest_stubs {

class QueuedTranscriber final : public MeetingTranscriber {
 public:
  explicit QueuedTranscriber(std::vector<std::string> texts) : texts_(texts.begin(), texts.end()) {}
  // The front text, or the empty text once the queue is empty; the samples are not looked at.
  boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(std::vector<float> samples) override;

 private:
  std::mutex mutex_;
  std::deque<std::string> texts_;
};

class FixedVoiceSplitter final : public VoiceSplitter {
 public:
  explicit FixedVoiceSplitter(std::vector<SpeakerTurn> turns) : turns_(std::move(turns)) {}
  std::expected<std::vector<SpeakerTurn>, std::string> split(const std::filesystem::path&) override { return turns_; }

 private:
  std::vector<SpeakerTurn> turns_;
};

class CannedNotesModel final : public NotesModel {
 public:
  explicit CannedNotesModel(nlohmann::json reply) : reply_(std::move(reply)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> complete_json(std::string, std::string,
                                                                                   std::chrono::seconds,
                                                                                   float) override;

 private:
  nlohmann::json reply_;
};

class CapturingModel final : public memory::MemoryModel {
 public:
  // Keeps the text at "/contents/0/parts/0/text" (empty when missing) and answers an empty object.
  boost::asio::awaitable<std::expected<nlohmann::json, memory::MemoryError>> generate(std::string model,
                                                                                      nlohmann::json request) override;
  std::string kept() const;

 private:
  mutable std::mutex mutex_;
  std::string kept_;
};

}  // namespace zanvel::meeting::selftest_stubs
