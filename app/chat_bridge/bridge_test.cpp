#include "app/chat_bridge/bridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/chat/memory_repo.h"
#include "core/runtime/task.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat_bridge {
namespace {

using namespace std::chrono_literals;

// Collects what the bridge sends and lets the test wait (bounded) for it.
class Recorder final : public chat_commands::IslandChatView {
 public:
  struct Shown {
    std::vector<chat::ChatLine> lines;
    bool replying;
  };
  void show_chat(std::vector<chat::ChatLine> lines, bool replying, bool, std::string) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({std::move(lines), replying});
    changed_.notify_all();
  }
  void store_updated(nlohmann::ordered_json payload) {
    std::lock_guard lock(mutex_);
    updates_.push_back(std::move(payload));
    changed_.notify_all();
  }
  template <class Ready>
  bool wait_until(Ready ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return ready(shown_, updates_); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Shown> shown_;
  std::vector<nlohmann::ordered_json> updates_;
};

chat::ChatSessionState state_with(bool replying, std::optional<std::string> error) {
  chat::ChatSessionState state;
  state.chat_id = "c";
  state.replying = replying;
  state.last_error = std::move(error);
  chat::ChatMessage user;
  user.id = "u";
  user.text = "hi";
  chat::ChatMessage empty_reply;
  empty_reply.id = "r";
  empty_reply.role = chat::ChatRole::Zanvel;
  state.messages = {user, empty_reply};
  return state;
}

TEST(ChatBridgeLines, MessagesWithTextThenTheErrorLineOnceTheTurnIsOver) {
  EXPECT_EQ(island_lines(state_with(false, "Sign in to Zanvel first")),
            (std::vector<chat::ChatLine>{{"u", "hi", true}, {"err-c", "Sign in to Zanvel first", false}}));
  EXPECT_EQ(island_lines(state_with(true, "old")), (std::vector<chat::ChatLine>{{"u", "hi", true}}));
}

TEST(ChatBridgeProject, BlankPathIsNoProjectAndAFolderNamesIt) {
  EXPECT_FALSE(project_of(std::nullopt));
  EXPECT_FALSE(project_of("   "));
  EXPECT_EQ(project_of("/home/ada/zanvel"), (chat::ChatProject{"zanvel", "/home/ada/zanvel"}));
  EXPECT_EQ(project_of("/"), (chat::ChatProject{"/", "/"}));
}

class ChatBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = runtime::Runtime::create({.workers = 2, .blocking_threads = 1});
    ASSERT_TRUE(created);
    runtime_ = std::move(*created);
    chat::ChatSessionOptions options;
    options.home = home_.path();
    options.memory = chat::open_repo_memory(home_.path());
    session_ = chat::ChatSession::create(std::move(options));
    recorder_ = std::make_shared<Recorder>();
    outlets_ = BridgeOutlets{[this]() -> std::shared_ptr<chat_commands::IslandChatView> { return recorder_; },
                             [this](nlohmann::ordered_json payload) { recorder_->store_updated(std::move(payload)); }};
  }
  void TearDown() override { runtime_->shutdown(); }

  util::testing::ScratchDir home_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::shared_ptr<chat::ChatSession> session_;
  std::shared_ptr<Recorder> recorder_;
  BridgeOutlets outlets_;
};

TEST_F(ChatBridgeTest, MirrorSendsStoreUpdatesOnlyWhenNoReplyRuns) {
  runtime::spawn(*runtime_, mirror_task(session_->subscribe(), outlets_));
  const auto input = session_->begin_turn("hello", 1);
  ASSERT_TRUE(recorder_->wait_until([](const auto& shown, const auto&) {
    return !shown.empty() && shown.back().replying;
  }));
  session_->finish_turn(input.reply_id, input.user_text, chat::TurnOutcome::failed("boom"));
  const std::string chat_id = session_->snapshot().chat_id;
  ASSERT_TRUE(recorder_->wait_until([&](const auto& shown, const auto& updates) {
    return !updates.empty() && updates.back() == nlohmann::ordered_json{{"chatId", chat_id}} && !shown.back().replying &&
           shown.back().lines.size() == 2;
  }));
}

TEST_F(ChatBridgeTest, NewChatClearsTheIslandAndTellsThePages) {
  const auto input = session_->begin_turn("question", 1);
  session_->record_turn(input.reply_id, chat::TurnProgress{chat::ProgressKind::Text, "answer"});
  session_->finish_turn(input.reply_id, input.user_text, chat::TurnOutcome::done());
  const std::string old_id = session_->snapshot().chat_id;
  new_chat(session_, *runtime_, outlets_);
  EXPECT_NE(session_->snapshot().chat_id, old_id);
  EXPECT_TRUE(session_->snapshot().messages.empty());
  ASSERT_TRUE(recorder_->wait_until([](const auto& shown, const auto& updates) {
    return shown.size() == 1 && shown[0].lines.empty() && updates.size() == 1 && updates[0].empty();
  }));
}

TEST_F(ChatBridgeTest, SendSetsTheProjectAndRunsTheTurn) {
  chat::ChatSessionOptions options;
  options.home = home_.path();
  options.memory = chat::open_repo_memory(home_.path());
  std::mutex seen_mutex;
  std::string seen_system;
  options.run_turn = [&](chat::ChatTurnInput input, chat::TurnRecorder& recorder)
      -> boost::asio::awaitable<chat::TurnOutcome> {
    {
      std::lock_guard lock(seen_mutex);
      seen_system = input.system;
    }
    recorder.record_turn(input.reply_id, chat::TurnProgress{chat::ProgressKind::Text, "ok"});
    co_return chat::TurnOutcome::done();
  };
  auto session = chat::ChatSession::create(std::move(options));
  runtime::spawn(*runtime_, mirror_task(session->subscribe(), outlets_));
  send(session, *runtime_, "hi there", "/home/ada/zanvel");
  ASSERT_TRUE(recorder_->wait_until([](const auto& shown, const auto& updates) {
    return !updates.empty() && !shown.empty() && shown.back().lines.size() == 2;
  }));
  std::lock_guard lock(seen_mutex);
  EXPECT_NE(seen_system.find("Project picked in the chat: zanvel at /home/ada/zanvel."), std::string::npos);
}

}  // namespace
}  // namespace zanvel::chat_bridge
