#include "core/chat/selftest.h"

#include <gtest/gtest.h>

#include "core/chat/selftest_mock.h"
#include "core/guide/guide.h"

namespace zanvel::chat::selftest {
namespace {

TEST(ChatSelftest, OnlyTheExactLiveWordChoosesTheLiveVariant) {
  struct Case {
    std::vector<std::string> args;
    bool live;
  } cases[] = {{{}, false},
               {{"--live"}, true},
               {{"-x", "1", "--live"}, true},
               {{"--LIVE"}, false},
               {{"live"}, false},
               {{"--live=1"}, false}};
  for (const Case& c : cases) EXPECT_EQ(wants_live(c.args), c.live) << testing::PrintToString(c.args);
}

TEST(ChatSelftest, AnswerIsTheLastAssistantTextAndSavedMeansListed) {
  ChatSessionState state;
  state.chat_id = "c1";
  EXPECT_EQ(answer_of(state), "");
  EXPECT_FALSE(is_saved(state));
  state.messages = {new_message(ChatRole::Zanvel, "first"), new_message(ChatRole::Zanvel, "Seven times six is 42."),
                    new_message(ChatRole::User, "thanks")};
  state.chats = {ChatSummary{.id = "c0"}, ChatSummary{.id = "c1"}};
  EXPECT_EQ(answer_of(state), "Seven times six is 42.");
  EXPECT_TRUE(is_saved(state));
}

TEST(ChatSelftest, TheMockRecognisesTheGuidesChatSection) {
  const auto section = guide::read_guide_section({{"topic", "chat"}});
  EXPECT_NE(section.dump().find(selftest_mock::kGuideMarker), std::string::npos) << section.dump();
}

}  // namespace
}  // namespace zanvel::chat::selftest
