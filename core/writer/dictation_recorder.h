// DictationRecorder: a dictation into the open edit session, from the held talk key to the
// submitted text. While the session listens it keeps the microphone open, collects its 16 kHz
// samples and shows each 40 ms chunk's level as the session's mic level; a submit transcribes
// them and submits the transcript as a dictated instruction; a discard drops them. A take keeps
// at most the longest dictation the transcriber takes; at that length it hears no more and asks
// for its submit. Safe to use from any thread; the microphone's callbacks may come from its own
// thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/speech/detector_buffer.h"
#include "core/writer/ports.h"
#include "core/writer/service.h"

namespace zanvel::writer {

inline constexpr std::size_t kMaxDictationSamples = speech::kDetectorBufferSamples;

inline constexpr std::string_view kListeningHint =
    "Listening \u00B7 Tap Right Ctrl to send, say nothing to let me guess";

// A submitted dictation's job, and whether its transcript held words (else the writer guessed).
struct DictatedJob {
  JobResult result;
  bool heard_words = false;
};

// Gives the keyboard focus back to the window of the edited field.
using FocusReturn = std::function<boost::asio::awaitable<void>()>;

class DictationRecorder : public std::enable_shared_from_this<DictationRecorder> {
 public:
  static std::shared_ptr<DictationRecorder> create(std::shared_ptr<WriterService> service,
                                                   std::shared_ptr<DictationMicrophone> microphone);

  // The session starts listening and the microphone opens; nothing without an open session.
  // `on_full` runs once, on the microphone's thread, when the take reaches its length limit; it
  // should submit.
  void start(std::function<void()> on_full = {});
  // Ends listening, gives the focus back, transcribes what was heard and submits it (an empty
  // transcript lets the writer guess). Nothing when the session was not listening; dropped
  // when the session was discarded or cancelled meanwhile.
  boost::asio::awaitable<std::optional<DictatedJob>> submit(FocusReturn focus_return);
  // Drops the samples and leaves listening.
  void discard();

 private:
  struct Take;
  DictationRecorder(std::shared_ptr<WriterService> service, std::shared_ptr<DictationMicrophone> microphone)
      : service_(std::move(service)), microphone_(std::move(microphone)) {}

  agent::DictationFeed feed_for(std::shared_ptr<Take> take);
  void hear(const std::shared_ptr<Take>& take, std::vector<float> samples, float level);
  void lose(const std::shared_ptr<Take>& take, const std::string& error);
  // Ends `take` if it is the current one (any one when null); its samples.
  std::optional<std::vector<float>> end_take(const std::shared_ptr<Take>& take);

  std::shared_ptr<WriterService> service_;
  std::shared_ptr<DictationMicrophone> microphone_;
  std::mutex mutex_;
  std::shared_ptr<Take> current_;
};

}  // namespace zanvel::writer
