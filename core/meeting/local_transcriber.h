// The meeting transcriber over the on-device recogniser: each segment goes through the dictation
// transcription on the runtime's blocking pool, one at a time on the engines' own lock. Safe from
// any task.
#pragma once

#include <memory>

#include "core/meeting/segment.h"
#include "core/runtime/runtime.h"
#include "core/speech/shared_speech.h"

namespace zanvel::meeting {

class LocalTranscriber final : public MeetingTranscriber {
 public:
  LocalTranscriber(runtime::Runtime& runtime, std::shared_ptr<speech::SharedSpeech> speech)
      : runtime_(runtime), speech_(std::move(speech)) {}

  boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(std::vector<float> samples) override;

 private:
  runtime::Runtime& runtime_;
  std::shared_ptr<speech::SharedSpeech> speech_;
};

}  // namespace zanvel::meeting
