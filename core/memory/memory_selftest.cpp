#include <sqlite3.h>
#include <fstream>
#include <mutex>
#include <set>

#include "core/mcp/db.h"
#include "core/memory/dream.h"
#include "core/memory/query.h"
#include "core/memory/read_text.h"
#include "core/memory/recall.h"
#include "core/memory/repo.h"
#include "core/memory/selftest.h"
#include "core/util/scratch_folder.h"

namespace zanvel::memory::selftest {
namespace {

constexpr std::string_view kLegacyScript =
    "CREATE TABLE memories(id INTEGER PRIMARY KEY, kind TEXT NOT NULL, text TEXT NOT NULL, created REAL NOT NULL);"
    "INSERT INTO memories(kind, text, created) VALUES('fact', 'Uma lives in London.', 1700000000);"
    "INSERT INTO memories(kind, text, created) VALUES('procedure', 'Run swift test before bundling.', 1700000100);"
    "CREATE TABLE sessions(id INTEGER PRIMARY KEY, ended REAL NOT NULL, summary TEXT NOT NULL);"
    "INSERT INTO sessions(ended, summary) VALUES(1700000200, 'Discussed engine gearing.');";
constexpr std::string_view kQuestion = "Tell me about Rodrick Quimley";

struct RecordedIds {
  std::string steam, london, procedure, person, tea_inbox;
};

nlohmann::json dream_actions(const RecordedIds& ids) {
  return {{"core", "- Uma Pendrake\n- Works on Analytical Engine"},
          {"archive", {{{"id", ids.steam}, {"reason", "one-off test remark"}}}},
          {"delete", nlohmann::json::array()},
          {"rewrite", nlohmann::json::array()},
          {"promote",
           {{{"id", ids.tea_inbox},
             {"kind", "preference"},
             {"title", "Drinks tea while coding"},
             {"text", "Uma drinks tea while she codes."}}}},
          {"links",
           {{{"id", ids.person}, {"links", {ids.london, ids.tea_inbox}}}, {{"id", ids.london}, {"links", {ids.procedure}}}}}};
}

bool write_legacy(const std::filesystem::path& home) {
  std::ofstream(home / "core.md") << "- Mac account name: Uma\n- Prefers dark mode";
  std::ofstream(home / "profile.md") << "Uma Pendrake\n- Works on Analytical Engine\n- Prefers dark mode";
  auto db = mcp::db::open_with_flags(home / "memory.sqlite",
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  return db && mcp::db::execute(db->get(), std::string(kLegacyScript));
}

std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

const MemoryEntry* first_where(const std::vector<MemoryEntry>& items, const std::function<bool(const MemoryEntry&)>& test) {
  for (const auto& item : items) {
    if (test(item)) return &item;
  }
  return nullptr;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool migrated_and_searchable(MemoryStore& store) {
  const std::string core = store::read_core(store);
  if (!contains(core, "Uma Pendrake") || !contains(core, "Mac account name: Uma") ||
      occurrences(core, "Prefers dark mode") != 1) {
    return false;
  }
  if (store::list_items(store).size() != 2) return false;
  const auto sessions = store::recent_sessions(store, 5);
  if (sessions.empty() || !contains(sessions[0], "Discussed engine gearing.")) return false;
  if (!store::remember(store, "person", "Rodrick Quimley collaborates on the Analytical Engine.", "Rodrick Quimley",
                       false) ||
      !store::remember(store, "fact", "Temporary test noise about clicking Steam.", "Steam Noise", false)) {
    return false;
  }
  const auto hits = query::search_items(store, "Quimley engine", 5);
  if (hits.empty() || !hits[0].id.starts_with("people/")) return false;
  std::set<std::string> seen;
  const auto first = recall::recalled_memory_block(store, kQuestion, seen, 2, false);
  const auto second = recall::recalled_memory_block(store, kQuestion, seen, 2, false);
  return contains(first, "<recalled-memory>") && contains(first, "Rodrick Quimley") && second.empty();
}

bool record_ids(MemoryStore& store, RecordedIds& ids) {
  const auto items = store::list_items(store);
  const auto id_of = [&](const std::function<bool(const MemoryEntry&)>& test) {
    const auto* found = first_where(items, test);
    return found != nullptr ? found->id : std::string();
  };
  ids.steam = id_of([](const MemoryEntry& e) { return e.title == "Steam Noise"; });
  ids.london = id_of([](const MemoryEntry& e) { return contains(e.text, "London"); });
  ids.procedure = id_of([](const MemoryEntry& e) { return contains(e.text, "swift test"); });
  ids.person = id_of([](const MemoryEntry& e) { return e.id.starts_with("people/"); });
  return !ids.steam.empty() && !ids.london.empty() && !ids.procedure.empty() && !ids.person.empty();
}

bool dream_read_back(const std::filesystem::path& home, const RecordedIds& ids, const std::string& archive,
                     std::size_t commits) {
  auto again = repo::open_memory_store(home);
  const auto items = store::list_items(*again);
  const auto by_id = [&](const std::string& id) {
    return first_where(items, [&](const MemoryEntry& e) { return e.id == id; });
  };
  if (by_id(ids.steam) != nullptr || !contains(archive, "Steam Noise")) return false;
  if (items.empty() || commits < 3) return false;
  if (first_where(items, [](const MemoryEntry& e) { return e.id.starts_with("inbox/"); }) != nullptr) return false;
  if (first_where(items, [](const MemoryEntry& e) {
        return e.id.starts_with("notes/") && e.kind == "preference" && contains(e.text, "tea");
      }) == nullptr) {
    return false;
  }
  if (!contains(archive, "Weather question") || !contains(archive, "not kept from inbox")) return false;
  const auto* person = by_id(ids.person);
  const auto* london = by_id(ids.london);
  return person != nullptr && person->links == std::vector<std::string>{ids.london} && london != nullptr &&
         london->links == std::vector<std::string>{ids.procedure};
}

bool linked_and_surprise_recall(MemoryStore& store) {
  std::set<std::string> seen;
  const auto linked = recall::recalled_memory_block(store, kQuestion, seen, 2, false);
  if (!contains(linked, "[linked") || !contains(linked, "London") || contains(linked, "swift test")) return false;
  std::set<std::string> fresh;
  const auto surprise = recall::recalled_memory_block(store, kQuestion, fresh, 2, true, [] { return 0u; });
  return contains(surprise, "[surprise") && contains(surprise, "swift test") &&
         surprise.ends_with("</recalled-memory>");
}

}  // namespace

boost::asio::awaitable<bool> memory_test(::zanvel::selftest::SelftestContext) {
  auto made = util::ScratchFolder::create_temporary(".tmp");
  if (!made) co_return false;
  const util::ScratchFolder scratch = std::move(*made);
  if (!write_legacy(scratch.path())) co_return false;
  auto store = repo::open_memory_store(scratch.path());
  { std::lock_guard lock(store->commit_mutex()); }
  if (!migrated_and_searchable(*store)) co_return false;
  RecordedIds ids;
  if (!record_ids(*store, ids)) co_return false;
  if (!store::remember(*store, "fact", "Uma drinks tea while she codes.", "Drinks tea while coding", true) ||
      !store::remember(*store, "fact", "Uma asked about the weather once.", "Weather question", true)) {
    co_return false;
  }
  const auto items = store::list_items(*store);
  const auto* tea = first_where(items, [](const MemoryEntry& e) { return e.id.starts_with("inbox/") && contains(e.text, "tea"); });
  if (tea == nullptr) co_return false;
  ids.tea_inbox = tea->id;
  StubModel model([&ids] { return dream_actions(ids); });
  if (!co_await passes::run_dream(*store, model, true)) co_return false;
  { std::lock_guard lock(store->commit_mutex()); }
  const std::string archive = read_text(store->root() / "ARCHIVE.md").value_or(std::nullopt).value_or("");
  const auto commits = repo::recent_commits(*store, 10);
  if (!dream_read_back(scratch.path(), ids, archive, commits.size())) co_return false;
  co_return linked_and_surprise_recall(*store);
}

}  // namespace zanvel::memory::selftest
