#include "core/agent/talk_over.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "core/agent/actor_ops.h"
#include "core/agent/agent_fixture_for_tests.h"

namespace zanvel::agent {
namespace {

using testing::AgentFixture;
using testing::ScriptedLiveSession;
using talk_over::kReplayChunkBytes;

// Plays until stopped, as the system audio does.
class SpeakingAudio final : public AudioDevice {
 public:
  std::string name() const override { return "speaking audio"; }
  boost::asio::awaitable<std::optional<std::string>> start() override { co_return std::nullopt; }
  void stop() override { playing = false; }
  void play(std::string) override { playing = true; }
  void stop_playback() override {
    playing = false;
    ++playback_stops;
  }
  bool is_playing() const override { return playing; }
  std::atomic<bool> playing{true};
  std::atomic<int> playback_stops{0};
};

// Answers each check with the next scripted text (empty once they run out).
class ScriptedTranscriber final : public Transcriber {
 public:
  explicit ScriptedTranscriber(std::deque<std::string> texts) : texts_(std::move(texts)) {}
  std::string name() const override { return "scripted transcriber"; }
  boost::asio::awaitable<std::expected<std::string, std::string>> transcribe(std::vector<float>) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (texts_.empty()) co_return std::string();
    std::string text = std::move(texts_.front());
    texts_.pop_front();
    co_return text;
  }
  std::atomic<int> calls{0};

 private:
  std::mutex mutex_;
  std::deque<std::string> texts_;
};

// Half a second of loud microphone audio: one talk-over evaluation.
std::vector<std::uint8_t> loud_slice() {
  std::vector<std::uint8_t> pcm(talk_over::kEvaluationBytes);
  for (std::size_t i = 0; i < pcm.size(); i += 2) {
    pcm[i] = 0x00;
    pcm[i + 1] = (i / 2) % 2 == 0 ? 0x30 : 0xD0;
  }
  return pcm;
}

class TalkOverPath : public AgentFixture {
 protected:
  // A ready conversation in which she speaks, checks answered by `heard`.
  std::shared_ptr<ScriptedLiveSession> speaking(std::deque<std::string> heard) {
    transcriber_ = std::make_shared<ScriptedTranscriber>(std::move(heard));
    AgentDeps bundle = deps();
    bundle.audio = speaker_;
    bundle.transcriber = transcriber_;
    spawn_with({}, std::move(bundle));
    return open_ready();
  }
  // One slice, and its check handled.
  void check() {
    const int before = transcriber_->calls;
    send(command::MicAudio{loud_slice(), 0.1f});
    ASSERT_TRUE(eventually([&] { return transcriber_->calls == before + 1; }));
    settle();
    settle();
  }

  std::shared_ptr<SpeakingAudio> speaker_ = std::make_shared<SpeakingAudio>();
  std::shared_ptr<ScriptedTranscriber> transcriber_;
};

TEST_F(TalkOverPath, TwoChecksInARowCutHerAndReplayTheWindowInShortChunks) {
  auto session = speaking({"wait wait stop please", "no no listen to me"});
  const std::size_t audio_before = session->sent_of<voice::command::Audio>().size();
  check();
  EXPECT_EQ(speaker_->playback_stops, 0) << "one check is never enough";
  check();
  ASSERT_TRUE(eventually([&] { return speaker_->playback_stops == 1; }));
  settle();
  const auto sent = session->sent_of<voice::command::Audio>();
  ASSERT_GT(sent.size(), audio_before);
  std::size_t replayed = 0;
  for (std::size_t i = audio_before; i < sent.size(); ++i) {
    EXPECT_LE(sent[i].pcm.size(), kReplayChunkBytes);
    replayed += sent[i].pcm.size();
  }
  EXPECT_EQ(replayed, 2 * talk_over::kEvaluationBytes);  // the whole window, oldest first
  EXPECT_EQ(handle_->state().phase, AgentPhase::Listening);
}

TEST_F(TalkOverPath, AQuietCheckBetweenResetsTheCount) {
  auto session = speaking({"wait wait stop please", "", "no no listen to me"});
  check();
  check();
  check();
  EXPECT_EQ(speaker_->playback_stops, 0);
  EXPECT_TRUE(session->sent_of<voice::command::Audio>().empty()) << "her echo never reaches the model";
}

}  // namespace
}  // namespace zanvel::agent
