#include "core/chat/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

#include "core/chat/memory_fixture_for_tests.h"
#include "core/chat/request.h"
#include "core/chat/tools.h"
#include "core/files/unicode_text.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat {
namespace {

namespace fs = std::filesystem;

class RecordingTools final : public ChatTools {
 public:
  std::vector<tools::declarations::ToolDeclaration> declarations() const override { return {}; }
  std::string label(std::string_view, const nlohmann::json&) const override { return {}; }
  boost::asio::awaitable<nlohmann::json> run(std::string, nlohmann::json, std::string) const override {
    co_return nlohmann::json::object();
  }
  void note_user_turn(std::string_view conversation, std::string_view) const override {
    std::lock_guard lock(mutex_);
    turns_.emplace_back(conversation);
  }
  std::vector<std::string> turns() const {
    std::lock_guard lock(mutex_);
    return turns_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::string> turns_;
};

// Answers every memory pass with one fixed reply and remembers the prompts it was given.
class ScriptedPassModel final : public PassModel {
 public:
  explicit ScriptedPassModel(std::string reply_text) : reply_text_(std::move(reply_text)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, memory::MemoryError>> generate(std::string model,
                                                                                      nlohmann::json request) override {
    std::lock_guard lock(mutex_);
    models.push_back(model);
    requests.push_back(request);
    co_return nlohmann::json{
        {"candidates", {{{"content", {{"role", "model"}, {"parts", {{{"text", reply_text_}}}}}}}}}};
  }
  std::mutex mutex_;
  std::vector<std::string> models;
  std::vector<nlohmann::json> requests;

 private:
  std::string reply_text_;
};

class ChatSessionTest : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    tools_ = std::make_shared<RecordingTools>();
    pass_model_ = std::make_shared<ScriptedPassModel>(
        R"({"memories":[{"kind":"preference","title":"Likes green tea","text":"The user likes green tea."}]})");
  }

  std::shared_ptr<ChatSession> make_session(TurnRunner runner = {}) {
    ChatSessionOptions options;
    options.home = home_.path();
    options.memory = memory_;
    options.tools = tools_;
    options.run_turn = std::move(runner);
    options.pass_models = [model = pass_model_] { return model; };
    options.clock = [this] { return now_.load(); };
    return ChatSession::create(std::move(options));
  }

