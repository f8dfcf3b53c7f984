#include "core/meeting/session.h"

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/log/log.h"
#include "core/proactive/local_time.h"
#include "core/runtime/oneshot.h"

namespace zanvel::meeting {

namespace asio = boost::asio;

std::string folder_name(double at) {
  std::string name = proactive::time::format_local(at, "%Y-%m-%d-%H%M%S", proactive::time::local_zone());
  return name.empty() ? std::string("call") : name;
}

std::filesystem::path free_folder(const std::filesystem::path& meetings, const std::string& name) {
  std::error_code error;
  std::filesystem::path folder = meetings / name;
  for (int n = 2; std::filesystem::exists(folder, error) && n < 1000; ++n) {
    folder = meetings / (name + "-" + std::to_string(n));
  }
  return folder;
}

std::string no_transcript_sentence(const std::string& name) {
  return "The call is recorded in meetings/" + name +
         ", but without the speech packs there is no transcript or summary.";
}

std::shared_ptr<MeetingSession> MeetingSession::create(runtime::Runtime& runtime, SessionOptions options) {
  return std::shared_ptr<MeetingSession>(new MeetingSession(runtime, std::move(options)));
}

MeetingSession::MeetingSession(runtime::Runtime& runtime, SessionOptions options)
    : runtime_(runtime), options_(std::move(options)), strand_(asio::make_strand(runtime.executor())) {}

MeetingSession::~MeetingSession() {
  if (!stop_) return;
  stop_->store(true);
  stop_->notify_all();
}

void MeetingSession::calls_changed(bool calling) {
  asio::post(strand_, [self = shared_from_this(), calling] { self->on_calls(calling); });
}

void MeetingSession::on_calls(bool calling) {
  calling_ = calling;
  switch (state_) {
    case State::Idle:
      if (!calling || (options_.enabled && !options_.enabled())) return;
      state_ = State::Offered;
      {
        const std::uint64_t offer = ++offer_;
        std::weak_ptr<MeetingSession> weak = weak_from_this();
        options_.prompts->offer([weak, offer, strand = strand_](OfferAnswer answer) {
          asio::post(strand, [weak, offer, answer] {
            auto self = weak.lock();
            if (self && self->offer_ == offer) self->on_answer(answer);
          });
        });
      }
      return;
    case State::Offered:
      if (calling) return;
      ++offer_;
      options_.prompts->withdraw();
      state_ = State::Idle;
      return;
    case State::Declined:
      if (!calling) state_ = State::Idle;
      return;
    case State::Recording:
      if (calling) {
        end_timer_.reset();
      } else if (!end_timer_) {
        arm_end_timer();
      }
      return;
    case State::Finishing:
      return;
  }
}

void MeetingSession::on_answer(OfferAnswer answer) {
  if (state_ != State::Offered) return;
  ++offer_;
  if (answer == OfferAnswer::NotNow) {
    state_ = calling_ ? State::Declined : State::Idle;
    return;
  }
  start_recording();
}

void MeetingSession::start_recording() {
  services_ = options_.services ? options_.services() : NotesServices{};
  const double started_at = options_.now();
  const std::filesystem::path folder = free_folder(options_.home / "meetings", folder_name(started_at));
  // Without a transcriber the recording still keeps both tracks; nothing is transcribed.
  class Silent final : public MeetingTranscriber {
   public:
    asio::awaitable<std::expected<std::string, std::string>> transcribe(std::vector<float>) override {
      co_return std::string();
    }
  };
  std::shared_ptr<MeetingTranscriber> transcriber = services_.transcriber;
  if (!transcriber) transcriber = std::make_shared<Silent>();
  auto opened = recording::open_recording(runtime_.executor(), folder, started_at, std::move(transcriber));
  if (!opened) {
    log::write_line("meeting: recording failed: " + opened.error().message());
    options_.prompts->tell("Could not take notes for this call: " + opened.error().message());
    state_ = calling_ ? State::Declined : State::Idle;
    return;
  }
  recording_ = *opened;
  stop_ = std::make_shared<std::atomic<bool>>(false);
  for (MeetingTrack track : {MeetingTrack::Me, MeetingTrack::Others}) {
    auto capture = [audio = options_.audio, recording = recording_, stop = stop_, track] {
      const PushSamples push = [&recording, track](std::span<const float> samples) {
        recording::push_samples(*recording, track, samples);
      };
      auto done = audio->capture(track, *stop, push);
      if (!done) {
        log::write_line(std::string("meeting: ") + (track == MeetingTrack::Me ? "microphone" : "call audio") +
                        " capture failed: " + done.error());
      }
    };
    captures_.push_back(runtime::spawn(runtime_.executor(), runtime_.spawn_blocking(std::move(capture))));
  }
  state_ = State::Recording;
  log::write_line("meeting: recording " + folder.filename().string());
  std::weak_ptr<MeetingSession> weak = weak_from_this();
  options_.prompts->recording([weak, strand = strand_] {
    asio::post(strand, [weak] {
      if (auto self = weak.lock()) self->end_recording();
    });
  });
  if (!calling_) arm_end_timer();
}

void MeetingSession::arm_end_timer() {
  end_timer_.emplace(strand_, options_.end_delay);
  std::weak_ptr<MeetingSession> weak = weak_from_this();
  end_timer_->async_wait([weak](const boost::system::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) self->end_recording();
  });
}

