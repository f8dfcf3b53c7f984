#include "app/dashboard/memory_page.h"

#include <filesystem>

#include "app/dashboard/dashboard_fixture_for_tests.h"
#include "core/memory/note.h"
#include "core/memory/repo.h"
#include "core/memory/store.h"

namespace zanvel::dashboard {
namespace {

using Json = nlohmann::ordered_json;
using testing::DashboardFixture;

TEST(NoteFile, OnlyNotesPeopleAndInboxNames) {
  const std::filesystem::path root = "/home/u/memory";
  for (std::string_view id : {"notes/a.md", "people/ada-lovelace.md", "inbox/x y.md"}) {
    EXPECT_EQ(note_file(root, id), root / id) << id;
  }
  for (std::string_view id : {"", ".", "..", "notes", "notes/", "notes/.md", "notes/../core.md", "../notes/a.md",
                              "/etc/passwd.md", "\\notes\\a.md", "C:/notes/a.md", "core.md", "archive/a.md",
                              "notes/sub/a.md", "notes/a\\b.md", "notes/a.txt", "Notes/a.md", "notes/.hidden.md",
                              "./notes/a.md"}) {
    EXPECT_FALSE(note_file(root, id)) << id;
  }
}

class MemoryPageTest : public DashboardFixture {
 protected:
  memory::MemoryStore& store() { return *dash_->memory_store; }
  std::size_t commit_count() { return memory::repo::recent_commits(store(), 100).size(); }
  std::string remember(std::string_view text, std::string_view title) {
    EXPECT_TRUE(memory::store::remember(store(), "fact", text, title, false));
    for (const memory::MemoryEntry& entry : memory::store::list_items(store())) {
      if (entry.title == title) return entry.id;
    }
    ADD_FAILURE() << "no note " << title;
    return {};
  }
};

TEST_F(MemoryPageTest, FreshHomeRecord) {
  Json view = record("dashboard_memory_get");
  EXPECT_EQ(keys_of(view), (std::vector<std::string>{"core", "items", "commits"}));
  EXPECT_EQ(view["items"], Json::array());
}

TEST_F(MemoryPageTest, UpdateKeepsKindTitleAndLinksAndCommitsOnce) {
  const std::string id = remember("Likes green tea in the morning", "Likes green tea");
  const std::size_t before = commit_count();
  Json view = record("dashboard_memory_update", {{"id", id}, {"text", "Likes black tea now"}, {"query", "tea"}});
  ASSERT_EQ(view["items"].size(), 1u);
  EXPECT_EQ(view["items"][0]["text"], "Likes black tea now");
  EXPECT_EQ(view["items"][0]["title"], "Likes green tea");
  EXPECT_EQ(view["items"][0]["kind"], "fact");
  EXPECT_EQ(commit_count(), before + 1);
  EXPECT_EQ(view["commits"][0]["message"], "chore(memory): update " + id);

  for (const Json& args : {Json{{"id", id}, {"text", ""}}, Json{{"id", id}, {"text", std::string("\0\0", 2)}},
                           Json{{"id", "../" + id}, {"text", "x"}}, Json{{"id", "notes/missing.md"}, {"text", "x"}}}) {
    record("dashboard_memory_update", args);
    EXPECT_EQ(commit_count(), before + 1) << args;
  }
  EXPECT_FALSE(call("dashboard_memory_update", {{"id", id}}));
}

TEST_F(MemoryPageTest, RelatedNamesOnlyStoredNotes) {
  const std::string other = remember("Works on the Zanvel desktop app", "Works on Zanvel");
  home_.write("memory/notes/linked.md",
              memory::store::render_note("fact", "Linked note", 1, "Uses the app daily", {other, "notes/gone.md", other}));
  Json items = record("dashboard_memory_get", {{"query", "daily"}})["items"];
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["links"], Json({other, "notes/gone.md", other}));
  EXPECT_EQ(items[0]["related"], Json({"Works on Zanvel", "Works on Zanvel"}));
}

TEST_F(MemoryPageTest, QueriesForAllAndForShortWords) {
  remember("Drinks coffee", "Drinks coffee");
  remember("Owns a bicycle", "Owns a bicycle");
  Json all = record("dashboard_memory_get")["items"];
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(record("dashboard_memory_get", {{"query", "*"}})["items"], all);
  EXPECT_EQ(record("dashboard_memory_get", {{"query", nullptr}})["items"], all);
  EXPECT_EQ(record("dashboard_memory_get", {{"query", "a b c"}})["items"], Json::array());
}

TEST_F(MemoryPageTest, DeleteCommitsOnlyWhenAFileWent) {
  const std::string id = remember("Has a cat", "Has a cat");
  const std::size_t before = commit_count();
  EXPECT_EQ(record("dashboard_memory_delete", {{"id", id}})["items"], Json::array());
  EXPECT_EQ(commit_count(), before + 1);
  record("dashboard_memory_delete", {{"id", id}});
  home_.write("victim.md", "kept");
  record("dashboard_memory_delete", {{"id", "notes/../../victim.md"}});
  EXPECT_EQ(commit_count(), before + 1);
  EXPECT_TRUE(std::filesystem::exists(home_ / "victim.md"));
}

TEST_F(MemoryPageTest, CoreIsCutAndUnchangedCoreAddsNoCommit) {
  Json view = record("dashboard_memory_save_core", {{"core", std::string(2500, 'x')}});
  EXPECT_EQ(view["core"], std::string(2000, 'x'));
  const std::size_t after = commit_count();
  record("dashboard_memory_save_core", {{"core", std::string(2000, 'x')}});
  EXPECT_EQ(commit_count(), after);
}

}  // namespace
}  // namespace zanvel::dashboard
