#include "app/talk_listener/talk_listener.h"

#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::talk_listener {
namespace {

using agent::TalkGesture;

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
