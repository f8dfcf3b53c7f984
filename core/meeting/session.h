// The meetings of one process: when a call app starts recording from a microphone, offer to take
// notes; on "take-notes", record both tracks into meetings/<start time> of the home folder until
// the call's streams have been gone for 10 s, the user stops, or the program quits; then
// transcribe, write the notes and tell the user. Every event is handled on one strand of the
// runtime; the audio runs on the blocking pool. At rest nothing runs: a timer exists only while
// a recording waits for its call to come back.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/meeting/notes.h"
#include "core/meeting/ports.h"
#include "core/meeting/recording.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"

namespace zanvel::chat {
class MemoryStore;
}

namespace zanvel::meeting {

inline constexpr std::chrono::seconds kCallEndDelay{10};

// What turns a finished recording into notes, fetched when a recording starts.
struct NotesServices {
  // None when the speech packs are missing: the audio is kept without a transcript.
  std::shared_ptr<MeetingTranscriber> transcriber;
  std::shared_ptr<VoiceSplitter> splitter;
  std::shared_ptr<NotesModel> model;
  std::shared_ptr<chat::MemoryStore> memory;
  // None without a calendar: the notes then know of no event.
  std::shared_ptr<MeetingCalendar> calendar;
};

struct SessionOptions {
  std::filesystem::path home;
  std::shared_ptr<MeetingPrompts> prompts;
  std::shared_ptr<MeetingAudio> audio;
  // Whether notes are offered ("meetingNotes"), read at each new call.
  std::function<bool()> enabled;
  std::function<NotesServices()> services;
  // Seconds since 1970, for the recording's start and its folder name.
  std::function<double()> now;
  std::chrono::milliseconds end_delay = kCallEndDelay;
};

class MeetingSession : public std::enable_shared_from_this<MeetingSession> {
 public:
  static std::shared_ptr<MeetingSession> create(runtime::Runtime& runtime, SessionOptions options);
  // Lets a running capture end; a recording not finished keeps the headers it opened with.
  ~MeetingSession();

  // Whether a call app records now; from any thread.
  void calls_changed(bool calling);
  // Takes back an open offer, ends a running recording and waits until its notes are told.
  boost::asio::awaitable<void> finish();

 private:
  enum class State { Idle, Offered, Declined, Recording, Finishing };

  MeetingSession(runtime::Runtime& runtime, SessionOptions options);

  void on_calls(bool calling);
  void on_answer(OfferAnswer answer);
  void start_recording();
  void arm_end_timer();
  void end_recording();
  boost::asio::awaitable<void> write_up(std::shared_ptr<MeetingSession> self,
                                        std::shared_ptr<MeetingRecording> recording, NotesServices services,
                                        std::vector<runtime::TaskHandle<void>> captures, double ended_at);
  void after_write_up();

  runtime::Runtime& runtime_;
  SessionOptions options_;
  boost::asio::strand<boost::asio::any_io_executor> strand_;
  // Everything below is touched on the strand only.
  State state_ = State::Idle;
  bool calling_ = false;
  std::uint64_t offer_ = 0;  // which offer an answer belongs to
  std::optional<boost::asio::steady_timer> end_timer_;
  std::shared_ptr<MeetingRecording> recording_;
  NotesServices services_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::vector<runtime::TaskHandle<void>> captures_;
  std::vector<std::function<void()>> finished_waiters_;
};

// The folder name of a recording that starts at `at`: its local date and time, "2026-03-05-143007".
std::string folder_name(double at);

// `meetings`/`name`, or with "-2", "-3"... when that is taken, so that no call's tracks are
// written over.
std::filesystem::path free_folder(const std::filesystem::path& meetings, const std::string& name);

// The sentence when the speech packs were missing.
std::string no_transcript_sentence(const std::string& name);

}  // namespace zanvel::meeting
