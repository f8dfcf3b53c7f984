#include <gtest/gtest.h>

#include "core/agent/agent_fixture_for_tests.h"
#include "core/agent/shared_services.h"

namespace zanvel::agent {
namespace {

namespace ev = voice::event;
namespace cmd = voice::command;
using testing::AgentFixture;

class LiveEventsTest : public AgentFixture {
 protected:
  AgentSnapshot snapshot() {
    auto taken = runtime::testing::run_bounded(*runtime_, handle_->snapshot());
    EXPECT_TRUE(taken && *taken);
    return taken->value();
  }
  // A conversation whose look_at_screen batch waits in its capture.
  std::shared_ptr<testing::ScriptedLiveSession> open_with_running_batch() {
    screen_->hold();
    spawn();
    auto session = open_ready();
    session->play(ev::ToolCalls{{nlohmann::json{{"id", "1"}, {"name", "look_at_screen"}}}});
    return wait_phase(AgentPhase::Acting) ? session : nullptr;
  }
};

TEST_F(LiveEventsTest, SessionReadySendsWhatWaitedAndLooksAtTheScreen) {
  screen_->answer(screen::Bytes{0xFF, 0xD8});
  AgentConfig config;
  config.initial_text = "Hello there";
  spawn(config);
  send(command::UserText{"typed before ready"});
  send(command::StartConversation{});
  settle();
  send(command::UserText{"typed while connecting"});
  settle();
  auto session = sessions_->last();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->sent().empty());
  EXPECT_EQ(handle_->state().phase, AgentPhase::Thinking);

  session->play(ev::SessionReady{false});
  auto ready = wait_notice<notice::SessionReady>();
  ASSERT_TRUE(ready);
  EXPECT_FALSE(ready->resumable);
  ASSERT_TRUE(eventually([&] { return session->sent_of<cmd::Text>().size() == 2; }));
  EXPECT_EQ(session->sent_of<cmd::Text>().at(0).text, "typed while connecting") << "refused as not ready, kept";
  EXPECT_EQ(session->sent_of<cmd::Text>().at(1).text, "Hello there");
  EXPECT_TRUE(eventually([&] { return session->sent_of<cmd::VideoFrame>().size() == 1; }));
  EXPECT_EQ(snapshot().images_sent, 1u);
}

TEST_F(LiveEventsTest, AResumedSessionStartsNoScreenLook) {
  spawn();
  auto session = open_ready();
  const auto looks = screen_->captures().size();
  session->play(ev::Reconnecting{});
  ASSERT_TRUE(wait_phase(AgentPhase::Connecting));
  session->play(ev::SessionReady{true});
  ASSERT_TRUE(wait_phase(AgentPhase::Listening));
  settle();
  EXPECT_EQ(screen_->captures().size(), looks);
}

TEST_F(LiveEventsTest, HerAudioPlaysAndTheTurnCompletesAnExchange) {
  spawn();
  auto session = open_ready();
  session->play(ev::InputTranscript{"What time "});
  session->play(ev::InputTranscript{"is it?"});
  ASSERT_TRUE(eventually([&] { return handle_->state().caption == "What time is it?"; }));
  EXPECT_EQ(handle_->state().phase, AgentPhase::Listening);
  session->play(ev::ActivityEnded{});
  ASSERT_TRUE(wait_phase(AgentPhase::Thinking));
  session->play(ev::Audio{std::string(4800, '\x01')});
  ASSERT_TRUE(wait_phase(AgentPhase::Speaking));
  EXPECT_EQ(audio_->played(), 4800u);
  session->play(ev::OutputTranscript{"It is noon."});
  ASSERT_TRUE(eventually([&] { return handle_->state().caption == "It is noon."; }));
  session->play(ev::TurnComplete{});
  auto exchange = wait_notice<notice::Exchange>();
  ASSERT_TRUE(exchange);
  EXPECT_EQ(exchange->user, "What time is it?");
  EXPECT_EQ(exchange->reply, "It is noon.");
  EXPECT_TRUE(wait_phase(AgentPhase::Listening));
  EXPECT_EQ(snapshot().reply_audio_bytes, 4800u);
}

TEST_F(LiveEventsTest, ActivityEndedRecallsFromSixCharacters) {
  memory_ = std::make_shared<testing::RecallMemory>("Recalled note");
  spawn();
  auto session = open_ready();
  session->play(ev::InputTranscript{"  abcde"});
  session->play(ev::ActivityEnded{});
  settle();
  ASSERT_TRUE(wait_phase(AgentPhase::Thinking));
  settle();
  EXPECT_TRUE(memory_->recalls().empty());
  session->play(ev::InputTranscript{"f "});
  session->play(ev::ActivityEnded{});
  ASSERT_TRUE(eventually([&] { return !session->sent_of<cmd::ContextText>().empty(); }));
  EXPECT_EQ(memory_->recalls().at(0).text, "abcdef");
  EXPECT_EQ(memory_->recalls().at(0).limit, 3u);
}

TEST_F(LiveEventsTest, InterruptedStopsHerPlayback) {
  spawn();
  auto session = open_ready();
  session->play(ev::Audio{std::string(480, '\x01')});
  ASSERT_TRUE(wait_phase(AgentPhase::Speaking));
  session->play(ev::Interrupted{});
  ASSERT_TRUE(wait_phase(AgentPhase::Listening));
  EXPECT_EQ(audio_->playback_stops, 1);
}

TEST_F(LiveEventsTest, WebSearchesCountOnceAndCloseASilentExchange) {
  spawn();
  auto session = open_ready();
  session->play(ev::WebSearches{{"weather oslo"}});
  session->play(ev::WebSearches{{"weather bergen", "rain"}});
  session->play(ev::TurnComplete{});
  auto exchange = wait_notice<notice::Exchange>();
  ASSERT_TRUE(exchange);
  EXPECT_EQ(exchange->reply, "");
  EXPECT_EQ(snapshot().search_queries, (std::vector<std::string>{"weather oslo", "weather bergen", "rain"}));
}

TEST_F(LiveEventsTest, ToolCallsRunAsOneBatchAndAnswerTheModel) {
  spawn();
  auto session = open_ready();
  session->play(ev::ToolCalls{{
      nlohmann::json{{"id", "a"}, {"name", "ignore_audio"}},
      nlohmann::json{{"id", "b"}, {"name", "end_conversation"}},
  }});
  ASSERT_TRUE(eventually([&] { return !session->sent_of<cmd::ToolResponse>().empty(); }));
  const auto response = session->sent_of<cmd::ToolResponse>().at(0);
  ASSERT_EQ(response.responses.size(), 2u);
  EXPECT_EQ(response.responses[0]["id"], "a");
  EXPECT_EQ(response.responses[0]["response"]["message"], "Say nothing and keep listening.");
  EXPECT_EQ(response.responses[1]["response"], nlohmann::json({{"status", "ok"}}));
  EXPECT_EQ(handle_->state().phase, AgentPhase::Thinking) << "not every call was ignore_audio";
  EXPECT_EQ(snapshot().tool_names, (std::vector<std::string>{"ignore_audio", "end_conversation"}));

  session->play(ev::OutputTranscript{"Bye."});
  session->play(ev::TurnComplete{});
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "Zanvel ended it (end_conversation)");
}

