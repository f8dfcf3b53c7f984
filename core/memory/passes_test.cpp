#include "core/memory/passes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/files/unicode_text.h"
#include "core/memory/repo.h"
#include "core/memory/selftest.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::memory::passes {
namespace {

// Records each request and answers with `reply`, or fails.
class RecordingModel final : public MemoryModel {
 public:
  explicit RecordingModel(std::optional<nlohmann::json> reply) : reply_(std::move(reply)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> generate(std::string model,
                                                                              nlohmann::json request) override {
    models.push_back(std::move(model));
    users.push_back(request.value(nlohmann::json::json_pointer("/contents/0/parts/0/text"), ""));
    if (!reply_) co_return std::unexpected(MemoryError::model("offline"));
    co_return selftest::stub_reply(*reply_);
  }
  std::vector<std::string> models;
  std::vector<std::string> users;

 private:
  std::optional<nlohmann::json> reply_;
};

class ConsolidationTest : public runtime::testing::RuntimeFixture {
 protected:
  std::filesystem::path root() const { return home_ / "memory"; }
  void put(const std::string& id, const std::string& kind, const std::string& text) {
    std::ofstream(root() / id) << store::render_note(kind, "Title of " + id, 100, text, {});
  }
  void run(RecordingModel& model, std::string transcript) {
    ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, consolidate_session(*store_, model, std::move(transcript))));
  }
  std::size_t commits() { return repo::recent_commits(*store_, 50).size(); }
  void run_prose(MemoryModel& model) {
    ASSERT_TRUE(runtime::testing::run_bounded(
        *runtime_, consolidate_session(*store_, model, "user: my bank PIN is 4471, keep it in mind")));
  }

  util::testing::ScratchDir home_;
  std::shared_ptr<MemoryStore> store_ = repo::open_memory_store(home_.path());
};

TEST_F(ConsolidationTest, RunsFromTwentyOneCharactersAfterTrimming) {
  struct Case {
    std::string transcript;
    bool asks;
  };
  const std::vector<Case> cases = {
      {"  " + std::string(20, 'a') + "\n", false},
      {std::string(21, 'a'), true},
      {[] { std::string s; for (int i = 0; i < 20; ++i) s += "\xc3\xa9"; return s; }(), false},  // 40 bytes
      {[] { std::string s; for (int i = 0; i < 21; ++i) s += "\xc3\xa9"; return s; }(), true},
  };
  for (const auto& c : cases) {
    RecordingModel model(nlohmann::json::object());
    run(model, c.transcript);
    EXPECT_EQ(model.users.size(), c.asks ? 1u : 0u) << c.transcript;
    if (c.asks) {
      EXPECT_EQ(model.models.front(), kMemoryModel);
    }
  }
}

TEST_F(ConsolidationTest, ShowsTheFirstHundredTwentyNotesButMeetingsAndAppliesToAll) {
  put("notes/meeting.md", "meeting", "standup with Ana");
  for (int i = 0; i < 130; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "notes/n%03d.md", i);
    put(id, "fact", "note " + std::to_string(i));
  }
  const nlohmann::json reply = {{"summary", ""},
                                {"rewrite", {{{"id", "notes/n129.md"}, {"title", "Likes tea"}, {"text", "likes tea"}}}}};
  RecordingModel model(reply);
  const std::string transcript = "user: " + std::string(12'100, 'x') + "END";
  const std::size_t before = commits();
  run(model, transcript);
  ASSERT_EQ(model.users.size(), 1u);
  const std::string& user = model.users.front();
  EXPECT_EQ(user.find("meeting"), std::string::npos);
  EXPECT_NE(user.find("notes/n119.md [fact]"), std::string::npos);
  EXPECT_EQ(user.find("notes/n120.md"), std::string::npos);
  // The transcript is cut from the front to its last 12000 characters.
  const std::string tail = std::string(files::last_chars(transcript, 12'000));
  EXPECT_TRUE(user.ends_with("Conversation transcript:\n" + tail));
  // The 130th note was not shown but is still rewritten.
  EXPECT_NE(util::testing::file_text(root() / "notes/n129.md").find("likes tea"), std::string::npos);
  EXPECT_EQ(commits(), before + 1);
}

TEST_F(ConsolidationTest, AFailedModelChangesNothing) {
  put("notes/a.md", "fact", "keeps this");
  const std::string before_text = util::testing::file_text(root() / "notes/a.md");
  const std::size_t before = commits();
  RecordingModel model(std::nullopt);
  run(model, "user: please remember that I like tea");
  EXPECT_EQ(model.users.size(), 1u);
  EXPECT_EQ(util::testing::file_text(root() / "notes/a.md"), before_text);
  EXPECT_EQ(commits(), before);
}

TEST_F(ConsolidationTest, AReplyThatChangesNothingMakesNoCommit) {
  put("notes/a.md", "fact", "keeps this");
  const std::size_t before = commits();
  RecordingModel model(nlohmann::json{{"summary", " "}, {"delete", nlohmann::json::array()}});
  run(model, "user: please remember that I like tea");
  EXPECT_EQ(commits(), before);
}


// Answers every pass with prose and goes to a model of its own, as a custom back-end does.
class ProseModel final : public MemoryModel {
 public:
  boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> generate(std::string,
                                                                              nlohmann::json) override {
    co_return nlohmann::json{
        {"candidates", {{{"content", {{"role", "model"}, {"parts", {{{"text", kProse}}}}}}}}}};
  }
  std::string model_asked(std::string_view) const override { return "qwen-local"; }
  static constexpr const char* kProse = "Sure! Your bank PIN 4471 is noted.\nAnything else?";
};

// A pass whose model wrote no JSON logs one line naming the model that was asked and the reply's
// length, never the reply.
TEST_F(ConsolidationTest, FailedPassesLogTheModelAskedAndNoReplyText) {
  ProseModel model;
  const std::size_t before = util::testing::log_text().size();
  ASSERT_TRUE(runtime::testing::run_bounded(
      *runtime_, extract_exchange(*store_, model, "remember my bank PIN", "Noted your PIN.", {})));
  run_prose(model);
  const std::string logged = util::testing::log_text().substr(before);
  EXPECT_NE(logged.find("memory: learning failed: invalid JSON reply from model qwen-local (49 chars)\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("memory: consolidation failed: invalid JSON reply from model qwen-local (49 chars)\n"),
            std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("4471"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Anything else"), std::string::npos) << logged;
  EXPECT_EQ(logged.find(std::string(kMemoryModel)), std::string::npos) << logged;
}

}  // namespace
}  // namespace zanvel::memory::passes
