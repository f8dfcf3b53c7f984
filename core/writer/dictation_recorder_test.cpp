#include "core/writer/dictation_recorder.h"

#include <gtest/gtest.h>

#include "core/desktop/memory_ports.h"
#include "core/writer/dictation_doubles_for_tests.h"
#include "core/writer/writer_fixture_for_tests.h"

namespace zanvel::writer {
namespace {

using nlohmann::json;
using testing::FakeMicrophone;
using testing::FakeTranscriber;
using testing::replies;
using testing::text_field;

class DictationRecorderTest : public testing::WriterFixtureBase {
 protected:
  void SetUp() override {
    WriterFixtureBase::SetUp();
    make_service(field_, transcriber_);
    recorder_ = DictationRecorder::create(service_, microphone_);
    field_->set_field(text_field("See you", 7));
    model_->set_reply(replies(json{{"operation", "insert"}, {"text", " Thursday"}}));
  }

  void open_session() { ASSERT_TRUE(service::open_edit(*service_)); }
  WriterViewState view() { return service_->subscribe().borrow(); }
  EditMode edit() {
    const WriterViewState v = view();
    EXPECT_TRUE(std::holds_alternative<EditMode>(v.mode));
    return std::holds_alternative<EditMode>(v.mode) ? std::get<EditMode>(v.mode) : EditMode{};
  }

  // Submits; records each view the focus return saw.
  std::optional<DictatedJob> submit() {
    auto job = recorder_->submit([this]() -> boost::asio::awaitable<void> {
      ++focus_returns_;
      co_return;
    });
    auto result = runtime::testing::run_bounded(*runtime_, std::move(job));
    EXPECT_TRUE(result) << result.error();
    return result ? *result : std::nullopt;
  }

  std::shared_ptr<desktop::MemoryField> field_ = std::make_shared<desktop::MemoryField>();
  std::shared_ptr<FakeMicrophone> microphone_ = std::make_shared<FakeMicrophone>();
  std::shared_ptr<FakeTranscriber> transcriber_ = std::make_shared<FakeTranscriber>();
  std::shared_ptr<DictationRecorder> recorder_;
  int focus_returns_ = 0;
};

TEST_F(DictationRecorderTest, StartWithoutASessionPublishesNothingAndOpensNothing) {
  auto views = service_->subscribe();
  const auto version = views.version();
  recorder_->start();
  EXPECT_EQ(views.version(), version);
  EXPECT_EQ(microphone_->opens, 0);
  EXPECT_FALSE(submit().has_value());
  EXPECT_TRUE(transcriber_->heard.empty());
}

TEST_F(DictationRecorderTest, ListeningShowsEachChunksLevelOnTheBarAndTheFace) {
  open_session();
  recorder_->start();
  EXPECT_TRUE(microphone_->is_open());
  EditMode bar = edit();
  EXPECT_TRUE(bar.listening);
  EXPECT_EQ(bar.hint, kListeningHint);
  EXPECT_EQ(bar.hint.size(), 64u);
  EXPECT_EQ(view().phase, FacePhase::Listening);

  microphone_->say(std::vector<float>(640, 0.2f), 0.42f);
  EXPECT_FLOAT_EQ(edit().mic_level, 0.42f);
  EXPECT_FLOAT_EQ(view().mic_level, 0.42f);

  ASSERT_TRUE(settings_->set("zanvel.face.besideFields", json(false)));
  microphone_->say(std::vector<float>(640, 0.2f), 0.1f);
  EXPECT_FLOAT_EQ(edit().mic_level, 0.1f);
  EXPECT_FALSE(view().face_visible);
  EXPECT_FLOAT_EQ(view().mic_level, 0.0f);
}

TEST_F(DictationRecorderTest, SubmitTranscribesEverythingHeardAndSubmitsItAsDictated) {
  open_session();
  recorder_->start();
  microphone_->say(std::vector<float>(640, 0.1f), 0.3f);
  microphone_->say(std::vector<float>(640, 0.2f), 0.3f);
  std::vector<WriterViewState> seen;
  transcriber_->during = [&] { seen.push_back(view()); };

  const auto result = submit();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->result);
  EXPECT_TRUE(result->heard_words);
  EXPECT_EQ(focus_returns_, 1);
  EXPECT_EQ(microphone_->closes, 1);
  EXPECT_FALSE(microphone_->is_open());
  ASSERT_EQ(transcriber_->heard.size(), 1u);
  ASSERT_EQ(transcriber_->heard[0].size(), 1280u);
  EXPECT_EQ(transcriber_->heard[0][0], 0.1f);
  EXPECT_EQ(transcriber_->heard[0][640], 0.2f);
  ASSERT_EQ(seen.size(), 1u);
  const auto& during = std::get<EditMode>(seen[0].mode);
  EXPECT_TRUE(during.transcribing);
  EXPECT_FALSE(during.listening);
  EXPECT_EQ(during.mic_level, 0.0f);