TEST_F(LiveEventsTest, ANewBatchReplacesTheRunningOne) {
  auto session = open_with_running_batch();
  ASSERT_TRUE(session);
  session->play(ev::ToolCalls{{nlohmann::json{{"id", "2"}, {"name", "ignore_audio"}}}});
  ASSERT_TRUE(eventually([&] { return !session->sent_of<cmd::ToolResponse>().empty(); }));
  screen_->release();
  settle();
  runtime::testing::settle(*runtime_);
  const auto responses = session->sent_of<cmd::ToolResponse>();
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].responses.at(0)["id"], "2");
  EXPECT_EQ(handle_->state().phase, AgentPhase::Listening);
}

TEST_F(LiveEventsTest, CancelledToolCallsDropTheBatch) {
  auto session = open_with_running_batch();
  ASSERT_TRUE(session);
  session->play(ev::ToolCallsCancelled{{"1"}});
  ASSERT_TRUE(wait_phase(AgentPhase::Listening));
  EXPECT_EQ(handle_->state().action_text, "");
  screen_->release();
  settle();
  runtime::testing::settle(*runtime_);
  EXPECT_TRUE(session->sent_of<cmd::ToolResponse>().empty());
}

TEST_F(LiveEventsTest, ThirdIgnoredAudioAnswersThenEndsTheConversation) {
  spawn();
  auto session = open_ready();
  for (int i = 1; i <= 3; ++i) {
    session->play(ev::ToolCalls{{nlohmann::json{{"id", std::to_string(i)}, {"name", "ignore_audio"}}}});
    ASSERT_TRUE(eventually([&] { return session->sent_of<cmd::ToolResponse>().size() == static_cast<std::size_t>(i); }))
        << i;
  }
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "only background noise");
}

TEST_F(LiveEventsTest, EndedShowsTheFailureAfterFinishing) {
  spawn();
  auto session = open_ready();
  session->play(ev::Ended{voice::LiveEndReason::usage_limit()});
  const std::string text = "You've used today's Zanvel Cloud usage. It resets at midnight UTC.";
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "error: " + text);
  EXPECT_EQ(wait_notice<notice::Failed>()->text, text);
  EXPECT_TRUE(wait_phase(AgentPhase::Error));
  EXPECT_EQ(handle_->state().error_text, text);
  EXPECT_TRUE(session->closed());
}

class CalendarStampTest : public LiveEventsTest {
 protected:
  std::shared_ptr<SharedServices> services_ = std::make_shared<SharedServices>();
  void SetUp() override {
    LiveEventsTest::SetUp();
    services_->calendar_time = std::make_shared<CalendarTimeCell>();
    auto bundle = deps();
    bundle.services = services_;
    spawn_with({}, bundle);
  }
  bool stamped() const { return services_->calendar_time->get() != std::chrono::system_clock::time_point{}; }
};

TEST_F(CalendarStampTest, OpenTalkStampsOnlyATurnThatWasNotIgnored) {
  auto session = open_ready();
  session->play(ev::InputTranscript{"hmm"});
  session->play(ev::ToolCalls{{nlohmann::json{{"id", "1"}, {"name", "ignore_audio"}}}});
  session->play(ev::TurnComplete{});
  ASSERT_TRUE(eventually([&] { return !session->sent_of<cmd::ToolResponse>().empty(); }));
  settle();
  runtime::testing::settle(*runtime_);
  EXPECT_FALSE(stamped());

  session->play(ev::InputTranscript{"yes, "});
  session->play(ev::InputTranscript{"post it"});
  session->play(ev::TurnComplete{});
  EXPECT_TRUE(eventually([&] { return stamped(); }));
  const auto turn = services_->calendar_time->latest();
  EXPECT_EQ(turn.words, "yes, post it") << "the turn's own words, not the ignored one's";
  EXPECT_EQ(turn.conversation, "voice");
}

TEST_F(CalendarStampTest, TypedTurnsStampAtOnce) {
  send(command::UserText{"what is on today"});
  settle();
  EXPECT_TRUE(stamped());
  EXPECT_EQ(services_->calendar_time->latest().words, "what is on today");
}

}  // namespace
}  // namespace zanvel::agent