void MeetingSession::end_recording() {
  if (state_ != State::Recording) return;
  state_ = State::Finishing;
  end_timer_.reset();
  options_.prompts->withdraw();
  stop_->store(true);
  stop_->notify_all();
  asio::co_spawn(strand_,
                 write_up(shared_from_this(), std::move(recording_), services_, std::move(captures_), options_.now()),
                 asio::detached);
  captures_.clear();
  recording_.reset();
}

asio::awaitable<void> MeetingSession::write_up(std::shared_ptr<MeetingSession> self,
                                              std::shared_ptr<MeetingRecording> recording, NotesServices services,
                                              std::vector<runtime::TaskHandle<void>> captures, double ended_at) {
  for (auto& capture : captures) co_await capture.join();
  std::vector<MeetingSegment> segments = co_await recording::record(*recording);
  const std::string name = notes::meeting_name(recording->folder());
  std::string sentence;
  if (!services.transcriber) {
    sentence = no_transcript_sentence(name);
  } else if (!services.splitter || !services.model || !services.memory) {
    sentence = "The call is recorded in meetings/" + name + ", but the notes could not be written.";
  } else {
    std::optional<std::string> calendar;
    if (services.calendar) calendar = co_await services.calendar->events_during(recording->started_at(), ended_at);
    sentence = co_await notes::write_notes(runtime_, recording->folder(), std::move(segments), *services.splitter,
                                           *services.model, *services.memory, recording->started_at(),
                                           std::move(calendar));
  }
  // `self` keeps the session alive until its last step, whoever else lets go of it.
  co_await asio::post(strand_, asio::use_awaitable);
  self->options_.prompts->tell(sentence);
  self->after_write_up();
}

void MeetingSession::after_write_up() {
  services_ = {};
  stop_.reset();
  // The call that was recorded is not offered again; a later one is.
  state_ = calling_ ? State::Declined : State::Idle;
  for (auto& waiter : std::exchange(finished_waiters_, {})) waiter();
}

asio::awaitable<void> MeetingSession::finish() {
  co_await asio::post(strand_, asio::use_awaitable);
  if (state_ == State::Offered) {
    ++offer_;
    options_.prompts->withdraw();
    state_ = State::Idle;
  }
  if (state_ == State::Recording) end_recording();
  if (state_ != State::Finishing) co_return;
  auto [sender, receiver] = runtime::oneshot<bool>();
  auto shared_sender = std::make_shared<decltype(sender)>(std::move(sender));
  finished_waiters_.push_back([shared_sender] { shared_sender->send(true); });
  co_await receiver.receive();
}

}  // namespace zanvel::meeting
