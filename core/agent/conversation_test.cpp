#include <gtest/gtest.h>

#include "core/agent/actor_ops.h"
#include "core/agent/agent_fixture_for_tests.h"
#include "core/agent/tool_availability.h"
#include "core/desktop/memory_ports.h"
#include "core/input_tools/input_tools.h"
#include "core/screen/desktop_tools.h"
#include "core/screen/screen_service.h"
#include "core/tools/catalogue.h"
#include "core/util/test_scratch.h"

namespace zanvel::agent {
namespace {

namespace ev = voice::event;
namespace cmd = voice::command;
using namespace std::chrono_literals;
using testing::AgentFixture;

std::vector<std::uint8_t> numbered_chunk(int number) { return std::vector<std::uint8_t>(1280, static_cast<std::uint8_t>(number)); }

bool planned(const nlohmann::json& declaration) {
  auto row = tool_dispatch::tool_availability(declaration.value("name", std::string()));
  return row && row->availability == tool_dispatch::Availability::Planned;
}

std::vector<std::string> offered_names(const std::vector<nlohmann::json>& declarations) {
  std::vector<std::string> names;
  for (const auto& declaration : declarations) {
    if (!planned(declaration)) names.push_back(declaration.value("name", std::string()));
  }
  return names;
}

class ConversationTest : public AgentFixture {
 protected:
  // The deps as the voice bridge fills them when the X display's port bundle exists.
  AgentDeps deps_with_display() {
    AgentDeps with = deps();
    auto desktop = std::make_shared<desktop::MemoryDesktop>();
    auto service = std::make_shared<screen::ScreenService>(std::make_shared<desktop::MemoryScreen>(), nullptr);
    with.screen_tools = std::make_shared<screen::ScreenTools>(*runtime_, service, desktop);
    with.desktop = std::make_shared<input_tools::InputTools>(
        input_tools::InputTools::Ports{.pointer = std::make_shared<desktop::MemoryPointer>(), .desktop = desktop});
    return with;
  }
};

TEST_F(ConversationTest, InstructionsAreThePromptThenTheScreenRecallThenTheTour) {
  memory_ = std::make_shared<testing::RecallMemory>("Recalled: the quarterly report");
  screen_->set_context("Editing report.docx");
  AgentConfig config;
  config.tour_prompt = "Say hello.";
  spawn(config);
  send(command::StartConversation{});
  settle();
  ASSERT_EQ(sessions_->opened(), 1u);
  const auto instructions = sessions_->last_config().instructions;
  const std::string tail =
      "\n\nRecalled: the quarterly report\n\nThis is Zanvel's interactive onboarding tour. Say hello. Reply in one "
      "or two short sentences.";
  ASSERT_GT(instructions.size(), tail.size());
  EXPECT_EQ(instructions.substr(instructions.size() - tail.size()), tail);
  EXPECT_EQ(memory_->recalls().at(0).text, "Editing report.docx");
  EXPECT_EQ(memory_->recalls().at(0).limit, 2u);
  EXPECT_EQ(sessions_->last_config().voice, "Aoede");
  EXPECT_EQ(audio_->starts, 1);
  EXPECT_EQ(handle_->state().phase, AgentPhase::Connecting);
}

TEST_F(ConversationTest, PlannedToolsNeverReachTheSession) {
  const auto all = tools::declarations::build_tool_declarations({.voice = true});
  ASSERT_TRUE(std::any_of(all.begin(), all.end(), planned)) << "the catalogue declares a planned tool";
  spawn();
  send(command::StartConversation{});
  settle();
  const auto offered = sessions_->last_config().tools;
  EXPECT_FALSE(offered.empty());
  EXPECT_FALSE(std::any_of(offered.begin(), offered.end(), planned));
}

TEST_F(ConversationTest, DesktopToolsAreDeclaredOnlyWithTheDisplayPorts) {
  namespace declarations = tools::declarations;
  const auto with_display = offered_names(declarations::build_tool_declarations({.voice = true}));
  const auto headless = offered_names(
      declarations::build_tool_declarations({.voice = true, .desktop = declarations::DesktopReach::NoDisplay}));
  ASSERT_LT(headless.size(), with_display.size());
  struct Case {
    const char* label;
    bool display;
    const std::vector<std::string>& expected;
  };
  for (const Case& c : {Case{"with the port bundle", true, with_display}, Case{"without a display", false, headless}}) {
    spawn_with({}, c.display ? deps_with_display() : deps());
    send(command::StartConversation{});
    settle();
    const auto offered = offered_names(sessions_->last_config().tools);
    EXPECT_EQ(offered, c.expected) << c.label;
    const bool clicks = std::ranges::find(offered, "click") != offered.end();
    const bool looks = std::ranges::find(offered, "look_at_screen") != offered.end();
    EXPECT_EQ(clicks, c.display) << c.label;
    EXPECT_EQ(looks, c.display) << c.label;
    EXPECT_NE(std::ranges::find(offered, "remember"), offered.end()) << c.label;
  }
}

TEST_F(ConversationTest, AFailingMicrophoneShowsTheErrorAndKeepsTheSession) {
  audio_->start_error = "no microphone";
  spawn();
  send(command::StartConversation{});
  settle();
  EXPECT_EQ(handle_->state().phase, AgentPhase::Error);
  EXPECT_EQ(wait_notice<notice::Failed>()->text, "no microphone");
  EXPECT_FALSE(sessions_->last()->closed());
}

TEST_F(ConversationTest, APressSendsTheLast28800BytesOfThePreroll) {
  spawn();
  for (int i = 0; i < 50; ++i) {  // 64000 bytes
    send(command::MicChunk{numbered_chunk(i)});
  }
  send(command::HoldStart{});
  settle();
  auto session = sessions_->last();
  ASSERT_TRUE(session);
  EXPECT_EQ(handle_->state().phase, AgentPhase::Listening) << "the key is held";
  EXPECT_EQ(sessions_->last_config().holds_turns, true);
  session->play(ev::SessionReady{false});
  ASSERT_TRUE(eventually([&] { return !session->sent_of<cmd::Audio>().empty(); }));
  const auto sent = session->sent_of<cmd::Audio>().at(0).pcm;
  ASSERT_EQ(sent.size(), lifecycle::kPressTailBytes);
  EXPECT_EQ(static_cast<std::uint8_t>(sent.back()), 49);
  EXPECT_EQ(static_cast<std::uint8_t>(sent.front()), 27) << "28800 bytes start inside chunk 27";
}

TEST_F(ConversationTest, HoldingTheKeyToOpenMakesAHoldToTalkConversation) {
  runtime::clock::pause();
  spawn();
  send(command::HoldStart{});
  settle();
  auto session = sessions_->last();
  session->play(ev::SessionReady{false});
  ASSERT_TRUE(wait_phase(AgentPhase::Listening));
  runtime::clock::advance(500ms);
  send(command::HoldEnd{false});
  settle();
  EXPECT_TRUE(handle_->state().mic_closed);
  EXPECT_EQ(session->holds_turns().back(), true);
  EXPECT_EQ(session->sent_of<cmd::AudioStreamEnd>().size(), 1u);

  const auto audio_before = session->sent_of<cmd::Audio>().size();
  send(command::MicChunk{std::vector<std::uint8_t>(1280, 0x40)});
  settle();
  EXPECT_EQ(session->sent_of<cmd::Audio>().size(), audio_before) << "the key is up: pre-roll";
  EXPECT_EQ(handle_->state().mic_level, 0.0f);

  send(command::HoldStart{});
  settle();
  EXPECT_FALSE(handle_->state().mic_closed);
  EXPECT_EQ(session->sent_of<cmd::Audio>().size(), audio_before + 1) << "the press tail goes out";
}

TEST_F(ConversationTest, AShortPressClosesOnlyWhenItCameAsHoldEnd) {
  runtime::clock::pause();
  spawn();
  auto session = open_ready();
  send(command::Gesture{TalkGesture::HoldStarted});
  send(command::Gesture{TalkGesture::HoldReleased});
  settle();
  EXPECT_FALSE(session->closed());
  send(command::HoldStart{});
  runtime::clock::advance(100ms);
  send(command::HoldEnd{false});
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "you closed it");
}

TEST_F(ConversationTest, AShortcutCancelEndsOnlyAConversationItsPressOpened) {
  spawn();
  auto session = open_ready();
  send(command::HoldStart{});
  send(command::HoldCancel{});
  settle();
  EXPECT_FALSE(session->closed());

  send(command::EndConversation{"test over"});
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "test over");
  send(command::Gesture{TalkGesture::HoldStarted});
  send(command::Gesture{TalkGesture::HoldCancelled});
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "the talk key was part of a shortcut");
}

