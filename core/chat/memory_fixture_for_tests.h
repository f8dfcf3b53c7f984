// Test support: the chat's memory over a note repository in a scratch home, with set-up helpers
// that write notes, core memory and session summaries as the repository holds them. For tests
// only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/chat/memory_repo.h"
#include "core/memory/note.h"
#include "core/memory/note_set.h"
#include "core/memory/sessions.h"
#include "core/memory/store.h"
#include "core/util/test_scratch.h"

namespace zanvel::chat::testing {

class ScratchMemory {
 public:
  ScratchMemory() : memory_(open_repo_memory(home_.path())) {}

  const std::shared_ptr<RepoMemoryStore>& memory() const { return memory_; }
  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path root() const { return home_ / "memory"; }

  // A note file at its id; each added note is a second newer than the one before (all in 2001).
  void add_note(const MemoryItem& note, std::vector<std::string> links = {}) {
    const auto text = memory::store::render_note(note.kind, note.title, 1e9 + static_cast<double>(++added_), note.text,
                                                 links);
    (void)memory::store::write_file_atomic(root() / note.id, text);
  }
  void set_core(const std::string& text) { memory::store::save_core(memory_->store(), text); }
  void add_session(const std::string& summary) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    memory::passes::append_session_summary(root() / "sessions", summary, now);
  }
  // "[<today>] " + summary, as recent_sessions gives a summary added today.
  static std::string session_line(const std::string& summary) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return "[" + memory::passes::local_date(now) + "] " + summary;
  }

 private:
  util::testing::ScratchDir home_;
  std::shared_ptr<RepoMemoryStore> memory_;
  int added_ = 0;
};

}  // namespace zanvel::chat::testing
