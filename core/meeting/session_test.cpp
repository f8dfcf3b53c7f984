#include "core/meeting/session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/chat/memory_repo.h"
#include "core/meeting/meeting_doubles_for_tests.h"
#include "core/meeting/selftest_stubs.h"
#include "core/util/test_scratch.h"

namespace zanvel::meeting {
namespace {

using namespace std::chrono_literals;
using testing::joined;
using testing::silence;
using testing::tone;

// Records what the session showed, in order, and keeps the latest callbacks.
class FakePrompts final : public MeetingPrompts {
 public:
  void offer(std::function<void(OfferAnswer)> answered) override {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answered);
    add("offer");
  }
  void recording(std::function<void()> stop) override {
    std::lock_guard lock(mutex_);
    stop_ = std::move(stop);
    add("recording");
  }
  void withdraw() override {
    std::lock_guard lock(mutex_);
    add("withdraw");
  }
  void tell(const std::string& sentence) override {
    std::lock_guard lock(mutex_);
    add("tell: " + sentence);
  }

  // Waits up to 10 s until `count` events were shown; the events then.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
    return events_;
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void answer(OfferAnswer answer) {
    std::function<void(OfferAnswer)> answered;
    {
      std::lock_guard lock(mutex_);
      answered = answer_;
    }
    answered(answer);
  }
  void press_stop() {
    std::function<void()> stop;
    {
      std::lock_guard lock(mutex_);
      stop = stop_;
    }
    stop();
  }

 private:
  void add(std::string event) {
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::function<void(OfferAnswer)> answer_;
  std::function<void()> stop_;
};

// Pushes one row of speech to the others track and quiet to the me track, then waits for stop.
class FakeAudio final : public MeetingAudio {
 public:
  std::expected<void, std::string> capture(MeetingTrack track, const std::atomic<bool>& stop,
                                           const PushSamples& push) override {
    push(track == MeetingTrack::Others ? joined({tone(1.2), silence(1.0)}) : silence(2.2));
    stop.wait(false);
    return {};
  }
};

// Answers a fixed text for every call and keeps the times it was asked about.
class FixedCalendar final : public MeetingCalendar {
 public:
  explicit FixedCalendar(std::optional<std::string> text) : text_(std::move(text)) {}
  boost::asio::awaitable<std::optional<std::string>> events_during(double start, double end) override {
    std::lock_guard lock(mutex_);
    asked.emplace_back(start, end);
    co_return text_;
  }
  std::vector<std::pair<double, double>> asked;

 private:
  std::mutex mutex_;
  std::optional<std::string> text_;
};

// Keeps the user text of each request and answers a title.
class PromptKeepingModel final : public NotesModel {
 public:
  boost::asio::awaitable<std::expected<nlohmann::json, std::string>> complete_json(std::string, std::string user,
                                                                                   std::chrono::seconds,
                                                                                   float) override {
    std::lock_guard lock(mutex_);
    users.push_back(std::move(user));
    co_return nlohmann::json{{"title", "Launch Review"}};
  }
  std::vector<std::string> users;

 private:
  std::mutex mutex_;
};

class MeetingSessionTest : public ::testing::Test {
 protected:
  std::shared_ptr<MeetingSession> make(bool with_transcriber = true, std::shared_ptr<MeetingCalendar> calendar = nullptr,
                                       std::shared_ptr<NotesModel> model = nullptr) {
    if (!model) model = std::make_shared<selftest_stubs::CannedNotesModel>(nlohmann::json{{"title", "Launch Review"}});
    auto memory = memory_;
    auto transcriber = with_transcriber ? std::make_shared<selftest_stubs::QueuedTranscriber>(
                                              std::vector<std::string>{"Let us move the launch to March."})
                                        : nullptr;
    SessionOptions options{
        .home = home_.path(),
        .prompts = prompts_,
        .audio = std::make_shared<FakeAudio>(),
        .enabled = [this] { return enabled_.load(); },
        .services =
            [transcriber, memory, model, calendar] {
              return NotesServices{transcriber,
                                   std::make_shared<selftest_stubs::FixedVoiceSplitter>(std::vector<SpeakerTurn>{}),
                                   model, memory, calendar};
            },
        .now = [this] { return now_.load(); },
        .end_delay = 50ms,
    };
    return MeetingSession::create(*runtime_, std::move(options));
  }

