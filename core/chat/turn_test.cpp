#include "core/chat/turn.h"

#include <atomic>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "core/chat/scripted_model_for_tests.h"
#include "core/chat/tools.h"
#include "core/runtime/testing.h"
#include "core/runtime/timer.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat {
namespace {

using Json = nlohmann::json;
using testing::ScriptedModel;
using testing::ScriptedReply;
using testing::reply_chunk;

Json text_part(std::string value) { return Json{{"text", std::move(value)}}; }
Json thought(std::string value) { return Json{{"text", std::move(value)}, {"thought", true}}; }
Json call(Json body) { return Json{{"functionCall", std::move(body)}}; }

TurnProgress action(std::string label) { return {ProgressKind::Action, std::move(label)}; }
TurnProgress text_piece(std::string value) { return {ProgressKind::Text, std::move(value)}; }
TurnProgress thought_piece(std::string value) { return {ProgressKind::Thought, std::move(value)}; }

// Tools that answer from a table, record their calls, and can block until abandoned.
class FakeTools final : public ChatTools {
 public:
  struct Call {
    std::string name;
    Json args;
    std::string conversation;
  };

  std::vector<::zanvel::tools::declarations::ToolDeclaration> declarations() const override {
    return {Json{{"description", "Probes."}, {"name", "probe"}}};
  }
  std::string label(std::string_view name, const Json&) const override { return "Label " + std::string(name); }
  boost::asio::awaitable<Json> run(std::string name, Json args, std::string conversation) const override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({name, args, conversation});
    }
    if (name == "block") {
      struct Abandoned {
        std::atomic<bool>& flag;
        ~Abandoned() { flag.store(true); }
      } guard{abandoned_};
      co_await runtime::sleep_for(std::chrono::seconds(60));
    }
    const auto found = answers_.find(name);
    co_return found != answers_.end() ? found->second : Json{{"status", "ok"}};
  }
  void note_user_turn(std::string_view, std::string_view) const override {}

  std::map<std::string, Json> answers_;
  mutable std::atomic<bool> abandoned_{false};
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<Call> calls_;
};

class Recorder final : public TurnRecorder {
 public:
  void record_turn(const std::string& reply_id, const TurnProgress& progress) override {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(reply_id, "reply-1");
    progress_.push_back(progress);
  }
  std::vector<TurnProgress> progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    progress_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<TurnProgress> progress_;
};

class ChatTurn : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    model_ = std::make_unique<ScriptedModel>(*runtime_);
    provider_ = testing::provider_for(scratch_.path(), model_->base(), *runtime_);
    tools_ = std::make_shared<FakeTools>();
  }
  void TearDown() override {
    model_.reset();
    provider_.reset();
    recorder_.clear();
  }
  // A fresh runtime, model and provider for the next case of a table.
  void reset() {
    TearDown();
    SetUp();
  }

  ChatTurnInput input(CancelReceiver cancel, std::vector<ChatMessage> history,
                      ChatMode mode = ChatMode::Thinking) {
    return ChatTurnInput{.system = "Be brief.",
                         .history = std::move(history),
                         .parts = {text_part("[Now: Monday]")},
                         .mode = mode,
                         .reply_id = "reply-1",
                         .cancel = std::move(cancel),
                         .user_text = "hi",
                         .chat_id = "chat-7"};
  }
  static std::vector<ChatMessage> question() { return {new_message(ChatRole::User, "What is up?")}; }

  TurnOutcome run(ChatTurnInput turn_input) {
    auto outcome = runtime::testing::run_bounded(
        *runtime_, turn::run_turn(std::move(turn_input), provider_, tools_, recorder_));
    EXPECT_TRUE(outcome) << outcome.error();
    return outcome ? *outcome : TurnOutcome::failed("test: turn did not finish");
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<ScriptedModel> model_;
  std::shared_ptr<provider::Provider> provider_;
  std::shared_ptr<FakeTools> tools_;
  Recorder recorder_;
};

TEST_F(ChatTurn, StreamsThoughtsAndTextPiecesAndBuildsTheRequest) {
  model_->script({{{reply_chunk({thought("Pondering")}), reply_chunk({text_part("Hel")}), reply_chunk({text_part("lo")})}}});
  auto [cancel_tx, cancel_rx] = cancel_flag();
  EXPECT_EQ(run(input(cancel_rx, question())), TurnOutcome::done());

  EXPECT_EQ(recorder_.progress(), (std::vector<TurnProgress>{thought_piece("Pondering"), action(""),
                                                             text_piece("Hel"), action(""), text_piece("lo")}));
  ASSERT_EQ(model_->request_count(), 1u);
  const Json body = model_->bodies()[0];
  EXPECT_EQ(body["contents"],
            Json::parse(R"([{"parts":[{"text":"What is up?"},{"text":"[Now: Monday]"}],"role":"user"}])"));
  EXPECT_EQ(body["generationConfig"]["thinkingConfig"], Json::parse(R"({"includeThoughts":true,"thinkingLevel":"high"})"));
  EXPECT_EQ(body["tools"][1]["functionDeclarations"][0]["name"], "probe");
  EXPECT_TRUE(body["systemInstruction"]["parts"][0]["text"].get<std::string>().starts_with("Be brief.\n\nWhen it helps"));
}

