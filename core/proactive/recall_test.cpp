#include "core/proactive/recall.h"

#include <gtest/gtest.h>

#include "core/memory/note.h"
#include "core/memory/store.h"
#include "core/util/test_scratch.h"

namespace zanvel::proactive::recall {
namespace {

constexpr double kDay = 86400;
constexpr double kNow = 1800000000;

class SavedItemRecallTest : public ::testing::Test {
 protected:
  SavedItemRecallTest() { store_.set_memory(memory_); }

  void note(std::string_view file, std::string_view kind, std::string_view title, double updated) {
    scratch_.write("memory/" + std::string(file), memory::store::render_note(kind, title, updated, "body of " + std::string(title), {}));
  }
  std::optional<std::string> pick(double now) {
    auto item = pick_saved_item(store_, "unrelated", now);
    return item ? std::optional(item->title) : std::nullopt;
  }
  std::string state_text() const { return util::testing::file_text(scratch_ / "memory" / ".recall-state.json"); }

  util::testing::ScratchDir scratch_;
  std::shared_ptr<memory::MemoryStore> memory_ = std::make_shared<memory::MemoryStore>(scratch_ / "memory");
  ProactiveStore store_{scratch_.path(), scratch_ / "proactive.json"};
};

TEST_F(SavedItemRecallTest, ARestedSavedItemComesBackThenRestsFourteenDays) {
  note("notes/saved.md", "saved", "Saved link", kNow - 3 * kDay);
  note("notes/fact.md", "fact", "A fact", kNow - 30 * kDay);
  note("notes/fresh.md", "saved", "Fresh", kNow + 14 * kDay);  // a day old at the last pick
  note("notes/meeting.md", "meeting", "Standup", kNow - 30 * kDay);
  note("inbox/waiting.md", "saved", "Inbox", kNow - 30 * kDay);
  EXPECT_EQ(pick(kNow), "Saved link");
  EXPECT_NE(state_text().find("\"notes/saved.md\":1800000000.0"), std::string::npos) << state_text();
  EXPECT_EQ(pick(kNow + kDay), std::nullopt);
  EXPECT_EQ(pick(kNow + 15 * kDay), "Saved link");
}

TEST_F(SavedItemRecallTest, StateFilesReadInBothFormsAndABadOneIsKeptAside) {
  EXPECT_EQ(parse_recall_state("{}")->since, 0);
  const auto pair = parse_recall_state(R"([5,{"a":1}])");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->last.at("a"), 1);
  EXPECT_FALSE(parse_recall_state(R"({"since":1,"since":2})"));
  EXPECT_EQ(serialize_recall_state({0, {{"a", 2}}}), R"({"since":0.0,"last":{"a":2.0}})");

  note("notes/fact.md", "fact", "A fact", kNow - 30 * kDay);
  scratch_.write("memory/.recall-state.json", "not json");
  EXPECT_EQ(pick(kNow), "A fact");
  EXPECT_EQ(state_text(), R"({"since":1800000000.0,"last":{"notes/fact.md":1800000000.0}})");
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_ / "memory")) {
    kept = kept || entry.path().filename().string().starts_with(".recall-state.json.bad-");
  }
  EXPECT_TRUE(kept);
}

TEST_F(SavedItemRecallTest, NoMemoryNoRecall) {
  store_.set_memory(nullptr);
  note("notes/fact.md", "fact", "A fact", kNow - 30 * kDay);
  EXPECT_EQ(pick(kNow), std::nullopt);
}

}  // namespace
}  // namespace zanvel::proactive::recall