  const json request = last_request();
  EXPECT_EQ(request["input"], "move it to Thursday");
  EXPECT_EQ(request["dictated"], true);
  ASSERT_EQ(field_->writes().size(), 1u);
  EXPECT_EQ(field_->writes()[0].text, " Thursday");
}

TEST_F(DictationRecorderTest, ATakeStopsAtTheLongestDictationAndAsksOnceForItsSubmit) {
  open_session();
  int asked = 0;
  recorder_->start([&] { ++asked; });
  const std::size_t chunk = 512;  // the limit falls inside a chunk
  const std::size_t whole_chunks = kMaxDictationSamples / chunk;
  ASSERT_NE(kMaxDictationSamples % chunk, 0u);
  for (std::size_t i = 0; i < whole_chunks; ++i) microphone_->say(std::vector<float>(chunk, 0.1f), 0.3f);
  EXPECT_EQ(asked, 0);
  // The chunk that crosses the limit is cut there; later ones are not kept.
  microphone_->say(std::vector<float>(chunk, 0.2f), 0.3f);
  EXPECT_EQ(asked, 1);
  microphone_->say(std::vector<float>(chunk, 0.3f), 0.9f);
  EXPECT_EQ(asked, 1);
  EXPECT_FLOAT_EQ(edit().mic_level, 0.3f);

  ASSERT_TRUE(submit());
  EXPECT_EQ(microphone_->closes, 1);
  ASSERT_EQ(transcriber_->heard.size(), 1u);
  const std::vector<float>& heard = transcriber_->heard[0];
  ASSERT_EQ(heard.size(), kMaxDictationSamples);
  EXPECT_EQ(heard[whole_chunks * chunk - 1], 0.1f);
  EXPECT_EQ(heard.back(), 0.2f);
  EXPECT_EQ(last_request()["dictated"], true);
}

TEST_F(DictationRecorderTest, AnEmptyTranscriptLetsTheWriterGuess) {
  open_session();
  recorder_->start();
  microphone_->say(std::vector<float>(640, 0.0f), 0.0f);
  transcriber_->answer = std::string();
  const auto result = submit();
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->heard_words) << "what the writer wrote is its guess";
  const json request = last_request();
  EXPECT_EQ(request["input"], "");
  EXPECT_EQ(request["dictated"], false);
}

TEST_F(DictationRecorderTest, DiscardDropsTheSamplesAndLeavesListening) {
  open_session();
  recorder_->start();
  microphone_->say(std::vector<float>(640, 0.9f), 0.9f);
  recorder_->discard();
  EXPECT_FALSE(microphone_->is_open());
  EditMode bar = edit();
  EXPECT_FALSE(bar.listening);
  EXPECT_EQ(bar.mic_level, 0.0f);
  EXPECT_EQ(bar.hint, kDraftHint);
  // Nothing was listening any more: a submit does nothing.
  EXPECT_FALSE(submit().has_value());
  EXPECT_TRUE(transcriber_->heard.empty());

  recorder_->start();
  microphone_->say(std::vector<float>(640, 0.5f), 0.5f);
  ASSERT_TRUE(submit());
  ASSERT_EQ(transcriber_->heard.size(), 1u);
  EXPECT_EQ(transcriber_->heard[0], std::vector<float>(640, 0.5f));
}

TEST_F(DictationRecorderTest, ADiscardOrCancelWhileTranscribingDropsTheTranscript) {
  struct Case {
    const char* what;
    std::function<void(WriterService&, DictationRecorder&)> meanwhile;
    bool session_after;
  };
  const std::vector<Case> cases = {
      {"discard", [](WriterService&, DictationRecorder& r) { r.discard(); }, true},
      {"cancel", [](WriterService& s, DictationRecorder&) { service::reset(s); }, false},
  };
  for (const auto& c : cases) {
    open_session();
    recorder_->start();
    microphone_->say(std::vector<float>(640, 0.3f), 0.3f);
    transcriber_->during = [&] { c.meanwhile(*service_, *recorder_); };
    EXPECT_FALSE(submit().has_value()) << c.what;
    EXPECT_EQ(model_->last_request(), std::nullopt) << c.what;
    EXPECT_TRUE(field_->writes().empty()) << c.what;
    EXPECT_EQ(service_->is_editing(), c.session_after) << c.what;
    if (c.session_after) {
      EXPECT_FALSE(edit().transcribing) << c.what;
    }
  }
}

TEST_F(DictationRecorderTest, ASpeechErrorIsShownAsTheStatusAndTheSessionStays) {
  open_session();
  recorder_->start();
  transcriber_->answer = std::unexpected(WriterError::speech("model cache I/O: disk full"));
  const auto result = submit();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->result, JobResult(std::unexpected(WriterError::speech("model cache I/O: disk full"))));
  EXPECT_FALSE(result->heard_words);
  EXPECT_EQ(view().mode, WriterMode(StatusMode{"model cache I/O: disk full"}));
  EXPECT_EQ(service_->last_message(), "model cache I/O: disk full");
  EXPECT_TRUE(service_->is_editing());
  EXPECT_FALSE(service_->with_state([](WriterState& s) { return s.session->transcribing || s.session->listening; }));
}

TEST_F(DictationRecorderTest, AMicrophoneThatCannotOpenOrStopsEndsListeningWithItsMessage) {
  const std::string error = "Zanvel can't use the microphone or speaker: no default input endpoint";
  for (bool at_open : {true, false}) {
    open_session();
    microphone_->open_error = at_open ? std::optional(error) : std::nullopt;
    recorder_->start();
    if (!at_open) {
      microphone_->say(std::vector<float>(640, 0.3f), 0.3f);
      microphone_->fail(error);
    }
    EXPECT_EQ(view().mode, WriterMode(StatusMode{error})) << at_open;
    EXPECT_FALSE(service_->with_state([](WriterState& s) { return s.session->listening; })) << at_open;
    EXPECT_FALSE(submit().has_value()) << at_open;
    EXPECT_TRUE(transcriber_->heard.empty()) << at_open;
  }
}

TEST_F(DictationRecorderTest, AChunkAfterTheSessionWentClosesTheMicrophone) {
  open_session();
  recorder_->start();
  service::reset(*service_);
  const auto version = service_->subscribe().version();
  microphone_->say(std::vector<float>(640, 0.3f), 0.3f);
  EXPECT_FALSE(microphone_->is_open());
  EXPECT_EQ(microphone_->closes, 1);
  EXPECT_EQ(service_->subscribe().version(), version);
}

}  // namespace
}  // namespace zanvel::writer
