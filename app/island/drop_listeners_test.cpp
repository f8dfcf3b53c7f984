// The island's listeners and commands on a real shell (no island window): each event's payload
// as a table of log lines and state changes, the focus rule and the prompt sink. Skipped when no
// X11 display is available.
#include "app/island/drop_listeners.h"

#include <gtest/gtest.h>

#include "app/context/context_shell_for_tests.h"
#include "app/island/island_command.h"
#include "app/island/live_state.h"

namespace zanvel::island {
namespace {

using Json = nlohmann::ordered_json;

struct RecordingSink final : PromptSink {
  std::vector<PromptSubmission> submissions;
  std::vector<std::pair<std::string, std::string>> events;
  void submit(PromptSubmission submission) override { submissions.push_back(std::move(submission)); }
  void prompt_event(std::string_view event, std::string id) override { events.emplace_back(event, std::move(id)); }
};

class DropListenersTest : public context::testing::ContextShellTest {
 protected:
  void SetUp() override {
    ContextShellTest::SetUp();
    if (!ready()) return;
    live_ = std::make_shared<LiveAppState>(AppState{}, [this](const AppState& state) { sent_.push_back(state); });
    manage_live_state(*shell_, live_);
    shell_->states().manage(interaction_);
    shell_->states().manage<PromptSink>(sink_);
  }

  // Runs the listener of `event` on `payload` and returns the log lines it wrote.
  std::string deliver(std::string_view event, Json payload) {
    const std::size_t before = context::testing::read_home_log().size();
    for (const DropListener& listener : drop_listeners()) {
      if (listener.event == event) {
        listener.handle(*shell_, shell::PageEvent{std::string(event), std::move(payload), "island"});
        return context::testing::read_home_log().substr(before);
      }
    }
    ADD_FAILURE() << "no listener for " << event;
    return {};
  }

