#include "core/chat/memory_handoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "core/chat/memory_fixture_for_tests.h"
#include "core/runtime/testing.h"

namespace zanvel::chat {
namespace {

class ScriptedModel final : public PassModel {
 public:
  explicit ScriptedModel(std::expected<std::string, std::string> reply) : reply_(std::move(reply)) {}
  boost::asio::awaitable<std::expected<nlohmann::json, memory::MemoryError>> generate(std::string model,
                                                                                      nlohmann::json request) override {
    std::lock_guard lock(mutex_);
    models_.push_back(model);
    requests_.push_back(request);
    if (!reply_) co_return std::unexpected(memory::MemoryError::model(reply_.error()));
    co_return nlohmann::json{{"candidates", {{{"content", {{"role", "model"}, {"parts", {{{"text", *reply_}}}}}}}}}};
  }
  std::size_t calls() {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }
  std::string user_text(std::size_t i) {
    std::lock_guard lock(mutex_);
    return requests_.at(i)["contents"][0]["parts"][0]["text"];
  }
  std::string model(std::size_t i) {
    std::lock_guard lock(mutex_);
    return models_.at(i);
  }

 private:
  std::mutex mutex_;
  std::expected<std::string, std::string> reply_;
  std::vector<std::string> models_;
  std::vector<nlohmann::json> requests_;
};

class MemoryHandoffTest : public runtime::testing::RuntimeFixture {
 protected:
  PassModelFactory factory_of(std::shared_ptr<ScriptedModel> model) {
    return [model] { return model; };
  }
  testing::ScratchMemory scratch_;
  std::shared_ptr<RepoMemoryStore> memory_ = scratch_.memory();
};

TEST_F(MemoryHandoffTest, ShortExchangesNeverReachTheModel) {
  const struct {
    const char* user;
    const char* reply;
    std::size_t calls;
  } cases[] = {
      {"hi", "hello!", 0},              // 8 characters together
      {"\u00e9\u00e9", "1234567890", 0},  // 12 characters, multi-byte letters counted once
      {"hey", "hello there", 1},         // 14 characters
  };
  for (const auto& c : cases) {
    auto model = std::make_shared<ScriptedModel>(std::string(R"({"memories":[]})"));
    ASSERT_TRUE(runtime::testing::run_bounded(
        *runtime_, handoff::learn(memory_, factory_of(model), ChatExchange{c.user, c.reply, {}})));
    EXPECT_EQ(model->calls(), c.calls) << c.user;
  }
  EXPECT_TRUE(memory_->list_items().empty());
}

TEST_F(MemoryHandoffTest, ExtractionAsksTheMemoryModelAndStoresInTheInbox) {
  scratch_.set_core("Name: Ada");
  scratch_.add_note({"notes/cat.md", "fact", "Has a cat", "The user has a cat."});
  auto model = std::make_shared<ScriptedModel>(std::string(
      R"(```json
{"memories":[{"kind":"preference","title":"Prefers dark mode","text":"The user prefers dark mode."},{"text":"The user lives in Oslo."},{"kind":"fact"}]}
```)"));
  ASSERT_TRUE(runtime::testing::run_bounded(
      *runtime_, handoff::learn(memory_, factory_of(model),
                                ChatExchange{"Please switch to dark mode", "Done.", {"Opening settings", "Clicking"}})));
  ASSERT_EQ(model->calls(), 1u);
  EXPECT_EQ(model->model(0), "gemini-3.5-flash-lite");
  EXPECT_EQ(model->user_text(0),
            "Core memory:\nName: Ada\n\nAlready stored:\n- [fact] Has a cat: The user has a cat.\n\nExchange:\n"
            "User: Please switch to dark mode\nActions taken: Opening settings; Clicking\nZanvel: Done.");
  auto notes = memory_->list_items();
  ASSERT_EQ(notes.size(), 3u);
  // The two new notes may share their second; the older note stays last.
  EXPECT_EQ(notes[2].id, "notes/cat.md");
  notes.pop_back();
  std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(notes[0], (MemoryItem{"inbox/prefers-dark-mode.md", "preference", "Prefers dark mode",
                                  "The user prefers dark mode."}));
  EXPECT_EQ(notes[1], (MemoryItem{"inbox/the-user-lives-in-oslo.md", "fact", "The user lives in Oslo",
                                  "The user lives in Oslo."}));
}

TEST_F(MemoryHandoffTest, FailedModelLeavesTheMemoryAsItWas) {
  auto model = std::make_shared<ScriptedModel>(std::unexpected(std::string("No model back end is configured")));
  ASSERT_TRUE(runtime::testing::run_bounded(
      *runtime_, handoff::learn(memory_, factory_of(model), ChatExchange{"Remember my birthday", "Sure.", {}})));
  EXPECT_EQ(model->calls(), 1u);
  EXPECT_TRUE(memory_->list_items().empty());
}

TEST_F(MemoryHandoffTest, ShortTranscriptsAreNotConsolidated) {
  for (const char* transcript : {"", " \n\t ", "  User: hi\nZanvel: yo  "}) {
    auto model = std::make_shared<ScriptedModel>(std::string("{}"));
    ASSERT_TRUE(runtime::testing::run_bounded(*runtime_, handoff::consolidate(memory_, factory_of(model), transcript)));
    EXPECT_EQ(model->calls(), 0u) << transcript;
  }
}

TEST_F(MemoryHandoffTest, ConsolidationAppliesDeletesRewritesAndTheSummary) {
  scratch_.add_note({"notes/a.md", "fact", "Likes tea", "The user likes tea."});
  scratch_.add_note({"notes/b.md", "fact", "Likes tea too", "The user likes tea."});
  scratch_.add_note({"notes/c.md", "fact", "Lives in Rome", "The user lives in Rome."});
  scratch_.add_note({"notes/m.md", "meeting", "Standup", "Daily standup."});
  auto model = std::make_shared<ScriptedModel>(std::string(
      R"({"summary":"Talked about moving.","delete":[{"id":"notes/b.md","duplicate_of":"notes/a.md"},{"id":"notes/m.md"}],)"
      R"("rewrite":[{"id":"notes/c.md","title":"Lives in Oslo","text":"The user moved to Oslo."}]})"));
  ASSERT_TRUE(runtime::testing::run_bounded(
      *runtime_, handoff::consolidate(memory_, factory_of(model), "User: I moved to Oslo last week.\nZanvel: Noted.")));
  ASSERT_EQ(model->calls(), 1u);
  const std::string prompt = model->user_text(0);
  EXPECT_NE(prompt.find("notes/a.md [fact] Likes tea: The user likes tea."), std::string::npos);
  EXPECT_EQ(prompt.find("notes/m.md"), std::string::npos);  // meetings are not shown
  EXPECT_TRUE(prompt.ends_with("Conversation transcript:\nUser: I moved to Oslo last week.\nZanvel: Noted."));

  std::vector<std::string> ids;
  for (const auto& note : memory_->list_items()) ids.push_back(note.id);
  // The rewritten note is the newest.
  EXPECT_EQ(ids, (std::vector<std::string>{"notes/c.md", "notes/m.md", "notes/a.md"}));
  EXPECT_EQ(memory_->list_items()[0].title, "Lives in Oslo");
  EXPECT_EQ(memory_->recent_sessions(6),
            std::vector<std::string>{testing::ScratchMemory::session_line("Talked about moving.")});
}

}  // namespace
}  // namespace zanvel::chat
