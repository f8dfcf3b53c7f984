#include <gtest/gtest.h>

#include <mutex>

#include "core/agent/agent_fixture_for_tests.h"

namespace zanvel::agent {
namespace {

namespace ev = voice::event;
namespace cmd = voice::command;
using testing::AgentFixture;

// Hears `text` at every check until told otherwise.
class FixedTranscriber final : public Transcriber {
 public:
  explicit FixedTranscriber(std::string text) : text_(std::move(text)) {}
  std::string name() const override { return "fixed transcriber"; }
  boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(std::vector<float>) override {
    std::string heard;
    {
      std::lock_guard lock(mutex_);
      heard = text_;
    }
    ++calls;
    co_return heard;
  }
  void hear(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  std::atomic<int> calls{0};

 private:
  std::mutex mutex_;
  std::string text_;
};

std::vector<std::uint8_t> loud_chunk() {
  std::vector<std::uint8_t> pcm;
  for (int i = 0; i < 640; ++i) {
    const auto value = static_cast<std::uint16_t>(i % 2 ? 8000 : -8000);
    pcm.push_back(static_cast<std::uint8_t>(value & 0xFF));
    pcm.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  return pcm;
}

class TalkOverPathTest : public AgentFixture {
 protected:
  std::shared_ptr<testing::ScriptedLiveSession> speaking_with(std::string heard) {
    transcriber_ = std::make_shared<FixedTranscriber>(std::move(heard));
    auto bundle = deps();
    bundle.transcriber = transcriber_;
    spawn_with({}, bundle);
    auto session = open_ready();
    session->play(ev::Audio{std::string(4800, '\x01')});
    session->play(ev::OutputTranscript{"Here is the weather for today."});
    EXPECT_TRUE(wait_phase(AgentPhase::Speaking));
    audio_->playing = true;
    return session;
  }
  // One check's worth of loud microphone audio (16000 bytes and a little more).
  void one_check() {
    const int before = transcriber_->calls;
    for (int i = 0; i < 13; ++i) {
      send(command::MicAudio{loud_chunk(), 0.3f});
    }
    settle();
    EXPECT_TRUE(eventually([&] { return transcriber_->calls == before + 1; }));
    settle();
    runtime::testing::settle(*runtime_);
  }

  std::shared_ptr<FixedTranscriber> transcriber_;
};

TEST_F(TalkOverPathTest, TwoChecksHearingNewSpeechStopHerAndReplayTheWindow) {
  auto session = speaking_with("wait stop that please");
  const auto audio_before = session->sent_of<cmd::Audio>().size();
  one_check();
  EXPECT_EQ(audio_->playback_stops, 0) << "one check is not enough";
  EXPECT_EQ(session->sent_of<cmd::Audio>().size(), audio_before) << "her voice stays out of the session";
  audio_->playing = false;  // the cut stops playback
  one_check();
  ASSERT_TRUE(eventually([&] { return audio_->playback_stops == 1; }));
  EXPECT_TRUE(wait_phase(AgentPhase::Listening));
  const auto replay = session->sent_of<cmd::Audio>();
  ASSERT_GT(replay.size(), audio_before);
  std::size_t bytes = 0;
  for (std::size_t i = audio_before; i < replay.size(); ++i) {
    EXPECT_LE(replay[i].pcm.size(), 3200u);
    bytes += replay[i].pcm.size();
  }
  EXPECT_EQ(bytes, 26u * 1280u) << "the whole window heard over her";
}

TEST_F(TalkOverPathTest, HerOwnWordsNeverStopHer) {
  auto session = speaking_with("the weather for today");
  one_check();
  one_check();
  EXPECT_EQ(audio_->playback_stops, 0);
  EXPECT_EQ(handle_->state().phase, AgentPhase::Speaking);
}

TEST_F(TalkOverPathTest, ACheckHearingNothingNewInBetweenResetsTheCount) {
  auto session = speaking_with("wait stop that please");
  one_check();
  transcriber_->hear("");
  one_check();
  transcriber_->hear("wait stop that please");
  one_check();
  EXPECT_EQ(audio_->playback_stops, 0) << "the quiet check broke the run of two";
  audio_->playing = false;  // the cut stops playback
  one_check();
  EXPECT_TRUE(eventually([&] { return audio_->playback_stops == 1; }));
}

}  // namespace
}  // namespace zanvel::agent
