#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core/agent/actor_ops.h"
#include "core/agent/agent_fixture_for_tests.h"

namespace zanvel::agent {
namespace {

using namespace std::chrono_literals;
using testing::AgentFixture;

std::vector<std::uint8_t> square_wave(std::size_t samples, std::int16_t amplitude) {
  std::vector<std::uint8_t> pcm;
  for (std::size_t i = 0; i < samples; ++i) {
    const auto value = static_cast<std::uint16_t>(i % 2 ? amplitude : -amplitude);
    pcm.push_back(static_cast<std::uint8_t>(value & 0xFF));
    pcm.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  return pcm;
}

TEST(MicLevel, IsSixTimesTheRmsCappedAtOne) {
  struct Case {
    std::vector<std::uint8_t> pcm;
    float level;
  };
  const std::vector<Case> cases = {
      {{}, 0.0f},
      {{0x7F}, 0.0f},
      {square_wave(640, 32767), 1.0f},
      {square_wave(640, 3277), 0.6f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(actor::mic_level(c.pcm), c.level, 1e-3) << c.pcm.size();
  }
}

class ActorTest : public AgentFixture {};

TEST_F(ActorTest, ShutdownEndsTheConversationAndTheActor) {
  auto& handle = spawn();
  auto before = runtime::testing::run_bounded(*runtime_, handle.snapshot());
  ASSERT_TRUE(before);
  ASSERT_TRUE(*before);
  EXPECT_FALSE(before->value().session_open);

  send(command::StartConversation{});
  auto during = runtime::testing::run_bounded(*runtime_, handle.snapshot());
  ASSERT_TRUE(during && *during);
  EXPECT_TRUE(during->value().session_open);
  EXPECT_FALSE(during->value().session_ready);

  auto done = runtime::testing::run_bounded(*runtime_, handle.shutdown());
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done) << "the reply came";
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "shutdown");
  EXPECT_TRUE(sessions_->last()->closed());

  auto receiver = handle.state_receiver();
  receiver.borrow_and_update();
  auto changed = runtime::testing::run_bounded(*runtime_, receiver.changed());
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed) << "the state watch is closed";
  auto refused = handle.try_send(command::StartConversation{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().first, runtime::TrySendError::Closed);
  auto late = runtime::testing::run_bounded(*runtime_, handle.shutdown());
  ASSERT_TRUE(late);
  EXPECT_FALSE(*late);
}

TEST_F(ActorTest, DroppingEveryHandleEndsAnOpenConversation) {
  spawn();
  send(command::StartConversation{});
  settle();
  auto session = sessions_->last();
  auto receiver = handle_->state_receiver();
  handle_.reset();
  EXPECT_TRUE(eventually([&] { return session->closed(); }));
  // The actor may still publish its last state after the session closed; the watch then closes.
  bool closed = false;
  for (int changes = 0; changes < 10 && !closed; ++changes) {
    receiver.borrow_and_update();
    auto changed = runtime::testing::run_bounded(*runtime_, receiver.changed());
    ASSERT_TRUE(changed);
    closed = !*changed;
  }
  EXPECT_TRUE(closed) << "the state watch is closed";
}

TEST_F(ActorTest, WithoutASessionTheMicrophoneFillsOnlyThePreroll) {
  spawn();
  for (int i = 0; i < 125; ++i) {  // 5 s of 40 ms chunks
    auto chunk = square_wave(640, 10000);
    chunk[0] = static_cast<std::uint8_t>(i);
    send(command::MicChunk{std::move(chunk)});
    if (i % 50 == 49) {
      settle();
    }
  }
  settle();
  EXPECT_EQ(handle_->state().mic_level, 0.0f);

  send(command::StartWithAudio{});
  settle();
  auto session = sessions_->last();
  ASSERT_TRUE(session);
  session->play(voice::event::SessionReady{false});
  ASSERT_TRUE(eventually([&] { return !session->sent_of<voice::command::Audio>().empty(); }));
  const auto held = session->sent_of<voice::command::Audio>().front().pcm;
  ASSERT_EQ(held.size(), kPrerollBytes);
  EXPECT_EQ(static_cast<std::uint8_t>(held[held.size() - 1280]), 124) << "the newest chunk is last";
}

TEST_F(ActorTest, ChunksGoToTheSessionWithTheirLevel) {
  spawn();
  auto session = open_ready();
  send(command::MicAudio{square_wave(640, 3277), 0.6f});
  settle();
  EXPECT_FLOAT_EQ(handle_->state().mic_level, 0.6f);
  EXPECT_EQ(session->sent_of<voice::command::Audio>().size(), 1u);
}

TEST_F(ActorTest, UserTextRecallsAndSendsTheText) {
  memory_ = std::make_shared<testing::RecallMemory>("Recalled: likes tea");
  spawn();
  auto session = open_ready();
  send(command::UserText{"what do I drink"});
  ASSERT_TRUE(eventually([&] { return session->sent_of<voice::command::Text>().size() == 1; }));
  EXPECT_EQ(handle_->state().phase, AgentPhase::Thinking);
  EXPECT_EQ(session->sent_of<voice::command::ContextText>().at(0).text, "Recalled: likes tea");
  EXPECT_EQ(session->sent_of<voice::command::Text>().at(0).text, "what do I drink");
  EXPECT_EQ(memory_->recalls().back().limit, 3u);
}

TEST_F(ActorTest, AnnounceWaitsForTheEndOfHerTurn) {
  spawn();
  auto session = open_ready();
  session->play(voice::event::Audio{std::string(4800, '\0')});
  ASSERT_TRUE(wait_phase(AgentPhase::Speaking));
  send(command::Announce{"Saved the file"});
  send(command::Announce{"Mail sent"});
  settle();
  EXPECT_TRUE(session->sent_of<voice::command::Text>().empty());
  session->play(voice::event::OutputTranscript{"Done."});
  session->play(voice::event::TurnComplete{});
  ASSERT_TRUE(eventually([&] { return !session->sent_of<voice::command::Text>().empty(); }));
  EXPECT_EQ(session->sent_of<voice::command::Text>().at(0).text,
            "[App] Saved the file\nMail sent\nTell the user in one short sentence.");
}

TEST_F(ActorTest, ToggleOpensAndThenClosesAConversation) {
  spawn();
  send(command::ToggleConversation{});
  settle();
  EXPECT_EQ(sessions_->opened(), 1u);
  send(command::Gesture{TalkGesture::Edit});
  send(command::Gesture{TalkGesture::DictationStarted});
  send(command::Gesture{TalkGesture::Toggle});
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "you closed it");
  EXPECT_EQ(sessions_->opened(), 1u);
}

TEST_F(ActorTest, AFailureShowsForSixSeconds) {
  runtime::clock::pause();
  sessions_->refuse("Sign in to Zanvel or add an API key in Account");
  spawn();
  send(command::StartConversation{});
  settle();
  EXPECT_EQ(handle_->state().phase, AgentPhase::Error);
  EXPECT_EQ(handle_->state().error_text, "Sign in to Zanvel or add an API key in Account");
  EXPECT_EQ(wait_notice<notice::Failed>()->text, "Sign in to Zanvel or add an API key in Account");
  EXPECT_EQ(sessions_->opened(), 0u);

  runtime::clock::advance(4s);
  send(command::StartConversation{});  // a second failure restarts the 6 s
  settle();
  runtime::clock::advance(5s);
  settle();
  EXPECT_EQ(handle_->state().phase, AgentPhase::Error);
  runtime::clock::advance(1s);
  EXPECT_TRUE(wait_phase(AgentPhase::Idle));
  EXPECT_EQ(handle_->state().error_text, "");
}

// Advances the paused clock second by second; the number of seconds after which the
// conversation had ended, or none within `limit`.
std::optional<int> seconds_until_end(testing::ScriptedLiveSession& session, int limit,
                                     const std::function<void()>& settle) {
  for (int second = 1; second <= limit; ++second) {
    runtime::clock::advance(1s);
    settle();
    if (session.closed()) {
      return second;
    }
  }
  return std::nullopt;
}

class IdleEndTest : public AgentFixture {
 protected:
  std::shared_ptr<testing::ScriptedLiveSession> open_idle() {
    runtime::clock::pause();
    AgentConfig config;
    config.idle_timeout = 30s;
    spawn(config);
    return open_ready();
  }
  std::optional<int> run_clock(testing::ScriptedLiveSession& session, int limit) {
    return seconds_until_end(session, limit, [this] {
      settle();
      runtime::testing::settle(*runtime_);
    });
  }
};

TEST_F(IdleEndTest, ASilentConversationEndsAfterThirtyToThirtyOneSeconds) {
  auto session = open_idle();
  auto ended = run_clock(*session, 40);
  ASSERT_TRUE(ended);
  EXPECT_GE(*ended, 30);
  EXPECT_LE(*ended, 31);
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "nobody talked for 30 s");
}

TEST_F(IdleEndTest, NoTimeoutMeansNoIdleEnd) {
  auto session = open_idle();
  send(command::SetIdleTimeout{std::nullopt});
  EXPECT_FALSE(run_clock(*session, 40));
}

TEST_F(IdleEndTest, NeverWhileSpeakingActingHeldOrThinking) {
  for (std::string_view what : {"speaking", "acting", "held", "thinking"}) {
    SCOPED_TRACE(what);
    auto session = open_idle();
    if (what == "speaking") {
      audio_->playing = true;
    } else if (what == "acting") {
      screen_->hold();
      session->play(voice::event::ToolCalls{{nlohmann::json{{"id", "1"}, {"name", "look_at_screen"}}}});
      ASSERT_TRUE(wait_phase(AgentPhase::Acting));
    } else if (what == "held") {
      send(command::HoldStart{});
    } else {
      session->play(voice::event::ActivityEnded{});
      ASSERT_TRUE(wait_phase(AgentPhase::Thinking));
    }
    settle();
    EXPECT_FALSE(run_clock(*session, 40));
    audio_->playing = false;
    screen_->release();
    handle_.reset();
    runtime::clock::resume();
  }
}

}  // namespace
}  // namespace zanvel::agent