TEST_F(ConversationTest, FinishingRecordsTheLastExchangeAndResetsTheIsland) {
  spawn();
  auto session = open_ready();
  session->play(ev::InputTranscript{"open my notes"});
  session->play(ev::ToolCalls{{nlohmann::json{{"id", "1"}, {"name", "look_at_screen"}}}});
  ASSERT_TRUE(eventually([&] { return !session->sent_of<cmd::ToolResponse>().empty(); }));
  take_notices();
  session->play(ev::TurnComplete{});
  settle();
  runtime::testing::settle(*runtime_);
  EXPECT_TRUE(take_notices().empty()) << "a silent reply after another action carries over";

  send(command::StopEverything{});
  auto exchange = wait_notice<notice::Exchange>();
  ASSERT_TRUE(exchange);
  EXPECT_EQ(exchange->user, "open my notes");
  EXPECT_EQ(wait_notice<notice::ConversationEnded>()->reason, "stop everything");
  const auto state = handle_->state();
  EXPECT_EQ(state.phase, AgentPhase::Idle);
  EXPECT_EQ(state.caption, "");
  EXPECT_EQ(state.action_text, "");
  EXPECT_EQ(audio_->stops, 1);
  EXPECT_GE(audio_->wake_resumes, 2) << "at start and after the conversation";

  send(command::EndConversation{"again"});
  settle();
  EXPECT_TRUE(take_notices().empty()) << "nothing to finish";
}

