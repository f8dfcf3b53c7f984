#include "core/agent/agent_handle.h"

#include <gtest/gtest.h>

#include "core/runtime/task.h"
#include "core/runtime/testing.h"

namespace zanvel::agent {
namespace {

using runtime::TrySendError;

TEST(AgentHandle, TheTwoHundredFiftySeventhTrySendFailsAndGivesTheCommandBack) {
  auto [handle, mailbox] = open_agent_queues();
  for (std::size_t i = 0; i < kCommandQueueCapacity; ++i) {
    ASSERT_TRUE(handle.try_send(command::MicPeak{0.1f})) << i;
  }
  auto refused = handle.try_send(command::UserText{"the 257th"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().first, TrySendError::Full);
  EXPECT_EQ(std::get<command::UserText>(refused.error().second).text, "the 257th");

  mailbox.commands.close();
  auto closed = handle.try_send(command::StartConversation{});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().first, TrySendError::Closed);
}

TEST(AgentHandle, NoticesReachOnlyLaterSubscribers) {
  auto [handle, mailbox] = open_agent_queues();
  EXPECT_EQ(mailbox.notices.send(notice::Failed{"before anyone listened"}), 0u);
  auto receiver = handle.subscribe();
  mailbox.notices.send(notice::FirstSoundLatency{420});
  auto got = receiver.try_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<notice::FirstSoundLatency>(*got).ms, 420u);
  EXPECT_FALSE(receiver.try_recv());
}

TEST(AgentHandle, StateKeepsTheLastValueAfterTheAgentEnds) {
  auto [handle, mailbox] = open_agent_queues();
  EXPECT_EQ(handle.state(), AgentState{});
  auto receiver = handle.state_receiver();
  AgentState speaking;
  speaking.phase = AgentPhase::Speaking;
  speaking.caption = "hello";
  mailbox.state.send(speaking);
  EXPECT_TRUE(receiver.has_changed());
  { AgentMailbox ended = std::move(mailbox); }
  EXPECT_EQ(handle.state(), speaking);
  EXPECT_EQ(phase_word(handle.state().phase), "speaking");

  auto created = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  ASSERT_TRUE(created);
  receiver.borrow_and_update();
  auto waited = runtime::testing::run_bounded(**created, receiver.changed());
  ASSERT_TRUE(waited);
  EXPECT_FALSE(*waited) << "reports closed";
}

}  // namespace
}  // namespace zanvel::agent
