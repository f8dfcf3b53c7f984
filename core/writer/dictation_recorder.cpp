#include "core/writer/dictation_recorder.h"

namespace zanvel::writer {
namespace {

bool is_listening(const WriterState& state) { return state.session && state.session->listening; }

// Leaves listening for transcribing; false when the session no longer listens.
bool begin_transcribing(WriterState& state) {
  if (!is_listening(state)) return false;
  EditSession& session = *state.session;
  session.listening = false;
  session.transcribing = true;
  session.mic_level = 0;
  state.view.mode = service::edit_view(session);
  return true;
}

}  // namespace

struct DictationRecorder::Take {
  std::vector<float> samples;
  std::function<void()> on_full;
  bool full = false;
};

std::shared_ptr<DictationRecorder> DictationRecorder::create(std::shared_ptr<WriterService> service,
                                                             std::shared_ptr<DictationMicrophone> microphone) {
  return std::shared_ptr<DictationRecorder>(new DictationRecorder(std::move(service), std::move(microphone)));
}

void DictationRecorder::start(std::function<void()> on_full) {
  const bool started = service_->change_and_publish_if([](WriterState& state) {
    if (!state.session) return false;
    EditSession& session = *state.session;
    session.listening = true;
    session.transcribing = false;
    session.mic_level = 0;
    session.hint = std::string(kListeningHint);
    state.view.mode = service::edit_view(session);
    return true;
  }).has_value();
  if (!started) return;
  auto take = std::make_shared<Take>();
  take->on_full = std::move(on_full);
  {
    std::lock_guard lock(mutex_);
    current_ = take;
  }
  microphone_->open(feed_for(std::move(take)));
}

agent::DictationFeed DictationRecorder::feed_for(std::shared_ptr<Take> take) {
  std::weak_ptr<DictationRecorder> self = weak_from_this();
  return agent::DictationFeed{
      .audio =
          [self, take](std::vector<float> samples, float level) {
            if (auto recorder = self.lock()) recorder->hear(take, std::move(samples), level);
          },
      .stopped =
          [self, take](std::string error) {
            if (auto recorder = self.lock()) recorder->lose(take, error);
          },
  };
}

void DictationRecorder::hear(const std::shared_ptr<Take>& take, std::vector<float> samples, float level) {
  std::function<void()> on_full;
  {
    std::lock_guard lock(mutex_);
    if (current_ != take || take->full) return;
    const std::size_t room = kMaxDictationSamples - take->samples.size();
    const std::size_t kept = std::min(room, samples.size());
    take->samples.insert(take->samples.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(kept));
    if (take->samples.size() == kMaxDictationSamples) {
      take->full = true;
      on_full = std::move(take->on_full);
    }
  }
  if (on_full) {
    on_full();
    return;
  }
  const bool shown = service_->change_and_publish_if([level](WriterState& state) {
    if (!is_listening(state)) return false;
    state.session->mic_level = level;
    state.view.mode = service::edit_view(*state.session);
    return true;
  }).has_value();
  // The session was cancelled or closed without a discard: the microphone is not needed.
  if (!shown && end_take(take)) microphone_->close();
}

void DictationRecorder::lose(const std::shared_ptr<Take>& take, const std::string& error) {
  if (!end_take(take)) return;
  const auto bounds = service_->with_state([](WriterState& state) -> std::optional<std::optional<desktop::Rect>> {
    if (!is_listening(state)) return std::nullopt;
    return state.session->field.bounds;
  });
  if (!bounds) return;
  service::refresh_view(*service_);
  service::set_outcome(*service_, WriterError::speech(error).message(), *bounds);
}

std::optional<std::vector<float>> DictationRecorder::end_take(const std::shared_ptr<Take>& take) {
  std::lock_guard lock(mutex_);
  if (!current_ || (take && current_ != take)) return std::nullopt;
  std::vector<float> samples = std::move(current_->samples);
  current_.reset();
  return samples;
}

void DictationRecorder::discard() {
  if (end_take(nullptr)) microphone_->close();
  service::refresh_view(*service_);
}

boost::asio::awaitable<std::optional<DictatedJob>> DictationRecorder::submit(FocusReturn focus_return) {
  std::optional<std::vector<float>> heard = end_take(nullptr);
  if (heard) microphone_->close();
  if (!service_->with_state(is_listening)) co_return std::nullopt;
  if (focus_return) co_await focus_return();
  if (!service_->change_and_publish_if(begin_transcribing)) co_return std::nullopt;

  std::vector<float> samples = heard ? std::move(*heard) : std::vector<float>{};
  auto transcription = service_->ports().dictation->transcribe(std::move(samples));
  std::expected<std::string, WriterError> transcript = co_await std::move(transcription);

  // A discard or a cancel meanwhile leaves the session without the transcribing flag.
  const auto bounds = service_->with_state([](WriterState& state) -> std::optional<std::optional<desktop::Rect>> {
    if (!state.session || !state.session->transcribing) return std::nullopt;
    state.session->transcribing = false;
    return state.session->field.bounds;
  });
  if (!bounds) co_return std::nullopt;
  if (!transcript) {
    service::refresh_view(*service_);
    service::set_outcome(*service_, transcript.error().message(), *bounds);
    co_return DictatedJob{JobResult(std::unexpected(transcript.error())), false};
  }
  const bool dictated = !transcript->empty();
  std::string instruction = std::move(*transcript);
  auto submission = service::handle_submit(service_, std::move(instruction), dictated, true);
  std::optional<JobResult> result = co_await std::move(submission);
  if (!result) {
    service::refresh_view(*service_);
    co_return std::nullopt;
  }
  co_return DictatedJob{std::move(*result), dictated};
}

}  // namespace zanvel::writer