  std::shared_ptr<LiveAppState> live_;
  std::vector<AppState> sent_;
  std::shared_ptr<IslandInteraction> interaction_ = std::make_shared<IslandInteraction>();
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

TEST_F(DropListenersTest, EachPayloadLogsItsLineAndABadOneIsRefused) {
  if (!ready()) return;
  struct Case {
    const char* event;
    Json payload;
    const char* logged;
  };
  const Case cases[] = {
      {"island-dismiss-nudge", nullptr, "bridge: outbound island-dismiss-nudge"},
      {"drop-chat-closed", Json::object(), "bridge: invalid drop-chat-closed payload: "},
      {"drop-chat-closed", {{"dismissViewedFinished", true}},
       "bridge: outbound drop-chat-closed (dismiss_viewed_finished=true)"},
      {"drop-chat-kind-changed", Json::object(), "bridge: outbound drop-chat-kind-changed (None)"},
      {"drop-chat-kind-changed", {{"kind", "complex"}}, "bridge: outbound drop-chat-kind-changed (Some(Complex))"},
      {"drop-project-pick", {{"path", "/tmp/é"}}, "bridge: outbound drop-project-pick (len=7)"},
      {"island-action", {{"action", "Chat"}}, "bridge: invalid island-action payload: "},
      {"drop-projects-refresh", nullptr, "bridge: outbound drop-projects-refresh"},
      {"drop-project-create", {{"name", "new one"}}, "bridge: outbound drop-project-create (name_len=7)"},
      {"drop-prompt-dismiss", {{"id", "p\n1"}}, "bridge: outbound drop-prompt-dismiss (id=p\\n1)"},
      {"drop-prompt-interact", {{"id", 4}}, "bridge: invalid drop-prompt-interact payload: "},
      {"drop-prompt-leave-unread", {{"id", "p2"}}, "bridge: outbound drop-prompt-leave-unread (id=p2)"},
      {"drop-prompt-submit",
       {{"itemID", "i1"},
        {"mode", "askZanvel"},
        {"answers", {{"a", {{"selected", {"x", "y"}}, {"text", ""}}}, {"b", {{"selected", Json::array()}, {"text", "t"}}}}},
        {"text", "abc"}},
       "bridge: outbound drop-prompt-submit (item=i1, mode=AskZanvel, answers=2, choices=3, text_len=3)"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(deliver(c.event, c.payload).find(c.logged), std::string::npos) << c.event << " " << c.payload.dump();
  }
  ASSERT_EQ(sink_->submissions.size(), 1u);
  EXPECT_EQ(sink_->submissions[0].answers.at("a").selected.size(), 2u);
  EXPECT_EQ(sink_->events, (std::vector<std::pair<std::string, std::string>>{
                               {"drop-prompt-dismiss", "p\n1"}, {"drop-prompt-leave-unread", "p2"}}));
}

TEST_F(DropListenersTest, StateEventsChangeTheRecordAndSendItWhole) {
  if (!ready()) return;
  live_->update([](AppState& state) {
    state.nudge = "stand up";
    state.project_picker_open = true;
  });
  deliver("island-dismiss-nudge", nullptr);
  EXPECT_EQ(sent_.back().nudge, "");
  deliver("drop-chat-kind-changed", {{"kind", "casual"}});
  EXPECT_EQ(sent_.back().drop_chat_kind, DropChatKind::Casual);
  deliver("drop-chat-kind-changed", {{"kind", nullptr}});
  EXPECT_EQ(sent_.back().drop_chat_kind, std::nullopt);
  deliver("drop-project-pick", {{"path", " /p "}});
  EXPECT_EQ(sent_.back().drop_project_path, " /p ");
  EXPECT_FALSE(sent_.back().project_picker_open);
  const std::size_t emitted = sent_.size();
  deliver("drop-chat-closed", Json::object());
  EXPECT_EQ(sent_.size(), emitted);
}

TEST_F(DropListenersTest, APressMakesTheIslandFocusableOnlyWhileAQuestionWaits) {
  if (!ready()) return;
  live_->update([](AppState& state) { state.local_agent_prompts.push_back({.id = "l", .kind = PromptKind::AgentQuestion}); });
  deliver("island-pressed", nullptr);
  EXPECT_FALSE(interaction_->focusable);
  live_->update([](AppState& state) { state.local_agent_prompts.push_back({.id = "z", .kind = PromptKind::ZanvelQuestion}); });
  deliver("island-pressed", nullptr);
  EXPECT_TRUE(interaction_->focusable);
  deliver("drop-chat-closed", {{"dismissViewedFinished", false}});
  EXPECT_FALSE(interaction_->focusable);
}

TEST_F(DropListenersTest, APressOnTheAccountErrorOpensTheAccountPage) {
  if (!ready()) return;
  std::vector<std::optional<std::string>> opened;
  shell_->states().manage(std::make_shared<DashboardOpener>(
      DashboardOpener{[&opened](shell::Shell&, std::optional<std::string> page) { opened.push_back(std::move(page)); }}));
  const auto press_with = [&](AgentPhase phase, std::string error) {
    live_->update([&](AppState& state) {
      state.phase = phase;
      state.error_text = std::move(error);
    });
    deliver("island-pressed", nullptr);
  };
  press_with(AgentPhase::Error, "Can't reach the voice service");
  press_with(AgentPhase::Idle, "Can't talk: see Account");
  EXPECT_TRUE(opened.empty());
  press_with(AgentPhase::Error, "Can't talk: see Account");
  EXPECT_EQ(opened, (std::vector<std::optional<std::string>>{"account"}));
}

TEST_F(DropListenersTest, FocusRuleOfTheCommandsAndTheFocusLossClose) {
  if (!ready()) return;
  send_island_command(*shell_, OpenCompose{.focus = false});
  EXPECT_FALSE(interaction_->focusable);
  send_island_command(*shell_, OpenPrompt{.prompt_id = ""});
  EXPECT_TRUE(interaction_->focusable);
  const std::size_t before = context::testing::read_home_log().size();
  on_focus_lost(*shell_);
  EXPECT_FALSE(interaction_->focusable);
  on_focus_lost(*shell_);
  const std::string logged = context::testing::read_home_log().substr(before);
  const std::string line = "island: lost focus while composer open; closing composer";
  EXPECT_EQ(logged.find(line), logged.rfind(line));
  EXPECT_NE(logged.find(line), std::string::npos);
}

TEST(IslandCommandJson, VariantsAreTaggedFirstWithSnakeCaseFieldsAndAbsentOnesLeftOut) {
  struct Case {
    IslandCommand command;
    const char* json;
  };
  const Case cases[] = {
      {OpenCompose{}, R"({"type":"openCompose"})"},
      {OpenCompose{.focus = false, .for_prompt = false}, R"({"type":"openCompose","focus":false,"for_prompt":false})"},
      {OpenCompose{.prompt_id = "p", .draft = "hi"}, R"({"type":"openCompose","prompt_id":"p","draft":"hi"})"},
      {CloseCompose{.dismiss_viewed_finished = true}, R"({"type":"closeCompose","dismiss_viewed_finished":true})"},
      {OpenPrompt{}, R"({"type":"openPrompt","prompt_id":""})"},
      {OpenPrompt{.prompt_id = "q", .focus = true}, R"({"type":"openPrompt","prompt_id":"q","focus":true})"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_json(c.command).dump(), c.json);
}

}  // namespace
}  // namespace zanvel::island
