#include "core/chat/turn_stream.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "core/chat/scripted_model_for_tests.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat {
namespace {

using Json = nlohmann::json;
using testing::reply_chunk;
using testing::ScriptedModel;

Json text(std::string value) { return Json{{"text", std::move(value)}}; }

class TurnStream : public runtime::testing::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    model_ = std::make_unique<ScriptedModel>(*runtime_);
    provider_ = testing::provider_for(scratch_.path(), model_->base(), *runtime_);
    turns_ = std::make_shared<RunningTurns>(runtime_->executor(), provider_, [this](const Json& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back(payload);
    });
  }
  void TearDown() override {
    turns_->cancel_all();
    model_.reset();
  }

  std::vector<Json> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool saw_last(std::string_view kind) const {
    std::lock_guard lock(mutex_);
    return !events_.empty() && events_.back()["kind"] == kind;
  }

  util::testing::ScratchDir scratch_;
  std::unique_ptr<ScriptedModel> model_;
  std::shared_ptr<provider::Provider> provider_;
  std::shared_ptr<RunningTurns> turns_;
  mutable std::mutex mutex_;
  std::vector<Json> events_;
};

TEST_F(TurnStream, ForwardsEveryItemUnchangedThenOneDone) {
  const Json first = reply_chunk({text("Hel")});
  Json second = reply_chunk({text("lo")});
  second["usageMetadata"] = {{"totalTokenCount", 7}};
  model_->script({{{first, second}}});
  turns_->start("t1", "gemini-3.8-flash", Json{{"contents", Json::array()}});
  ASSERT_TRUE(runtime::testing::eventually([&] { return saw_last("done"); }));
  EXPECT_EQ(events(), (std::vector<Json>{turn_chunk_event("t1", first), turn_chunk_event("t1", second),
                                         turn_done_event("t1")}));
  EXPECT_EQ(events()[0].dump(), R"({"data":)" + first.dump() + R"(,"kind":"chunk","turnId":"t1"})");
  EXPECT_TRUE(runtime::testing::eventually([&] { return turns_->size() == 0; }));
  EXPECT_EQ(model_->bodies().at(0), Json({{"contents", Json::array()}}));
}

// The chat window's turns log their timing as the island's do, naming the model asked for.
TEST_F(TurnStream, ATurnLogsItsTimingLine) {
  const auto log_file = std::filesystem::path(std::getenv("ZANVEL_HOME")) / "zanvel.log";
  const std::size_t earlier = util::testing::file_text(log_file).size();
  auto settings = provider_->settings();
  settings.chat_model = "window-pick";
  ASSERT_TRUE(provider_->save(settings));
  model_->script({{{reply_chunk({text("Hi")})}}});
  turns_->start("t1", "page-model", Json{{"contents", Json::array()}});
  ASSERT_TRUE(runtime::testing::eventually([&] { return saw_last("done"); }));
  const std::string log = util::testing::file_text(log_file).substr(earlier);
  EXPECT_NE(log.find(" chat timing: window-pick first event "), std::string::npos) << log;
  EXPECT_NE(log.find(" ms, done "), std::string::npos) << log;
}

TEST_F(TurnStream, ARefusalBeforeAnyOutputIsOneErrorEventAndNoEntry) {
  provider::ProviderSettings cloud;
  cloud.backend = provider::ProviderBackend::Cloud;
  ASSERT_TRUE(provider_->save(cloud));
  turns_->start("t2", "gemini-3.8-flash", Json("any JSON is accepted"));
  ASSERT_TRUE(runtime::testing::eventually([&] { return !events().empty(); }));
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(events(), (std::vector<Json>{turn_error_event("t2", provider_->no_model_text())}));
  EXPECT_TRUE(provider_->no_model_text().starts_with("Sign in to Zanvel first (Sign In\u2026 in the tray), or "));
  EXPECT_FALSE(turns_->contains("t2"));
}

TEST_F(TurnStream, ACancelledTurnSendsNothingMore) {
  model_->script({{{reply_chunk({text("partial")}), reply_chunk({text("late")})}, true}});
  turns_->start("t3", "m", Json::object());
  ASSERT_TRUE(runtime::testing::eventually([&] { return model_->holding() && events().size() == 1; }));
  turns_->cancel("t3");
  EXPECT_FALSE(turns_->contains("t3"));
  model_->release();
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(events().size(), 1u);
  // Unknown ids and a second cancel change nothing.
  turns_->cancel("t3");
  turns_->cancel("never-started");
  EXPECT_EQ(turns_->size(), 0u);
}

TEST_F(TurnStream, StartingTheSameIdAgainReplacesTheFirstTurnSilently) {
  model_->script({{{reply_chunk({text("first")}), reply_chunk({text("first again")})}, true},
                  {{reply_chunk({text("second")})}}});
  turns_->start("same", "m", Json::object());
  ASSERT_TRUE(runtime::testing::eventually([&] { return model_->holding() && events().size() == 1; }));
  turns_->start("same", "m", Json::object());
  ASSERT_TRUE(runtime::testing::eventually([&] { return saw_last("done"); }));
  model_->release();
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(events(), (std::vector<Json>{turn_chunk_event("same", reply_chunk({text("first")})),
                                         turn_chunk_event("same", reply_chunk({text("second")})),
                                         turn_done_event("same")}));
  EXPECT_EQ(turns_->size(), 0u);
}

TEST_F(TurnStream, CancelAllEndsEveryRunningTurn) {
  model_->script({{{reply_chunk({text("a")}), reply_chunk({text("b")})}, true}});
  turns_->start("x", "m", Json::object());
  turns_->start("y", "m", Json::object());
  ASSERT_TRUE(runtime::testing::eventually([&] { return events().size() == 2; }));
  EXPECT_EQ(turns_->size(), 2u);
  turns_->cancel_all();
  EXPECT_EQ(turns_->size(), 0u);
  model_->release();
  ASSERT_TRUE(runtime::testing::settle(*runtime_));
  EXPECT_EQ(events().size(), 2u);
}

}  // namespace
}  // namespace zanvel::chat

namespace zanvel::chat {
namespace {

TEST(TurnFailureLogLine, OneRedactedLineCutAfterItsLimit) {
  EXPECT_EQ(turn_failure_log_line("provider error: 429"), "chat: reply failed: provider error: 429");
  EXPECT_EQ(turn_failure_log_line("card 4111 1111 1111 1111\nrefused\r\n"), "chat: reply failed: card [redacted] refused  ");
  EXPECT_EQ(turn_failure_log_line(std::string(500, 'e')), "chat: reply failed: " + std::string(300, 'e') + "…");
}

}  // namespace
}  // namespace zanvel::chat