  // Every event sent before this call has been handled once it returns.
  void settle(MeetingSession& session) { runtime_->block_on(session.finish()); }

  std::filesystem::path meeting_folder() const { return home_ / "meetings" / folder_name(1741185000.0); }

  util::testing::ScratchDir home_;
  std::unique_ptr<runtime::Runtime> runtime_ = testing::test_runtime();
  std::shared_ptr<chat::RepoMemoryStore> memory_ = chat::open_repo_memory(home_.path());
  std::shared_ptr<FakePrompts> prompts_ = std::make_shared<FakePrompts>();
  std::atomic<bool> enabled_{true};
  std::atomic<double> now_{1741185000.0};
};

TEST_F(MeetingSessionTest, TheCalendarsEventsOfTheCallGoToTheNotes) {
  struct Case {
    std::optional<std::string> events;
    std::string prompt_start;
  };
  for (const Case& c : std::vector<Case>{
           {R"([{"title":"Launch review","when":"..."}])",
            R"(Calendar events around the start: [{"title":"Launch review","when":"..."}])" "\n\nTranscript:\n"},
           {std::nullopt, "Calendar events around the start: none\n\nTranscript:\n"},
       }) {
    now_ = 1741185000.0;
    auto calendar = std::make_shared<FixedCalendar>(c.events);
    auto model = std::make_shared<PromptKeepingModel>();
    auto session = make(true, calendar, model);
    session->calls_changed(true);
    ASSERT_EQ(prompts_->wait_for(1).back(), "offer");
    prompts_->answer(OfferAnswer::TakeNotes);
    ASSERT_EQ(prompts_->wait_for(2).back(), "recording");
    now_ = 1741185600.0;  // the call ends ten minutes later
    session->calls_changed(false);
    settle(*session);
    EXPECT_EQ(calendar->asked, (std::vector<std::pair<double, double>>{{1741185000.0, 1741185600.0}}));
    ASSERT_EQ(model->users.size(), 1u);
    EXPECT_TRUE(model->users[0].starts_with(c.prompt_start)) << model->users[0];
    EXPECT_EQ(prompts_->events().back(), "tell: Saved meeting notes: Launch Review.");
    prompts_ = std::make_shared<FakePrompts>();
  }
}

TEST_F(MeetingSessionTest, TakingNotesRecordsUntilTheCallEndsAndThenWritesThemUp) {
  auto session = make();
  session->calls_changed(true);
  ASSERT_EQ(prompts_->wait_for(1), (std::vector<std::string>{"offer"}));
  prompts_->answer(OfferAnswer::TakeNotes);
  ASSERT_EQ(prompts_->wait_for(2).back(), "recording");
  session->calls_changed(false);
  EXPECT_EQ(prompts_->wait_for(4),
            (std::vector<std::string>{"offer", "recording", "withdraw", "tell: Saved meeting notes: Launch Review."}));
  EXPECT_GT(std::filesystem::file_size(meeting_folder() / "others.wav"), 44u + 35000u * 2);
  EXPECT_TRUE(std::filesystem::exists(meeting_folder() / "transcript.md"));
  ASSERT_EQ(memory_->list_items().size(), 1u);
}

TEST_F(MeetingSessionTest, NotNowHoldsForTheRestOfThatCallOnly) {
  auto session = make();
  session->calls_changed(true);
  prompts_->wait_for(1);
  prompts_->answer(OfferAnswer::NotNow);
  session->calls_changed(true);
  settle(*session);
  EXPECT_EQ(prompts_->events(), (std::vector<std::string>{"offer"}));
  session->calls_changed(false);
  session->calls_changed(true);
  EXPECT_EQ(prompts_->wait_for(2), (std::vector<std::string>{"offer", "offer"}));
}

TEST_F(MeetingSessionTest, NothingIsOfferedWhileMeetingNotesAreOff) {
  enabled_ = false;
  auto session = make();
  session->calls_changed(true);
  settle(*session);
  EXPECT_TRUE(prompts_->events().empty());
}

TEST_F(MeetingSessionTest, AnOfferWhoseCallEndedIsWithdrawnAndItsLateAnswerIgnored) {
  auto session = make();
  session->calls_changed(true);
  prompts_->wait_for(1);
  session->calls_changed(false);
  prompts_->wait_for(2);
  prompts_->answer(OfferAnswer::TakeNotes);
  settle(*session);
  EXPECT_EQ(prompts_->events(), (std::vector<std::string>{"offer", "withdraw"}));
  EXPECT_FALSE(std::filesystem::exists(home_ / "meetings"));
}

TEST_F(MeetingSessionTest, StopEndsTheRecordingWhileTheCallGoesOn) {
  auto session = make();
  session->calls_changed(true);
  prompts_->wait_for(1);
  prompts_->answer(OfferAnswer::TakeNotes);
  prompts_->wait_for(2);
  prompts_->press_stop();
  EXPECT_EQ(prompts_->wait_for(4).back(), "tell: Saved meeting notes: Launch Review.");
  // The same call is not offered again.
  session->calls_changed(true);
  settle(*session);
  EXPECT_EQ(prompts_->events().size(), 4u);
}

TEST_F(MeetingSessionTest, QuittingFinishesTheRecordingBeforeItReturns) {
  auto session = make();
  session->calls_changed(true);
  prompts_->wait_for(1);
  prompts_->answer(OfferAnswer::TakeNotes);
  prompts_->wait_for(2);
  runtime_->block_on(session->finish());
  EXPECT_EQ(prompts_->events().back(), "tell: Saved meeting notes: Launch Review.");
}

TEST_F(MeetingSessionTest, ASecondCallInTheSameSecondGetsAFolderOfItsOwn) {
  auto session = make();
  for (int call = 0; call < 2; ++call) {
    session->calls_changed(true);
    prompts_->wait_for(4 * call + 1);
    prompts_->answer(OfferAnswer::TakeNotes);
    prompts_->wait_for(4 * call + 2);
    session->calls_changed(false);
    prompts_->wait_for(4 * call + 4);
  }
  // The script had words for the first call only.
  const std::string name = folder_name(1741185000.0);
  EXPECT_EQ(prompts_->events().back(),
            "tell: That call had no speech I could make out. The audio is in meetings/" + name + "-2.");
  EXPECT_TRUE(std::filesystem::exists(home_ / "meetings" / name / "transcript.md"));
  EXPECT_GT(std::filesystem::file_size(home_ / "meetings" / name / "others.wav"), 44u);
  EXPECT_GT(std::filesystem::file_size(home_ / "meetings" / (name + "-2") / "others.wav"), 44u);
}

TEST_F(MeetingSessionTest, QuittingTakesBackAnOfferStillOpen) {
  auto session = make();
  session->calls_changed(true);
  prompts_->wait_for(1);
  runtime_->block_on(session->finish());
  EXPECT_EQ(prompts_->events(), (std::vector<std::string>{"offer", "withdraw"}));
}

TEST_F(MeetingSessionTest, WithoutSpeechPacksTheAudioIsKeptAndTheSentenceSaysSo) {
  auto session = make(false);
  session->calls_changed(true);
  prompts_->wait_for(1);
  prompts_->answer(OfferAnswer::TakeNotes);
  prompts_->wait_for(2);
  session->calls_changed(false);
  EXPECT_EQ(prompts_->wait_for(4).back(), "tell: " + no_transcript_sentence(folder_name(1741185000.0)));
  EXPECT_GT(std::filesystem::file_size(meeting_folder() / "others.wav"), 44u);
  EXPECT_FALSE(std::filesystem::exists(meeting_folder() / "transcript.md"));
  EXPECT_TRUE(memory_->list_items().empty());
}

}  // namespace
}  // namespace zanvel::meeting