class SilentModel final : public chat::PassModel {
 public:
  boost::asio::awaitable<std::expected<nlohmann::json, memory::MemoryError>> generate(std::string,
                                                                                     nlohmann::json) override {
    co_return nlohmann::json::object();
  }
};

TEST_F(ConversationTest, EachExchangeAndTheWholeTranscriptGoToTheMemoryPasses) {
  auto bundle = deps();
  bundle.memory_model = std::make_shared<SilentModel>();
  spawn_with({}, bundle);
  auto session = open_ready();
  session->play(ev::InputTranscript{"hi"});
  session->play(ev::WebSearches{{"news"}});
  session->play(ev::OutputTranscript{"hello"});
  session->play(ev::TurnComplete{});
  ASSERT_TRUE(wait_notice<notice::Exchange>());
  send(command::EndConversation{"done"});
  settle();
  EXPECT_EQ(memory_->extracted(), (std::vector<std::string>{"hi | hello"}));
  EXPECT_EQ(memory_->transcripts(),
            (std::vector<std::string>{"User: hi\n\tActions: Searched the web\nZanvel: hello"}));
}

TEST(CaptionTail, KeepsTheLast120Characters) {
  EXPECT_EQ(events::caption_tail(std::string(120, 'a')), std::string(120, 'a'));
  EXPECT_EQ(events::caption_tail("b" + std::string(120, 'a')), std::string(120, 'a'));
  EXPECT_EQ(events::caption_tail("é" + std::string(119, 'a') + "ü"), std::string(119, 'a') + "ü");
}

TEST(VoiceLanguage, AutoFollowsTheAppLanguage) {
  struct Case {
    std::optional<std::string> voice;
    std::optional<std::string> app;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"AUTO", std::nullopt, "en"}, {"de", "fr", "de"}, {std::nullopt, "fr", "fr"}};
  for (const auto& c : cases) {
    util::testing::ScratchDir scratch;
    auto settings = settings::SettingsStore::open(scratch.path(), {});
    ASSERT_TRUE(settings);
    if (c.voice) {
      ASSERT_TRUE((*settings)->set("voiceLanguage", *c.voice));
    }
    if (c.app) {
      ASSERT_TRUE((*settings)->set("appLanguage", *c.app));
    }
    EXPECT_EQ(lifecycle::voice_language(**settings), c.expected);
  }
}

}  // namespace
}  // namespace zanvel::agent
