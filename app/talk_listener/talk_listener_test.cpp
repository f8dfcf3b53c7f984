#include "app/talk_listener/talk_listener.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::talk_listener {
namespace {

using namespace std::chrono_literals;
using agent::TalkGesture;
using agent::TalkRoute;

class ScriptedField final : public desktop::FieldPort {
 public:
  enum class Answer { Field, NoField, Fails, Slow };
  explicit ScriptedField(Answer answer) : answer_(answer) {}
  desktop::PortResult<std::optional<desktop::FocusedField>> read_focused_field() override {
    switch (answer_) {
      case Answer::Field:
        return desktop::FocusedField{"Message", "", false};
      case Answer::NoField:
        return std::nullopt;
      case Answer::Fails:
        return std::unexpected(desktop::InputActionError::failed("field", "no accessibility bus"));
      case Answer::Slow:
        std::this_thread::sleep_for(kFieldQueryLimit * 3);
        return desktop::FocusedField{"Message", "", false};
    }
    return std::nullopt;
  }

 private:
  Answer answer_;
};

std::shared_ptr<island::LiveAppState> island_in(island::AgentPhase phase) {
  island::AppState state;
  state.phase = phase;
  return std::make_shared<island::LiveAppState>(state, [](const island::AppState&) {});
}

TEST(TalkListenerRoute, ConversationThenFieldThenVoice) {
  boost::asio::thread_pool blocking(1);
  using Answer = ScriptedField::Answer;
  struct Case {
    const char* name;
    std::shared_ptr<island::LiveAppState> island;
    std::optional<Answer> field;
    TalkRoute route;
  };
  const std::vector<Case> cases = {
      {"nothing at all", nullptr, std::nullopt, TalkRoute::Voice},
      {"a conversation wins over a field", island_in(island::AgentPhase::Listening), Answer::Field,
       TalkRoute::Conversation},
      {"an idle island asks the field", island_in(island::AgentPhase::Idle), Answer::Field, TalkRoute::Field},
      {"no field", nullptr, Answer::NoField, TalkRoute::Voice},
      {"a failed field query", nullptr, Answer::Fails, TalkRoute::Voice},
      {"a slow field query", nullptr, Answer::Slow, TalkRoute::Voice},
  };
  for (const auto& c : cases) {
    std::shared_ptr<desktop::FieldPort> field;
    if (c.field) field = std::make_shared<ScriptedField>(*c.field);
    auto route = app_route([island = c.island] { return island; }, field, blocking);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(route(), c.route) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, kFieldQueryLimit * 2) << c.name;
  }
  blocking.join();
  EXPECT_NE(util::testing::log_text().find("talk: press routed to Voice"), std::string::npos);
}

class TalkListenerForward : public runtime::testing::RuntimeFixture {};

TEST_F(TalkListenerForward, HandsToggleAndHoldsToTheAgentAndLogsEveryGesture) {
  auto [handle, mailbox] = agent::open_agent_queues();
  auto [sender, gestures] = runtime::channel<TalkGesture>(agent::kGestureQueueCapacity);
  for (auto gesture : {TalkGesture::Toggle, TalkGesture::Edit, TalkGesture::HoldStarted, TalkGesture::HoldReleased,
                       TalkGesture::DictationStarted, TalkGesture::HoldCancelled}) {
    ASSERT_TRUE(sender.try_send(gesture));
  }
  { auto done = std::move(sender); }
  AgentLookup agent = [handle = handle]() -> std::optional<agent::AgentHandle> { return handle; };
  ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, forward_gestures(std::move(gestures), agent)));
  std::vector<TalkGesture> forwarded;
  while (auto command = mailbox.commands.try_recv()) {
    forwarded.push_back(std::get<agent::command::Gesture>(*command).gesture);
  }
  EXPECT_EQ(forwarded, (std::vector{TalkGesture::Toggle, TalkGesture::HoldStarted, TalkGesture::HoldReleased,
                                    TalkGesture::HoldCancelled}));
  const std::string log = util::testing::log_text();
  EXPECT_NE(log.find("talk: right Ctrl gesture Edit"), std::string::npos);
  EXPECT_NE(log.find("talk: right Ctrl gesture HoldCancelled"), std::string::npos);
}

}  // namespace
}  // namespace zanvel::talk_listener