  util::testing::ScratchDir home_;
  testing::ScratchMemory scratch_;
  std::shared_ptr<RepoMemoryStore> memory_ = scratch_.memory();
  std::shared_ptr<RecordingTools> tools_;
  std::shared_ptr<ScriptedPassModel> pass_model_;
  std::atomic<double> now_{1000};
};

TEST_F(ChatSessionTest, FreshSessionPublishesAnEmptyThinkingChat) {
  auto session = make_session();
  const auto state = session->snapshot();
  EXPECT_EQ(state.chat_id.size(), 36u);
  EXPECT_TRUE(state.messages.empty());
  EXPECT_EQ(state.mode, ChatMode::Thinking);
  EXPECT_FALSE(state.replying);
  EXPECT_FALSE(fs::exists(home_ / "chats"));
}

TEST_F(ChatSessionTest, BeginTurnRecordsTheMessageAndBuildsTheTurnInput) {
  auto session = make_session();
  std::string long_text;
  for (int i = 0; i < 100; ++i) long_text += "\u00e9";
  const auto input = session->begin_turn(long_text, 5);
  const auto state = session->snapshot();
  EXPECT_EQ(files::count_chars(state.title), 60u);
  ASSERT_EQ(state.messages.size(), 2u);
  EXPECT_EQ(state.messages[0].role, ChatRole::User);
  EXPECT_FALSE(state.messages[0].mode.has_value());
  EXPECT_EQ(state.messages[1].mode, ChatMode::Thinking);
  EXPECT_EQ(state.pending_reply_id, state.messages[1].id);
  EXPECT_TRUE(state.replying);
  EXPECT_EQ(input.history.size(), 1u);
  EXPECT_EQ(input.reply_id, state.messages[1].id);
  EXPECT_EQ(input.chat_id, state.chat_id);
  EXPECT_EQ(input.mode, ChatMode::Thinking);
  ASSERT_EQ(input.parts.size(), 1u);
  EXPECT_TRUE(input.parts[0]["text"].get<std::string>().starts_with("[Now: "));
  EXPECT_FALSE(input.system.empty());

  session->finish_turn(input.reply_id, input.user_text, TurnOutcome::done());
  session->begin_turn("second message", 6);
  EXPECT_EQ(session->snapshot().title, state.title);
}

TEST_F(ChatSessionTest, ProgressUpdatesOnlyThePendingReply) {
  auto session = make_session();
  const auto input = session->begin_turn("hi", 1);
  auto watcher = session->subscribe();
  const struct {
    ProgressKind kind;
    const char* text;
    const char* action;  // the session's action afterwards
    bool streaming;
  } steps[] = {
      {ProgressKind::Action, "Searching the web", "Searching the web", false},
      {ProgressKind::Action, "Searching the web", "Searching the web", false},
      {ProgressKind::Text, "Hel", "Searching the web", false},
      {ProgressKind::Action, "", "", true},
      {ProgressKind::Thought, "pondering", "", true},
      {ProgressKind::Text, "lo", "", true},
  };
  for (const auto& step : steps) {
    session->record_turn(input.reply_id, TurnProgress{step.kind, step.text});
    const auto state = session->snapshot();
    EXPECT_EQ(state.action, step.action) << step.text;
    EXPECT_EQ(state.streaming, step.streaming) << step.text;
  }
  const auto reply = session->snapshot().messages.back();
  EXPECT_EQ(reply.text, "Hello");
  EXPECT_EQ(reply.thought, "pondering");
  EXPECT_EQ(reply.actions, std::vector<std::string>{"Searching the web"});

  const auto version = watcher.version();
  session->record_turn("another-reply", TurnProgress{ProgressKind::Text, "stray"});
  EXPECT_EQ(watcher.version(), version);
  EXPECT_EQ(session->snapshot().messages.back().text, "Hello");
}

TEST_F(ChatSessionTest, CancelledTurnsFinishLeavesTheNewerTurnRunning) {
  auto session = make_session();
  auto first = session->begin_turn("first", 1);
  auto second = session->begin_turn("second", 2);
  EXPECT_TRUE(first.cancel.borrow());  // the newer message cancelled the older turn
  EXPECT_FALSE(second.cancel.borrow());

  EXPECT_FALSE(session->finish_turn(first.reply_id, first.user_text, TurnOutcome::failed("late failure")));
  auto state = session->snapshot();
  EXPECT_TRUE(state.replying);
  EXPECT_EQ(state.pending_reply_id, second.reply_id);
  EXPECT_FALSE(state.last_error.has_value());
  EXPECT_EQ(state.messages.size(), 3u);  // the older empty reply is gone, the newer one stays
  EXPECT_FALSE(second.cancel.has_changed());

  session->record_turn(second.reply_id, TurnProgress{ProgressKind::Text, "answer"});
  auto exchange = session->finish_turn(second.reply_id, second.user_text, TurnOutcome::done());
  ASSERT_TRUE(exchange);
  EXPECT_EQ(*exchange, (ChatExchange{"second", "answer", {}}));
  state = session->snapshot();
  EXPECT_FALSE(state.replying);
  EXPECT_FALSE(state.pending_reply_id.has_value());
  EXPECT_FALSE(session->finish_turn(second.reply_id, second.user_text, TurnOutcome::done()));  // learned once
}

TEST_F(ChatSessionTest, CancelTurnStopsTheTurnWhoseFinishThenEndsTheReply) {
  auto session = make_session();
  auto running = session->begin_turn("stop me", 1);
  session->record_turn(running.reply_id, TurnProgress{ProgressKind::Text, "partial"});
  session->cancel_turn();
  EXPECT_TRUE(running.cancel.borrow());
  EXPECT_TRUE(session->snapshot().replying);
  session->finish_turn(running.reply_id, running.user_text, TurnOutcome::cancelled());
  const auto state = session->snapshot();
  EXPECT_FALSE(state.replying);
  EXPECT_FALSE(state.last_error.has_value());
  ASSERT_EQ(state.messages.size(), 2u);
  EXPECT_EQ(state.messages[1].text, "partial");
  EXPECT_EQ(state.messages[1].status, MessageStatus::Stopped);
  EXPECT_EQ(state.messages[0].status, std::nullopt);
  auto saved = read_chat(util::testing::file_text(home_ / "chats" / (state.chat_id + ".json")));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->messages[1].status, MessageStatus::Stopped) << "the mark is lost after a restart";
}

