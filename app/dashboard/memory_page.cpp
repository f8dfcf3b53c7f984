#include "app/dashboard/memory_page.h"

#include <array>
#include <chrono>
#include <map>

#include "core/memory/model.h"
#include "core/memory/note.h"
#include "core/memory/note_set.h"
#include "core/memory/passes.h"
#include "core/memory/query.h"
#include "core/memory/repo.h"
#include "core/memory/store.h"
#include "core/memory/dream.h"
#include "core/util/wall_clock.h"

namespace zanvel::dashboard {
namespace {

constexpr std::size_t kItemLimit = 100;
constexpr std::size_t kCommitLimit = 8;
constexpr std::array<std::string_view, 3> kNoteFolders = {"notes", "people", "inbox"};

nlohmann::ordered_json item_json(const memory::MemoryEntry& entry, const std::map<std::string, std::string, std::less<>>& titles) {
  nlohmann::ordered_json related = nlohmann::ordered_json::array();
  for (const std::string& link : entry.links) {
    if (auto found = titles.find(link); found != titles.end()) related.push_back(found->second);
  }
  return {{"id", entry.id},
          {"kind", entry.kind},
          {"title", entry.title},
          {"text", entry.text},
          {"links", entry.links},
          {"related", std::move(related)}};
}

nlohmann::ordered_json commit_json(const memory::repo::MemoryCommit& commit) {
  return {{"id", commit.id}, {"message", commit.message}, {"date", commit.date.value_or("")}};
}

}  // namespace

std::optional<std::filesystem::path> note_file(const std::filesystem::path& memory_root, std::string_view id) {
  const auto slash = id.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view folder = id.substr(0, slash);
  const std::string_view name = id.substr(slash + 1);
  if (std::ranges::find(kNoteFolders, folder) == kNoteFolders.end()) return std::nullopt;
  constexpr std::string_view kEnding = ".md";
  if (name.size() <= kEnding.size() || !name.ends_with(kEnding)) return std::nullopt;
  if (name.find_first_of("/\\") != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  if (name.starts_with('.')) return std::nullopt;
  return memory_root / folder / name;
}

nlohmann::ordered_json memory_view(const DashboardState& dash, std::string_view query) {
  memory::MemoryStore& store = *dash.memory_store;
  std::string core = memory::store::read_core(store);
  std::map<std::string, std::string, std::less<>> titles;
  for (memory::MemoryEntry& entry : memory::store::list_items(store)) titles.emplace(entry.id, std::move(entry.title));
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const memory::MemoryEntry& entry : memory::query::search_items(store, query, kItemLimit)) {
    items.push_back(item_json(entry, titles));
  }
  nlohmann::ordered_json commits = nlohmann::ordered_json::array();
  for (const memory::repo::MemoryCommit& commit : memory::repo::recent_commits(store, kCommitLimit)) {
    commits.push_back(commit_json(commit));
  }
  return {{"core", std::move(core)}, {"items", std::move(items)}, {"commits", std::move(commits)}};
}

nlohmann::ordered_json update_note(const DashboardState& dash, std::string_view id, std::string_view text,
                                   std::string_view query) {
  memory::MemoryStore& store = *dash.memory_store;
  const std::string body = memory::store::redact_text(text);
  auto file = note_file(store.root(), id);
  if (body.empty() || !file) return memory_view(dash, query);
  auto written = store.with_state(memory::FolderAccess::Exclusive, [&](memory::MemoryState& state) {
    auto note = memory::store::read_note(*file, id);
    if (!note) return false;
    const double now = static_cast<double>(memory::store::whole_seconds(util::unix_now()));
    std::string rendered = memory::store::render_note(note->kind, note->title, now, body, note->links);
    if (!memory::store::write_file_atomic(*file, rendered)) return false;
    state.cache.drop();
    return true;
  });
  if (written.value_or(false)) memory::repo::commit_all(store, "chore(memory): update " + std::string(id));
  return memory_view(dash, query);
}

nlohmann::ordered_json delete_note(const DashboardState& dash, std::string_view id, std::string_view query) {
  memory::MemoryStore& store = *dash.memory_store;
  auto file = note_file(store.root(), id);
  if (!file) return memory_view(dash, query);
  auto removed = store.with_state(memory::FolderAccess::Exclusive, [&](memory::MemoryState& state) {
    std::error_code error;
    if (!std::filesystem::remove(*file, error)) return false;
    state.cache.drop();
    return true;
  });
  if (removed.value_or(false)) memory::repo::commit_all(store, "chore(memory): delete " + std::string(id));
  return memory_view(dash, query);
}

nlohmann::ordered_json save_core(const DashboardState& dash, std::string_view core, std::string_view query) {
  memory::store::save_core(*dash.memory_store, core);
  return memory_view(dash, query);
}

boost::asio::awaitable<commands::CommandResult> dream(std::shared_ptr<DashboardState> dash) {
  memory::VertexModel model(dash->provider, std::chrono::seconds(120));
  bool changed = co_await memory::passes::run_dream(*dash->memory_store, model, true);
  co_return nlohmann::ordered_json(changed);
}

}  // namespace zanvel::dashboard
