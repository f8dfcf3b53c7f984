// The memory folder as a git repository: opening the process's store (set-up, legacy migration,
// first commit), committing the whole folder, and reading the latest commits. Safe from any
// thread; commits serialise on the store's commit lock and the folder lock.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/memory/memory_error.h"
#include "core/memory/store.h"

namespace zanvel::memory::repo {

// The commit identity, also written into the repository's configuration.
inline constexpr std::string_view kCommitName = "Zanvel";
inline constexpr std::string_view kCommitEmail = "zanvel@localhost";
inline constexpr std::string_view kBranch = "main";

struct MemoryCommit {
  std::string id;                   // first 7 hex digits
  std::optional<std::string> date;  // "%Y-%m-%d" in the author time's own offset
  std::string message;              // first line, trimmed
};

// The store of home/memory that this process shares; opening again repeats the idempotent set-up
// and drops the note cache. Never fails: what cannot be set up is left as it is.
std::shared_ptr<MemoryStore> open_memory_store(const std::filesystem::path& home);

// Commits the folder under the commit lock; a failure is logged "memory: git commit failed: ".
void commit_all(MemoryStore& store, std::string_view message);

// Records the whole folder as one commit on HEAD; false when nothing changed. The caller holds
// the commit lock.
std::expected<bool, MemoryError> commit_folder(const std::filesystem::path& folder, std::string_view message);

// Up to `limit` commits, newest first; empty when there is no repository or no commit.
std::vector<MemoryCommit> recent_commits(MemoryStore& store, std::size_t limit);

// Creates the git repository of `folder` on the branch "main" with the local identity in its
// configuration; whether the repository is fresh (created and its identity in place). A
// configuration that could not be read is left as it is.
bool init_repository(const std::filesystem::path& folder);

// Moves profile.md, core.md and memory.sqlite of the home folder into the memory once; whether
// anything moved. Moves nothing, and leaves core.md missing for the next open, while profile.md
// or core.md there could not be read. Runs inside open with the state lock held.
bool migrate_legacy(const std::filesystem::path& home, MemoryState& state);

}  // namespace zanvel::memory::repo