TEST_F(ChatSessionTest, FailedTurnKeepsTheUserMessageSavesAndShowsTheError) {
  auto session = make_session();
  const auto input = session->begin_turn("hello there", 1);
  EXPECT_FALSE(session->finish_turn(input.reply_id, input.user_text, TurnOutcome::failed("Sign in to Zanvel first")));
  const auto state = session->snapshot();
  EXPECT_EQ(state.last_error, "Sign in to Zanvel first");
  ASSERT_EQ(state.messages.size(), 1u);
  EXPECT_EQ(state.messages[0].status, MessageStatus::Failed);
  ASSERT_EQ(state.chats.size(), 1u);
  EXPECT_EQ(state.chats[0].id, state.chat_id);

  auto saved = read_chat(util::testing::file_text(home_ / "chats" / (state.chat_id + ".json")));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->messages, state.messages);
  EXPECT_EQ(saved->updated, 1000);
  EXPECT_TRUE(session->store().index().at(state.chat_id).dirty);
}

// Two questions that failed stay in the chat, marked, and the next turn's request holds only the
// question that is asked now.
TEST_F(ChatSessionTest, FailedTurnsAreLeftOutOfLaterRequests) {
  auto session = make_session();
  for (const char* question : {"first try", "second try"}) {
    const auto failed = session->begin_turn(question, 1);
    session->finish_turn(failed.reply_id, failed.user_text, TurnOutcome::failed("no model"));
  }
  const auto half = session->begin_turn("half an answer", 2);
  session->record_turn(half.reply_id, TurnProgress{ProgressKind::Text, "Partly"});
  session->finish_turn(half.reply_id, half.user_text, TurnOutcome::failed("connection lost"));
  const auto next = session->begin_turn("third try", 3);
  std::vector<nlohmann::json> contents;
  for (const auto& message : next.history) {
    if (auto content = request::message_content(message)) contents.push_back(*content);
  }
  ASSERT_EQ(contents.size(), 1u) << nlohmann::json(contents).dump();
  EXPECT_EQ(contents[0]["parts"][0]["text"], "third try");
  ASSERT_EQ(next.history.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(next.history[i].status, MessageStatus::Failed) << i;
  EXPECT_EQ(next.history[3].text, "Partly");
  session->finish_turn(next.reply_id, next.user_text, TurnOutcome::cancelled());
}

TEST_F(ChatSessionTest, SavedAnswersCarryTheThinkingModeAndUserMessagesNone) {
  auto session = make_session();
  const auto input = session->begin_turn("question", 1);
  session->record_turn(input.reply_id, TurnProgress{ProgressKind::Text, "answer"});
  session->finish_turn(input.reply_id, input.user_text, TurnOutcome::done());
  const std::string text = util::testing::file_text(home_ / "chats" / (input.chat_id + ".json"));
  const auto user_at = text.find(R"("role":"user")");
  const auto zanvel_at = text.find(R"("role":"zanvel")");
  const auto mode_at = text.find(R"("mode":"thinking")");
  ASSERT_NE(mode_at, std::string::npos);
  EXPECT_LT(user_at, zanvel_at);
  EXPECT_GT(mode_at, zanvel_at);
  EXPECT_EQ(text.find("\"mode\""), mode_at);  // only once
}

TEST_F(ChatSessionTest, CloseGivesATranscriptOncePerAnsweredChat) {
  auto session = make_session();
  auto only_user = session->begin_turn("no answer", 1);
  session->finish_turn(only_user.reply_id, only_user.user_text, TurnOutcome::done());
  const std::string first_id = session->snapshot().chat_id;
  EXPECT_FALSE(session->close_and_transcribe());
  EXPECT_NE(session->snapshot().chat_id, first_id);

  auto asked = session->begin_turn("What is up?", 2);
  session->record_turn(asked.reply_id, TurnProgress{ProgressKind::Text, "Not much."});
  session->finish_turn(asked.reply_id, asked.user_text, TurnOutcome::done());
  EXPECT_EQ(session->close_and_transcribe(), "User: What is up?\nZanvel: Not much.");
  const auto fresh = session->snapshot();
  EXPECT_TRUE(fresh.messages.empty());
  EXPECT_TRUE(fresh.title.empty());
  EXPECT_EQ(fresh.mode, ChatMode::Thinking);
  EXPECT_FALSE(session->close_and_transcribe());
}

TEST_F(ChatSessionTest, CloseCancelsARunningTurnWhoseFinishThenChangesNothing) {
  auto session = make_session();
  auto running = session->begin_turn("long job", 1);
  session->close_and_transcribe();
  EXPECT_TRUE(running.cancel.borrow());
  const auto fresh = session->snapshot();
  session->finish_turn(running.reply_id, running.user_text, TurnOutcome::cancelled());
  const auto after = session->snapshot();
  EXPECT_EQ(after.chat_id, fresh.chat_id);
  EXPECT_TRUE(after.messages.empty());
  EXPECT_FALSE(fs::exists(home_ / "chats" / (fresh.chat_id + ".json")));
}

TEST_F(ChatSessionTest, SendRunsTheTurnNotesTheUserTurnAndLearnsTheExchange) {
  TurnRunner runner = [](ChatTurnInput input, TurnRecorder& recorder) -> boost::asio::awaitable<TurnOutcome> {
    recorder.record_turn(input.reply_id, TurnProgress{ProgressKind::Action, "Checking memory"});
    recorder.record_turn(input.reply_id, TurnProgress{ProgressKind::Text, "You like green tea, noted."});
    co_return TurnOutcome::done();
  };
  auto session = make_session(runner);
  auto blank = runtime::testing::run_bounded(*runtime_, session->send("   ", Rollover::CloseIdle));
  ASSERT_TRUE(blank);
  EXPECT_TRUE(blank->messages.empty());
  EXPECT_TRUE(tools_->turns().empty());

  auto state = runtime::testing::run_bounded(*runtime_, session->send("  I really like green tea  ", Rollover::CloseIdle));
  ASSERT_TRUE(state) << state.error();
  ASSERT_EQ(state->messages.size(), 2u);
  EXPECT_EQ(state->messages[0].text, "I really like green tea");
  EXPECT_EQ(state->messages[1].actions, std::vector<std::string>{"Checking memory"});
  EXPECT_EQ(tools_->turns(), std::vector<std::string>{state->chat_id});

  ASSERT_EQ(pass_model_->models.size(), 1u);
  EXPECT_EQ(pass_model_->models[0], kMemoryModel);
  const std::string prompt = pass_model_->requests[0].dump();
  EXPECT_NE(prompt.find("User: I really like green tea\\nActions taken: Checking memory\\nZanvel: You like"),
            std::string::npos);
  const auto notes = memory_->list_items();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].title, "Likes green tea");
  EXPECT_TRUE(notes[0].id.starts_with("inbox/"));
}

