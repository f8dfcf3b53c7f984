#include "core/memory/note_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/files/unicode_text.h"
#include "core/memory/text.h"
#include "core/util/file_stamp.h"
#include "core/util/utf8.h"

namespace zanvel::memory::store {
namespace {

constexpr std::size_t kTitleWords = 6;
constexpr std::size_t kBodyTitleChars = 60;
constexpr std::size_t kStemPieces = 6;
constexpr std::size_t kStemChars = 48;
constexpr std::string_view kTitleStrip = ",.!?;:-";
// A folder stamp this close to the load may still be shared by a change made just after it.
constexpr std::chrono::milliseconds kFolderStampSettle{50};
constexpr int kMaxNameTries = 100000;

TermCounts count_terms(std::string_view text) {
  auto tokens = text::tokenize(text);
  std::sort(tokens.begin(), tokens.end());
  TermCounts counts;
  for (auto& token : tokens) {
    if (!counts.empty() && counts.back().first == token) {
      ++counts.back().second;
    } else {
      counts.emplace_back(std::move(token), 1);
    }
  }
  return counts;
}

std::uint64_t token_total(const TermCounts& counts) {
  std::uint64_t total = 0;
  for (const auto& [token, count] : counts) total += count;
  return total;
}

std::timespec change_time(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return {};
  return info.st_mtim;
}

bool same_time(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::array<std::timespec, 3> folder_stamps(const NoteFolders& folders) {
  return {change_time(folders.notes), change_time(folders.people), change_time(folders.inbox)};
}

template <std::size_t N>
bool stamps_settled(const std::array<std::timespec, N>& stamps) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  for (const auto& stamp : stamps) {
    const auto at = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
    if (now - at < kFolderStampSettle) return false;
  }
  return true;
}

bool cache_current(const NoteCache& cache, const std::array<std::timespec, 3>& stamps) {
  if (!cache.notes || !cache.settled) return false;
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    if (!same_time(cache.stamps[i], stamps[i])) return false;
  }
  return true;
}

// What a reload takes over from the load before it, and what it records for the next one.
struct Reload {
  const std::vector<IndexedNote>* previous;
  const std::unordered_map<std::string, KnownNoteFile>& known;
  std::unordered_map<std::string, KnownNoteFile> files;
};

void load_folder(const std::filesystem::path& folder, std::vector<IndexedNote>& out, Reload& reload) {
  std::error_code code;
  std::filesystem::directory_iterator it(folder, code);
  if (code) return;
  const std::string folder_name = folder.filename().string();
  for (; it != std::filesystem::directory_iterator(); it.increment(code)) {
    if (code) return;
    const auto& path = it->path();
    if (path.extension() != ".md" || !it->is_regular_file(code)) continue;
    const std::string name = path.filename().string();
    if (!util::is_valid_utf8(name)) continue;
    struct stat info {};
    const bool stated = ::stat(path.c_str(), &info) == 0;
    const auto stamp = stated ? util::file_stamp(info) : util::FileStamp{};
    const auto known = reload.known.find(path.native());
    if (stated && reload.previous != nullptr && known != reload.known.end() && known->second.settled &&
        known->second.stamp == stamp) {
      reload.files[path.native()] = {stamp, true, out.size()};
      out.push_back((*reload.previous)[known->second.index]);
      continue;
    }
    auto entry = read_note(path, folder_name + "/" + name);
    if (!entry) continue;
    if (stated) {
      const bool settled = stamps_settled(std::array<std::timespec, 2>{info.st_ctim, info.st_mtim});
      reload.files[path.native()] = {stamp, settled, out.size()};
    }
    out.push_back(index_note(std::move(*entry)));
  }
}

std::string_view strip_set(std::string_view text, std::string_view set) {
  while (!text.empty() && set.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  while (!text.empty() && set.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

bool duplicate_body(const std::vector<IndexedNote>& notes, std::string_view body, std::string_view replacing) {
  const std::string lowered = files::to_lower(body);
  for (const auto& note : notes) {
    if (note.entry.id != replacing && files::to_lower(note.entry.text) == lowered) return true;
  }
  return false;
}

// Writes the note under the first free name of stem.md, stem-2.md, ...; the file name or none.
std::optional<std::string> write_under_free_name(const std::filesystem::path& folder, const std::string& stem,
                                                 const std::string& content) {
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string name = n == 1 ? stem + ".md" : stem + "-" + std::to_string(n) + ".md";
    auto written = write_file_atomic(folder / name, content, util::atomic_write::Overwrite::Refused);
    if (written) return name;
    if (written.error().code != std::errc::file_exists) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

IndexedNote index_note(MemoryEntry entry) {
  IndexedNote note{std::move(entry), {}, {}, 1};
  note.title_terms = count_terms(note.entry.title);
  note.body_terms = count_terms(note.entry.text);
  const std::uint64_t title = token_total(note.title_terms);
  const std::uint64_t body = token_total(note.body_terms);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t weighted_title = title > kMax / 3 ? kMax : title * 3;
  const std::uint64_t sum = body > kMax - weighted_title ? kMax : body + weighted_title;
  note.length = sum == 0 ? 1 : sum;
  return note;
}

NoteList load_notes(const NoteFolders& folders, NoteCache& cache) {
  const auto stamps = folder_stamps(folders);
  if (cache_current(cache, stamps)) return cache.notes;
  auto notes = std::make_shared<std::vector<IndexedNote>>();
  if (cache.notes) notes->reserve(cache.notes->size());
  Reload reload{cache.notes.get(), cache.files, {}};
  load_folder(folders.notes, *notes, reload);
  load_folder(folders.people, *notes, reload);
  load_folder(folders.inbox, *notes, reload);
  cache.files = std::move(reload.files);
  cache.notes = std::move(notes);
  cache.stamps = stamps;
  cache.settled = stamps_settled(stamps);
  return cache.notes;
}

std::string title_from_body(std::string_view body) {
  std::string words;
  const auto pieces = split_whitespace(body);
  for (std::size_t i = 0; i < pieces.size() && i < kTitleWords; ++i) {
    if (i > 0) words += ' ';
    words += pieces[i];
  }
  return std::string(files::first_chars(strip_set(words, kTitleStrip), kBodyTitleChars));
}

std::string file_stem(std::string_view title) {
  std::string stem;
  const auto pieces = text::split_words(title);
  for (std::size_t i = 0; i < pieces.size() && i < kStemPieces; ++i) {
    if (i > 0) stem += '-';
    stem += pieces[i];
  }
  stem = std::string(files::first_chars(stem, kStemChars));
  return stem.empty() ? "note" : stem;
}

std::optional<MemoryEntry> write_note(const NoteFolders& folders, NoteCache& cache, std::string_view kind,
                                      std::optional<std::string_view> title, std::string_view body, double updated,
                                      bool inbox, std::string_view replacing) {
  const std::string text = redact_text(body);
  if (text.empty()) return std::nullopt;
  const std::string note_kind = is_known_kind(kind) ? std::string(kind) : "fact";
  const std::filesystem::path& folder = inbox ? folders.inbox : note_kind == "person" ? folders.people : folders.notes;
  if (duplicate_body(*load_notes(folders, cache), text, replacing)) return std::nullopt;
  std::string note_title = title ? clean_title(*title) : std::string();
  if (note_title.empty()) note_title = title_from_body(text);
  const auto name = write_under_free_name(folder, file_stem(note_title), render_note(note_kind, note_title, updated, text, {}));
  if (!name) return std::nullopt;
  return MemoryEntry{folder.filename().string() + "/" + *name, note_kind, note_title, text, {}, updated};
}

std::expected<void, util::IoError> write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                                                     util::atomic_write::Overwrite overwrite) {
  namespace aw = util::atomic_write;
  const auto folder = aw::folder_of(target);
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) return std::unexpected(util::error_at_path(util::FileStep::CreateFolder, code, folder));
  auto temp = aw::create_temp(folder, target.filename().string() + ".", ".tmp");
  if (!temp) return std::unexpected(temp.error());
  if (auto written = aw::write_temp(*temp, bytes); !written) return std::unexpected(written.error());
  auto persisted = aw::persist(std::move(*temp), target, overwrite);
  if (!persisted) return std::unexpected(persisted.error().error);
  return {};
}

}  // namespace zanvel::memory::store
