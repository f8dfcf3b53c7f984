// The read side of the memory: BM25 ranking over the cached notes, the note search, and the
// JSON form of found notes. Ranking works on the caller's copy, outside the store's lock. Safe
// from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/memory/note_set.h"
#include "core/memory/store.h"

namespace zanvel::memory::query {

struct ScoredHit {
  MemoryEntry entry;
  double score = 0;
};

// Notes matching the query, best first (equal scores newest first), at most `limit`.
std::vector<ScoredHit> rank_bm25(const std::vector<IndexedNote>& notes, std::string_view query, std::size_t limit);

// The same over the cache's shared list, whose term index is built once and reused.
std::vector<ScoredHit> rank_bm25(const NoteList& notes, std::string_view query, std::size_t limit);

// The loaded notes, shared read-only: the copy a search ranks after the lock is released.
NoteList clone_entries(MemoryStore& store);

// Best matches first; "*" or a blank query gives the newest notes.
std::vector<MemoryEntry> search_items(MemoryStore& store, std::string_view query, std::size_t limit);

}  // namespace zanvel::memory::query

namespace zanvel::memory::format {

// One object a note: "id", "kind", "links", "text", "title", "updated" (whole seconds).
nlohmann::ordered_json entries_to_json(const std::vector<MemoryEntry>& entries);

}  // namespace zanvel::memory::format
