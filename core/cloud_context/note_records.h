// The note records of a sync run, one a memory note. A note whose fields are those of the last
// run keeps that run's plaintext and fingerprint; only new and changed notes are written as JSON
// and hashed again. Not safe to share between threads: its store's owner holds it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cloud_context/records.h"
#include "core/memory/note.h"

namespace zanvel::cloud_context {

// "note:" and the first 32 hex digits of the SHA-256 of the note's id.
std::string note_record_id(const std::string& note_id);
// {"id","kind","text","title","updated"}; a time that is not finite is null.
nlohmann::json note_value(const memory::MemoryEntry& note);

class NoteRecords {
 public:
  // One item a note, in the notes' order, equal to record_upserts of the notes' values. Notes
  // missing from `notes` are forgotten.
  std::vector<UploadItem> items(const std::vector<memory::MemoryEntry>& notes);

 private:
  struct Kept {
    std::string kind;
    std::string title;
    std::string text;
    double updated;
    UploadItem item;
    std::uint64_t run;  // the last run that listed the note
  };

  static bool same_fields(const Kept& kept, const memory::MemoryEntry& note);
  static Kept build(const memory::MemoryEntry& note);

  std::unordered_map<std::string, Kept> by_note_id_;
  std::uint64_t run_ = 0;
};

}  // namespace zanvel::cloud_context
