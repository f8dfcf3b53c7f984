// The memory folder of one home: its paths, the note cache and the two locks (the state lock
// around everything that reads or writes the folder, the commit lock around commits), plus the
// store operations the rest of the system calls. One store per folder per process
// (open_memory_store in repo.h); every operation is safe from any thread and blocks on disk and
// on its locks, so asynchronous callers run them on the blocking pool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/log/log.h"
#include "core/memory/folder_lock.h"
#include "core/memory/note_set.h"
#include "core/util/file_stamp.h"

namespace zanvel::memory {

// core.md as last read and the file's identity and change times then. Trusted only when those
// times were older than the read by more than a clock tick, so a write that could share them
// had not yet happened.
struct CoreCache {
  std::string text;
  util::FileStamp stamp{};  // device, inode, size, change and modify seconds and nanoseconds
  bool trusted = false;
};

struct MemoryState {
  std::filesystem::path root;
  NoteFolders folders;  // notes, people, inbox
  std::filesystem::path sessions;
  std::filesystem::path core;
  std::filesystem::path archive;
  std::filesystem::path dream_state;
  NoteCache cache;
  CoreCache core_cache;
  bool dreaming = false;
};

// core.md holds at most this many characters.
inline constexpr std::size_t kCoreChars = 2000;

class MemoryStore {
 public:
  explicit MemoryStore(std::filesystem::path root);
  MemoryStore(const MemoryStore&) = delete;
  MemoryStore& operator=(const MemoryStore&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Runs `body` on the state with the state lock and the folder lock held. None when the folder
  // lock could not be taken in time (logged); the caller treats that like a failed write.
  template <typename Body>
  auto with_state(FolderAccess access, Body&& body) -> std::optional<std::invoke_result_t<Body, MemoryState&>> {
    std::lock_guard lock(state_mutex_);
    if (access == FolderAccess::None) return body(state_);
    auto folder = FolderLock::take(root_, access);
    if (!folder) {
      log::write_line("memory: " + folder.error());
      return std::nullopt;
    }
    return body(state_);
  }

  // The lock that every commit and history read holds; never taken together with the state lock.
  std::mutex& commit_mutex() { return commit_mutex_; }

 private:
  std::filesystem::path root_;
  std::mutex state_mutex_;
  MemoryState state_;
  std::mutex commit_mutex_;
};

}  // namespace zanvel::memory

namespace zanvel::memory::store {

// Every note of notes, people and inbox, newest updated first, equal times by id.
std::vector<MemoryEntry> list_items(MemoryStore& store);

// core.md as stored; empty when it is missing, unreadable or not UTF-8.
std::string read_core(MemoryStore& store);

// Kind "core" adds a line to core.md (an inbox note when it would no longer fit); any other kind
// writes a note (inbox when `inbox`, else people for "person", else notes). True when something
// was remembered and committed; false, changing nothing, when core.md could not be read.
bool remember(MemoryStore& store, std::string_view kind, std::string_view text, std::optional<std::string_view> title,
              bool inbox);

// Replaces core.md (NULs removed, redacted, cut to 2000 characters) and commits when it changed.
void save_core(MemoryStore& store, std::string_view text);

// The text prepared as save_core does and written when it differs; whether core.md was written.
// A core.md that could not be read stays as it is (logged).
bool write_core_if_changed(const std::filesystem::path& core, std::string_view text);

// Up to `count` session lines "[<day>] <bullet>", newest first.
std::vector<std::string> recent_sessions(MemoryStore& store, std::size_t count);

}  // namespace zanvel::memory::store
