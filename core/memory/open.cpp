#include <map>
#include <mutex>

#include "core/memory/note_set.h"
#include "core/memory/repo.h"

namespace zanvel::memory::repo {
namespace {

constexpr std::string_view kIgnoreText = ".dream-state.json\n";

// The stores this process has open, by memory folder.
std::shared_ptr<MemoryStore> shared_store(const std::filesystem::path& root) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::weak_ptr<MemoryStore>> stores;
  std::lock_guard lock(mutex);
  auto& slot = stores[root];
  if (auto store = slot.lock()) return store;
  auto store = std::make_shared<MemoryStore>(root);
  slot = store;
  return store;
}

// Folders, .gitignore, repository and core.md; the first commit's message, if one is due.
std::optional<std::string> set_up(const std::filesystem::path& home, MemoryState& state) {
  std::error_code ignored;
  for (const auto& folder : {state.folders.notes, state.folders.people, state.sessions, state.folders.inbox}) {
    std::filesystem::create_directories(folder, ignored);
  }
  const auto ignore = state.root / ".gitignore";
  if (!std::filesystem::exists(ignore, ignored)) (void)store::write_file_atomic(ignore, kIgnoreText);
  const bool fresh = !std::filesystem::exists(state.root / ".git", ignored) && init_repository(state.root);
  state.cache.drop();
  if (!std::filesystem::exists(state.core, ignored)) {
    return migrate_legacy(home, state) ? "chore(memory): migrate legacy memory store"
                                       : "chore(memory): initialize memory repo";
  }
  if (fresh) return "chore(memory): initialize memory repo";
  return std::nullopt;
}

}  // namespace

std::shared_ptr<MemoryStore> open_memory_store(const std::filesystem::path& home) {
  const auto root = home / "memory";
  std::error_code ignored;
  // A new memory folder is owner-only, like the home it lies in.
  if (std::filesystem::create_directories(root, ignored)) {
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
  }
  auto store = shared_store(root);
  const auto message =
      store->with_state(FolderAccess::Exclusive, [&](MemoryState& state) { return set_up(home, state); });
  if (message && *message) commit_all(*store, **message);
  return store;
}

}  // namespace zanvel::memory::repo
