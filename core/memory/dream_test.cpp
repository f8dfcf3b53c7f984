#include "core/memory/dream.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/memory/repo.h"
#include "core/memory/selftest.h"
#include "core/runtime/testing.h"
#include "core/util/test_scratch.h"

namespace zanvel::memory::dream {
namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class DreamTest : public ::testing::Test {
 protected:
  std::filesystem::path root() const { return home_ / "memory"; }
  void put(const std::string& id, const std::string& kind, const std::string& title, const std::string& text,
           const std::vector<std::string>& links = {}) {
    std::ofstream(root() / id) << store::render_note(kind, title, 100, text, links);
  }
  void last_dream(const std::string& text) { std::ofstream(root() / ".dream-state.json") << text; }
  bool due() {
    const bool got = is_dream_due(*store_, false).has_value();
    mark_dream_done(*store_);
    return got;
  }
  // Applies the reply to every note but meetings, showing every inbox note.
  bool apply(const nlohmann::json& reply) {
    std::vector<MemoryEntry> notes;
    std::vector<std::string> inbox;
    for (const auto& item : store::list_items(*store_)) {
      if (item.kind == "meeting") continue;
      if (item.id.starts_with("inbox/")) inbox.push_back(item.id);
      notes.push_back(item);
    }
    return store_->with_state(FolderAccess::Exclusive, [&](MemoryState& state) {
                    return apply_dream_actions(state, reply, notes, inbox);
                  })
        .value_or(false);
  }
  bool exists(const std::string& id) const { return std::filesystem::exists(root() / id); }
  std::string archive() const { return util::testing::file_text(root() / "ARCHIVE.md"); }

  util::testing::ScratchDir home_;
  std::shared_ptr<MemoryStore> store_ = repo::open_memory_store(home_.path());
};

TEST_F(DreamTest, DueWhenWorthShrinkingAndTwelveHoursHavePassed) {
  for (int i = 0; i < 5; ++i) put("notes/n" + std::to_string(i) + ".md", "fact", "N", "note " + std::to_string(i));
  store::save_core(*store_, std::string(1400, 'c'));
  last_dream("{\"lastDreamAt\":0}");
  EXPECT_FALSE(due());  // five notes and 1400 characters
  store::save_core(*store_, std::string(1401, 'c'));
  EXPECT_TRUE(due());
  store::save_core(*store_, "");
  put("inbox/i.md", "fact", "I", "inbox note");
  EXPECT_TRUE(due());
  last_dream(nlohmann::json{{"lastDreamAt", now_seconds() - 43200 + 60}}.dump());
  EXPECT_FALSE(due());
  last_dream(nlohmann::json{{"lastDreamAt", now_seconds() - 43200}}.dump());
  EXPECT_TRUE(due());
  for (const char* bad : {"{\"lastDreamAt\":\"yesterday\"}", "not json", "{\"lastDreamAt\":1e12} x"}) {
    last_dream(bad);
    EXPECT_EQ(read_last_dream(root() / ".dream-state.json"), 0) << bad;
  }
}

TEST_F(DreamTest, AStateFileThatDoesNotReadIsKeptAside) {
  last_dream("{\"lastDreamAt\": broken");
  write_dream_state(root() / ".dream-state.json", 12.5);
  EXPECT_EQ(util::testing::file_text(root() / ".dream-state.json"), "{\"lastDreamAt\":12.5}");
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(root())) {
    if (entry.path().filename().string().starts_with(".dream-state.json.bad-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(util::testing::file_text(aside[0]), "{\"lastDreamAt\": broken");
  write_dream_state(root() / ".dream-state.json", 13);
  EXPECT_EQ(util::testing::file_text(root() / ".dream-state.json"), "{\"lastDreamAt\":13.0}");
}

TEST_F(DreamTest, ARunningPassKeepsOthersOutEvenWhenForced) {
  ASSERT_TRUE(is_dream_due(*store_, true));
  EXPECT_FALSE(is_dream_due(*store_, true));
  mark_dream_done(*store_);
  EXPECT_TRUE(is_dream_due(*store_, true));
  mark_dream_done(*store_);
}

TEST_F(DreamTest, InputCountsAllNotesButListsAtMostTheLimits) {
  std::vector<MemoryEntry> notes;
  for (int i = 0; i < 250; ++i) notes.push_back({"notes/n" + std::to_string(i) + ".md", "fact", "T", "x", {}, 1});
  for (int i = 0; i < 75; ++i) notes.push_back({"inbox/i" + std::to_string(i) + ".md", "fact", "T", "y", {}, 1});
  notes.push_back({"notes/meet.md", "meeting", "Standup", "daily", {}, 1});
  notes[0].links = {"notes/n1.md", "notes/n2.md"};
  const auto input = build_dream_input(*store_, notes, "- core");
  EXPECT_NE(input.text.find("Core memory (6 chars, target <= 1500):\n- core\n\nNotes (250):\n"), std::string::npos);
  EXPECT_NE(input.text.find("notes/n0.md [fact] (T): x -> links: notes/n1.md, notes/n2.md\n"), std::string::npos);
  EXPECT_EQ(input.text.find("notes/n200.md"), std::string::npos);
  EXPECT_NE(input.text.find("\n\nInbox (60):\n"), std::string::npos);
  EXPECT_EQ(input.inbox_ids.size(), 60u);
  EXPECT_EQ(input.text.find("notes/meet.md"), std::string::npos);
}

TEST_F(DreamTest, ArchiveDeleteAndRewriteFollowTheSnapshot) {
  put("notes/a.md", "fact", "A", "alpha");
  put("notes/b.md", "fact", "B", "bravo");
  put("notes/c.md", "fact", "C", "charlie");
  put("notes/d.md", "fact", "D", "delta");
  put("notes/e.md", "fact", "E", "echo");
  const nlohmann::json reply = {
      {"archive", {{{"id", "notes/a.md"}}, {{"id", "notes/a.md"}, {"reason", "again"}}, {{"id", "core.md"}},
                   {{"id", "notes/b.md"}, {"reason", "key AKIAABCDEFGHIJKLMNOP"}}}},
      {"delete", {{{"id", "notes/c.md"}, {"duplicate_of", ""}}, {{"id", "notes/d.md"}, {"duplicate_of", "notes/e.md"}},
                  {{"id", "notes/e.md"}, {"duplicate_of", "notes/d.md"}}}},
      {"rewrite", {{{"id", "notes/a.md"}, {"text", "archived first"}}, {{"id", "notes/e.md"}, {"title", " "}, {"text", "new echo"}}}}};
  ASSERT_TRUE(apply(reply));
  EXPECT_FALSE(exists("notes/a.md"));
  EXPECT_FALSE(exists("notes/b.md"));
  EXPECT_TRUE(exists("notes/c.md"));  // an empty survivor deletes nothing
  EXPECT_TRUE(exists("notes/d.md"));  // two notes naming each other both stay
  EXPECT_TRUE(exists("core.md"));
  const auto e = store::read_note(root() / "notes/e.md", "notes/e.md");
  EXPECT_EQ(e->title, "E");
  EXPECT_EQ(e->text, "new echo");
  EXPECT_GT(e->updated, 1e9);
  const std::string text = archive();
  EXPECT_TRUE(text.starts_with("# Archive\n- ")) << text;
  EXPECT_NE(text.find(" (notes/a.md): A \u2014 alpha [archived]\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" (notes/b.md): B \u2014 bravo [key [redacted]]\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("again"), std::string::npos);
}

TEST_F(DreamTest, PromotionsKeepSavedKindsSkipUnshownIdsAndArchiveTheRest) {
  put("notes/tea.md", "fact", "Tea", "Drinks tea");
  put("inbox/saved.md", "saved", "Link", "A saved link");
  put("inbox/pref.md", "fact", "Pref", "Likes green");
  put("inbox/core.md", "fact", "Core", "Core thing");
  put("inbox/dup.md", "fact", "Dup", "drinks TEA");
  put("inbox/left.md", "fact", "Left", "Not promoted");
  const nlohmann::json reply = {
      {"promote",
       {{{"id", "inbox/saved.md"}, {"kind", "fact"}, {"title", "A saved link"}},
        {{"id", "inbox/pref.md"}, {"kind", "Preference"}, {"title", "Likes green tea"}, {"text", "Likes green tea"}},
        {{"id", "inbox/core.md"}, {"kind", "core"}},
        {{"id", "inbox/dup.md"}, {"kind", "fact"}},
        {{"id", "notes/tea.md"}, {"kind", "fact"}}}},
      {"links", {{{"id", "notes/tea.md"}, {"links", {"notes/tea.md", "inbox/pref.md", "notes/likes-green-tea.md",
                                                        "notes/likes-green-tea.md", "notes/unknown.md"}}}}}};
  ASSERT_TRUE(apply(reply));
  EXPECT_EQ(store::read_note(root() / "notes/a-saved-link.md", "notes/a-saved-link.md")->kind, "saved");
  EXPECT_EQ(store::read_note(root() / "notes/likes-green-tea.md", "notes/likes-green-tea.md")->kind, "preference");
  EXPECT_EQ(store::read_note(root() / "notes/core.md", "notes/core.md")->kind, "fact");
  for (const char* gone : {"inbox/saved.md", "inbox/pref.md", "inbox/core.md", "inbox/dup.md", "inbox/left.md"}) {
    EXPECT_FALSE(exists(gone)) << gone;
  }
  const std::string text = archive();
  EXPECT_NE(text.find("(inbox/dup.md): Dup \u2014 drinks TEA [not kept from inbox]"), std::string::npos) << text;
  EXPECT_NE(text.find("(inbox/left.md): Left \u2014 Not promoted [not kept from inbox]"), std::string::npos);
  EXPECT_EQ(store::read_note(root() / "notes/tea.md", "notes/tea.md")->links,
            std::vector<std::string>{"notes/likes-green-tea.md"});
}

TEST_F(DreamTest, APromotionIsNoDuplicateOfTheInboxNoteItMoves) {
  put("inbox/keep.md", "fact", "Keep", "Keeps replies short");
  ASSERT_TRUE(apply({{"promote", {{{"id", "inbox/keep.md"}, {"kind", "preference"}, {"title", "Keeps replies short"}}}}}));
  EXPECT_TRUE(exists("notes/keeps-replies-short.md"));
  EXPECT_FALSE(exists("inbox/keep.md"));
  EXPECT_EQ(archive(), "");
}

TEST_F(DreamTest, NotesStayWhenTheArchiveCannotBeWritten) {
  put("notes/a.md", "fact", "A", "alpha");
  put("inbox/i.md", "fact", "I", "inbox");
  std::filesystem::create_directories(root() / "ARCHIVE.md");  // a folder in the way
  EXPECT_FALSE(apply({{"archive", {{{"id", "notes/a.md"}}}}}));
  EXPECT_TRUE(exists("notes/a.md"));
  EXPECT_TRUE(exists("inbox/i.md"));
}

TEST_F(DreamTest, LinksInTheSameOrderWriteNothingAndAnotherOrderRewrites) {
  put("notes/a.md", "fact", "A", "alpha", {"notes/b.md", "notes/c.md"});
  put("notes/b.md", "fact", "B", "bravo");
  put("notes/c.md", "fact", "C", "charlie");
  EXPECT_FALSE(apply({{"links", {{{"id", "notes/a.md"}, {"links", {"notes/b.md", "notes/c.md"}}}}}}));
  EXPECT_TRUE(apply({{"links", {{{"id", "notes/a.md"}, {"links", {"notes/c.md", "notes/b.md"}}}}}}));
  const auto a = store::read_note(root() / "notes/a.md", "notes/a.md");
  EXPECT_EQ(a->links, (std::vector<std::string>{"notes/c.md", "notes/b.md"}));
  EXPECT_EQ(a->updated, 100);
}

class DreamPassTest : public runtime::testing::RuntimeFixture {
 protected:
  util::testing::ScratchDir home_;
  std::shared_ptr<MemoryStore> store_ = repo::open_memory_store(home_.path());
};

TEST_F(DreamPassTest, AForcedPassOnEmptyMemoryWritesTheStateAndCommitsNothing) {
  selftest::StubModel model([] { return nlohmann::json::object(); });
  const auto changed = runtime::testing::run_bounded(*runtime_, passes::run_dream(*store_, model, true));
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_GT(read_last_dream(home_ / "memory/.dream-state.json"), 1e9);
  EXPECT_EQ(repo::recent_commits(*store_, 10).size(), 1u);
}

TEST_F(DreamPassTest, AFailedModelLeavesTheStateAndClearsTheFlag) {
  class Failing final : public MemoryModel {
   public:
    boost::asio::awaitable<std::expected<nlohmann::json, MemoryError>> generate(std::string, nlohmann::json) override {
      co_return std::unexpected(MemoryError::model("offline"));
    }
  } model;
  const auto changed = runtime::testing::run_bounded(*runtime_, passes::run_dream(*store_, model, true));
  ASSERT_TRUE(changed);
  EXPECT_FALSE(*changed);
  EXPECT_FALSE(std::filesystem::exists(home_ / "memory/.dream-state.json"));
  EXPECT_TRUE(is_dream_due(*store_, true));
  mark_dream_done(*store_);
}

}  // namespace
}  // namespace zanvel::memory::dream