// The log names the model the back-end was asked for, not the chat's own id for it.
TEST_F(ChatTurn, TheTimingLineNamesTheModelTheBackEndWasAsked) {
  auto settings = provider_->settings();
  settings.chat_model = "own-chat-pick";
  ASSERT_TRUE(provider_->save(settings));
  model_->script({{{reply_chunk({text_part("Hi")})}}});
  // Only this turn's lines: the tests of one process share the log.
  const auto log_file = std::filesystem::path(std::getenv("ZANVEL_HOME")) / "zanvel.log";
  const std::size_t earlier = util::testing::file_text(log_file).size();
  auto [cancel_tx, cancel_rx] = cancel_flag();
  EXPECT_EQ(run(input(cancel_rx, question())), TurnOutcome::done());
  const std::string log = util::testing::file_text(log_file).substr(earlier);
  EXPECT_NE(log.find(" chat timing: own-chat-pick first event "), std::string::npos) << log;
  EXPECT_EQ(log.find("chat timing: gemini-4-hydrogen"), std::string::npos) << log;
}

TEST_F(ChatTurn, RunsCallsInOrderAndAnswersThemWithImagesLast) {
  tools_->answers_["snap"] = Json{{"image", "QUJD"}, {"ok", true}};
  tools_->answers_["look"] = Json{{"image", 5}, {"status", "ok"}};
  model_->script({
      {{reply_chunk({call({{"args", {{"a", 1}}}, {"id", "c1"}, {"name", "snap"}}),
                     call({{"args", "not an object"}, {"name", "look"}}), call({{"args", {{"x", 2}}}})})}},
      {{reply_chunk({text_part("All done")})}},
  });
  auto [cancel_tx, cancel_rx] = cancel_flag();
  EXPECT_EQ(run(input(cancel_rx, question())), TurnOutcome::done());

  const auto calls = tools_->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "snap");
  EXPECT_EQ(calls[0].args, Json({{"a", 1}}));
  EXPECT_EQ(calls[0].conversation, "chat-7");
  EXPECT_EQ(calls[1].args, Json::object());
  EXPECT_EQ(calls[2].name, "");
  EXPECT_EQ(calls[2].args, Json({{"x", 2}}));

  EXPECT_EQ(recorder_.progress(),
            (std::vector<TurnProgress>{action("Label snap"), action("Label look"), action("Label "), action(""),
                                       action(""), text_piece("All done")}));
  ASSERT_EQ(model_->request_count(), 2u);
  const Json contents = model_->bodies()[1]["contents"];
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents[1]["role"], "model");
  EXPECT_EQ(contents[1]["parts"].size(), 3u);
  EXPECT_EQ(contents[2], Json::parse(R"({"role":"user","parts":[
      {"functionResponse":{"id":"c1","name":"snap","response":{"ok":true}}},
      {"functionResponse":{"name":"look","response":{"status":"ok"}}},
      {"functionResponse":{"name":"","response":{"status":"ok"}}},
      {"inlineData":{"data":"QUJD","mimeType":"image/jpeg"}}]})"));
}

TEST_F(ChatTurn, ModelContentKeepsPiecesButDropsThoughts) {
  model_->script({
      {{reply_chunk({thought("plan"), text_part("Let me ")}), reply_chunk({text_part("check."), call({{"name", "probe"}})})}},
      {{reply_chunk({text_part("Fine.")})}},
  });
  auto [cancel_tx, cancel_rx] = cancel_flag();
  EXPECT_EQ(run(input(cancel_rx, question())), TurnOutcome::done());
  const Json contents = model_->bodies().at(1)["contents"];
  EXPECT_EQ(contents[1]["parts"], Json::array({text_part("Let me "), text_part("check."), call({{"name", "probe"}})}));
  // Answer text was shown before the tool ran, so two line feeds separate it from the next reply.
  const auto progress = recorder_.progress();
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress[progress.size() - 3], text_piece("\n\n"));
}

TEST_F(ChatTurn, StopsAfterEightModelCalls) {
  struct Case {
    bool with_text;
    TurnOutcome expected;
  } cases[] = {{false, TurnOutcome::failed(std::string(kNoAnswer))}, {true, TurnOutcome::done()}};
  for (const Case& c : cases) {
    reset();
    std::vector<Json> parts = {call({{"name", "probe"}})};
    if (c.with_text) parts.insert(parts.begin(), text_part("Still looking"));
    model_->script({{{reply_chunk(parts)}}});
    auto [cancel_tx, cancel_rx] = cancel_flag();
    EXPECT_EQ(run(input(cancel_rx, question())), c.expected);
    EXPECT_EQ(model_->request_count(), 8u);
    EXPECT_EQ(tools_->calls().size(), 8u);
  }
}

