// The note set of one memory folder: notes indexed for search, loaded once into a cache, and
// the writer of new notes and of every memory file. Callers hold the store's state lock (and the
// folder lock) around load_notes and write_note; the other functions are pure and safe from any
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/memory/note.h"
#include "core/util/atomic_write.h"
#include "core/util/io_error.h"
#include "core/util/file_stamp.h"

namespace zanvel::memory {

// Distinct tokens with their counts, sorted by token.
using TermCounts = std::vector<std::pair<std::string, std::uint64_t>>;

struct IndexedNote {
  MemoryEntry entry;
  TermCounts title_terms;
  TermCounts body_terms;
  std::uint64_t length = 1;  // body tokens + 3 × title tokens, at least 1
};

// A loaded note set; shared read-only between the cache and the searches that copied it.
using NoteList = std::shared_ptr<const std::vector<IndexedNote>>;

// The three note folders, in load order.
struct NoteFolders {
  std::filesystem::path notes;
  std::filesystem::path people;
  std::filesystem::path inbox;
};

// A loaded note file: its identity, size and change times when it was read, whether those were
// older than the load (so that equal ones mean no change since), and its place in the notes.
struct KnownNoteFile {
  util::FileStamp stamp{};
  bool settled = false;
  std::size_t index = 0;
};

// The cache of one store: absent until loaded, dropped after every change. `stamps` are the
// folders' change times when they were read; another process's change moves them. A reload
// after such a change reads again only the files whose own stamps moved.
struct NoteCache {
  NoteList notes;
  std::array<std::timespec, 3> stamps{};
  bool settled = false;  // the stamps were older than the load, so an equal stamp means no change
  std::unordered_map<std::string, KnownNoteFile> files;  // by path, for the notes in `notes`

  void drop() {
    notes.reset();
    files.clear();
  }
};

}  // namespace zanvel::memory

namespace zanvel::memory::store {

IndexedNote index_note(MemoryEntry entry);

// The cached notes, loaded first when the cache is absent or the folders changed since.
NoteList load_notes(const NoteFolders& folders, NoteCache& cache);

// Writes one new note named from its title; none for an empty or duplicate body or a failed
// write. The note `replacing` (a note being moved) does not count as a duplicate. The cache is
// left alone: a caller that got an entry drops it.
std::optional<MemoryEntry> write_note(const NoteFolders& folders, NoteCache& cache, std::string_view kind,
                                      std::optional<std::string_view> title, std::string_view body, double updated,
                                      bool inbox, std::string_view replacing = {});

// The title a body gives when none is given: its first six words, stripped of , . ! ? ; : - at
// both ends, cut to 60 characters.
std::string title_from_body(std::string_view body);

// The file stem of a title: folded, split at non-alphanumerics, six pieces joined by "-", cut to
// 48 characters; "note" when empty.
std::string file_stem(std::string_view title);

// Writes `bytes` to "<target>.<random>.tmp" (created exclusively, parents made) and moves it to
// the target; `Overwrite::Refused` fails with `std::errc::file_exists` when the target exists.
std::expected<void, util::IoError> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                     util::atomic_write::Overwrite overwrite =
                                                         util::atomic_write::Overwrite::Allowed);

}  // namespace zanvel::memory::store