TEST_F(ChatSessionTest, IdleChatRollsOverOnlyAfterThirtyMinutes) {
  TurnRunner runner = [](ChatTurnInput input, TurnRecorder& recorder) -> boost::asio::awaitable<TurnOutcome> {
    recorder.record_turn(input.reply_id, TurnProgress{ProgressKind::Text, "ok"});
    co_return TurnOutcome::done();
  };
  const struct {
    double idle_seconds;
    Rollover rollover;
    bool fresh_chat;
  } cases[] = {
      {1801, Rollover::CloseIdle, true},
      {1800, Rollover::CloseIdle, false},
      {5000, Rollover::Keep, false},
  };
  for (const auto& c : cases) {
    auto session = make_session(runner);
    now_ = 1000;
    ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, session->send("first", Rollover::CloseIdle)));
    const std::string first_chat = session->snapshot().chat_id;
    now_ = 1000 + c.idle_seconds;
    auto state = runtime::testing::run_bounded(*runtime_, session->send("again", c.rollover));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->chat_id != first_chat, c.fresh_chat) << c.idle_seconds;
    EXPECT_EQ(state->messages.size(), c.fresh_chat ? 2u : 4u) << c.idle_seconds;
  }
}

TEST_F(ChatSessionTest, PublishedStateSerialisesWithItsKeysInOrder) {
  auto session = make_session();
  const auto json = session_state_to_json(session->snapshot());
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"chatId", "title", "messages", "updated", "pinned", "archived", "chats",
                                            "action", "lastError", "pendingReplyId", "replying", "streaming",
                                            "mode"}));
  EXPECT_EQ(json["mode"], "thinking");
  EXPECT_TRUE(json["lastError"].is_null());
}

}  // namespace
}  // namespace zanvel::chat
