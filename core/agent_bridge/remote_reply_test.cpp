#include <gtest/gtest.h>

#include "core/agent_bridge/bridge_fixture_for_tests.h"
#include "core/agent_bridge/prompts.h"

namespace zanvel::agent_bridge {
namespace {

class RecordingHandOff final : public AnswerHandOff {
 public:
  void hand_off(IslandPromptItem item, IslandAnswer answer) override {
    items.push_back(item.id);
    texts.push_back(answer.text);
  }
  std::vector<std::string> items;
  std::vector<std::string> texts;
};

class RemoteReply : public testing::BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    config.answer_hand_off = hand_off;
    make_bridge();
    connect({1, 2});
    std::lock_guard lock(bridge->mutex);
    bridge->state.sessions.push_back(session(1, "tui-1"));
    bridge->state.sessions.push_back(session(2, "fin-9"));
  }

  static ConnectedSession session(std::uint64_t conn_id, std::string id) {
    ConnectedSession made;
    made.conn_id = conn_id;
    made.session_id = std::move(id);
    return made;
  }

  void add_finished(const std::string& id, std::uint64_t owner) {
    IslandPromptItem item;
    item.id = id;
    item.kind = PromptKind::AgentFinished;
    prompts::add_prompt(bridge, std::move(item), true, owner);
  }

  std::shared_ptr<RecordingHandOff> hand_off = std::make_shared<RecordingHandOff>();
};

TEST_F(RemoteReply, PendingItemIsAnsweredOnItsOwnConnection) {
  add_finished("fin-1", 2);
  bridge->remote_reply("fin-1", "tui-1", "direct", " Now run tests ");
  Json line = Json::parse(next_line(2));
  EXPECT_EQ(line["type"], "send_prompt");
  EXPECT_EQ(line["text"], "Now run tests");
  EXPECT_EQ(line["mode"], "follow_up");
  EXPECT_EQ(next_line(1), "");
  EXPECT_TRUE(bridge->published_prompts().empty());
}

TEST_F(RemoteReply, AskZanvelHandsThePendingItemToTheAssistant) {
  add_finished("fin-1", 1);
  bridge->remote_reply("fin-1", "tui-1", "ask_zanvel", "What changed?");
  EXPECT_EQ(hand_off->items, std::vector<std::string>{"fin-1"});
  EXPECT_EQ(hand_off->texts, std::vector<std::string>{"What changed?"});
  EXPECT_EQ(next_line(1), "");
}

TEST_F(RemoteReply, WithoutPendingItemTheTextGoesToTheSession) {
  struct Case {
    const char* item_id;
    const char* session_id;
    const char* text;
    std::uint64_t reached;  // 0: no connection gets a line
  };
  const Case cases[] = {
      {"gone", "tui-1", "  Go on \n", 1},  // by session id, trimmed
      {"fin-9", "nobody", "Go on", 2},      // by the item id as a session id
      {"gone", "nobody", "Go on", 0},       // no such session
      {"gone", "tui-1", " \t\n", 0},        // nothing left after trimming
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item_id) + " " + c.session_id);
    bridge->remote_reply(c.item_id, c.session_id, "direct", c.text);
    for (std::uint64_t conn : {1u, 2u}) {
      const std::string line = next_line(conn);
      if (conn != c.reached) {
        EXPECT_EQ(line, "");
        continue;
      }
      ASSERT_FALSE(line.empty());
      Json sent = Json::parse(line);
      EXPECT_EQ(sent["text"], "Go on");
      EXPECT_EQ(sent["mode"], "follow_up");
    }
  }
}

}  // namespace
}  // namespace zanvel::agent_bridge