TEST_F(ChatTurn, EndsFailedOnModelErrorsAndEmptyReplies) {
  struct Case {
    const char* label;
    ScriptedReply reply;
    ChatMode mode;
    std::string expected;
  } cases[] = {
      {"error without message", {{Json{{"error", {{"code", 500}}}}}}, ChatMode::Thinking,
       "gemini-4-hydrogen: unknown error"},
      {"error with message", {{Json{{"error", {{"message", "boom"}}}}}}, ChatMode::Fast, "gemini-3.8-flash: boom"},
      {"no chunk at all", {}, ChatMode::Fast, std::string(kNoAnswer)},
      {"thoughts only", {{reply_chunk({thought("hmm")})}}, ChatMode::Thinking, std::string(kNoAnswer)},
  };
  for (const Case& c : cases) {
    reset();
    model_->script({c.reply});
    auto [cancel_tx, cancel_rx] = cancel_flag();
    EXPECT_EQ(run(input(cancel_rx, question(), c.mode)), TurnOutcome::failed(c.expected)) << c.label;
  }
}

TEST_F(ChatTurn, ContextPartsOnlyJoinAUserContent) {
  std::vector<ChatMessage> history = question();
  history.push_back(new_message(ChatRole::Zanvel, "Earlier answer"));
  history.push_back(new_message(ChatRole::Zanvel, ""));
  model_->script({{{reply_chunk({text_part("ok")})}}});
  auto [cancel_tx, cancel_rx] = cancel_flag();
  EXPECT_EQ(run(input(cancel_rx, history, ChatMode::Fast)), TurnOutcome::done());
  const Json body = model_->bodies().at(0);
  EXPECT_EQ(body["contents"], Json::parse(R"([{"parts":[{"text":"What is up?"}],"role":"user"},
                                               {"parts":[{"text":"Earlier answer"}],"role":"model"}])"));
  EXPECT_EQ(body["generationConfig"]["thinkingConfig"], Json::parse(R"({"thinkingLevel":"low"})"));
}

TEST_F(ChatTurn, CancelMidStreamEndsTheTurnWithoutFurtherProgress) {
  enum class How { SetTrue, DropSender };
  for (How how : {How::SetTrue, How::DropSender}) {
    reset();
    model_->script({{{reply_chunk({text_part("partial")}), reply_chunk({text_part("never")})}, true}});
    auto [cancel_tx, cancel_rx] = cancel_flag();
    std::optional<CancelSender> sender(std::move(cancel_tx));
    auto task = runtime::spawn(*runtime_, turn::run_turn(input(cancel_rx, question()), provider_, tools_, recorder_));
    ASSERT_TRUE(runtime::testing::eventually([&] { return model_->holding() && recorder_.progress().size() == 2; }));
    if (how == How::SetTrue) {
      sender->send(true);
    } else {
      sender.reset();
    }
    auto outcome = runtime_->block_on(task.join());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, TurnOutcome::cancelled());
    model_->release();
    EXPECT_EQ(recorder_.progress(), (std::vector<TurnProgress>{action(""), text_piece("partial")}));
  }
}

TEST_F(ChatTurn, CancelWhileAToolRunsAbandonsTheCall) {
  model_->script({{{reply_chunk({call({{"name", "block"}}), call({{"name", "probe"}})})}}});
  auto [cancel_tx, cancel_rx] = cancel_flag();
  auto task = runtime::spawn(*runtime_, turn::run_turn(input(cancel_rx, question()), provider_, tools_, recorder_));
  ASSERT_TRUE(runtime::testing::eventually([&] { return tools_->calls().size() == 1; }));
  cancel_tx.send(true);
  auto outcome = runtime_->block_on(task.join());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, TurnOutcome::cancelled());
  EXPECT_TRUE(runtime::testing::eventually([&] { return tools_->abandoned_.load(); }));
  EXPECT_EQ(tools_->calls().size(), 1u);
  EXPECT_EQ(recorder_.progress(), (std::vector<TurnProgress>{action("Label block")}));
}

TEST_F(ChatTurn, ACancelledFlagStopsTheTurnBeforeAnyRequest) {
  auto [cancel_tx, cancel_rx] = cancel_flag();
  cancel_tx.send(true);
  EXPECT_EQ(run(input(cancel_rx, question())), TurnOutcome::cancelled());
  EXPECT_EQ(model_->request_count(), 0u);
}

}  // namespace
}  // namespace zanvel::chat
