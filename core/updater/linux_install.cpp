#include "core/updater/linux_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <span>

#include <fmt/format.h>

#include "core/release/tar_reader.h"
#include "core/updater/desktop_entry.h"
#include "core/util/atomic_write.h"
#include "core/util/debug_text.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"
#include "core/util/text.h"
#include "core/util/unique_fd.h"
#include "core/util/utf8.h"

namespace zanvel::updater {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIconSizes[] = {"32x32", "128x128", "256x256", "512x512"};
constexpr std::size_t kCopyChunk = 16 * 1024;
constexpr std::string_view kJournalHead = "zanvel install journal";

std::error_code last_error() { return {errno, std::generic_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  std::error_code close() {
    if (fd_ < 0) return {};
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? std::error_code{} : last_error();
  }

 private:
  int fd_;
};

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return last_error();
    if (written == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::error_code flush_folder(const fs::path& folder) {
  auto synced = util::atomic_write::sync_folder(folder);
  return synced ? std::error_code{} : synced.error().code;
}

std::expected<void, UpdateError> create_folder_of(const fs::path& file) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(UpdateError::io(file.parent_path(), error));
  return {};
}

// The hook after each step; a step's own error comes first.
class Steps {
 public:
  explicit Steps(const InstallStepHook& hook) : hook_(hook) {}
  std::error_code after(std::string_view step, std::error_code error = {}) const {
    if (error) return error;
    return hook_ ? hook_(step) : std::error_code{};
  }

 private:
  const InstallStepHook& hook_;
};

// One file the install places: the temporary written beside it and the hard link that keeps
// the file it replaces until the install is through.
struct Slot {
  fs::path dest;
  fs::path temp;
  fs::path backup;
  bool replaces = false;
};

std::set<fs::path> folders_of(const std::vector<Slot>& slots) {
  std::set<fs::path> folders;
  for (const Slot& slot : slots) folders.insert(slot.dest.parent_path());
  return folders;
}

// Before the commit an interrupted install is rolled back, after it finished; a failure during
// the commit turns it into an undo.
enum class Phase { Prepare, Commit, Undo };

struct Journal {
  Phase phase = Phase::Prepare;
  std::vector<Slot> slots;
  std::vector<fs::path> stale;
};

// Where the layout's files go, in plan order: the program, the four icons, the menu entry, the
// autostart entry and the manifest. The first five come from the archive.
enum SlotIndex : std::size_t { kProgram = 0, kFirstIcon = 1, kApplication = 5, kAutostart = 6, kManifest = 7, kSlots = 8 };
constexpr std::size_t kFromArchive = kApplication;

// ".<name>.zanvel-<kind>.": how the name of a temporary or a backup beside `dest` starts; the
// process id and the slot's position follow.
std::string beside_prefix(const fs::path& dest, std::string_view kind) {
  const std::string name = dest.filename().empty() ? "file" : dest.filename().string();
  return fmt::format(".{}.zanvel-{}.", name, kind);
}

std::string temporary_name(const fs::path& dest, std::string_view kind, std::size_t index) {
  return fmt::format("{}{}.{}", beside_prefix(dest, kind), ::getpid(), index);
}

// `path` is a temporary or backup of `dest` at position `index`, made by any process.
bool named_beside(const fs::path& path, const fs::path& dest, std::string_view kind, std::size_t index) {
  if (path.parent_path().native() != dest.parent_path().native()) return false;
  const std::string name = path.filename().string();
  const std::string prefix = beside_prefix(dest, kind);
  const std::string suffix = fmt::format(".{}", index);
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
    return false;
  }
  const auto pid = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return std::ranges::all_of(pid, [](char c) { return c >= '0' && c <= '9'; });
}

// Absolute and without "." or ".." components.
bool plain_absolute(const fs::path& path) {
  return path.is_absolute() &&
         std::ranges::none_of(path, [](const fs::path& part) { return part == "." || part == ".."; });
}

std::vector<Slot> layout_slots(const fs::path& program_dest, const LinuxInstallPaths& paths, const fs::path& manifest) {
  std::vector<fs::path> dests = {program_dest};
  for (const char* size : kIconSizes) dests.push_back(paths.data_dir / "icons" / "hicolor" / size / "apps" / "zanvel.png");
  dests.push_back(paths.data_dir / "applications" / "zanvel.desktop");
  dests.push_back(paths.config_dir / "autostart" / "zanvel.desktop");
  dests.push_back(manifest);
  std::vector<Slot> slots;
  for (std::size_t i = 0; i < dests.size(); ++i) {
    const fs::path folder = dests[i].parent_path();
    slots.push_back({dests[i], folder / temporary_name(dests[i], "new", i), folder / temporary_name(dests[i], "bak", i),
                     false});
  }
  return slots;
}

// The layout of an install whose program goes into `bin`.
std::vector<Slot> install_layout(const fs::path& bin, const LinuxInstallPaths& paths) {
  return layout_slots(bin / "zanvel", paths, install_manifest_path(paths.state_dir));
}

// Every path of `journal` is a destination of `layout`, spelt as the layout spells it and in its
// order, or a temporary or backup of that destination in the install's naming.
bool within_layout(const Journal& journal, const std::vector<Slot>& layout) {
  std::size_t next = 0;
  for (const Slot& slot : journal.slots) {
    while (next < layout.size() && layout[next].dest.native() != slot.dest.native()) ++next;
    if (next == layout.size() || !plain_absolute(slot.dest)) return false;
    if (!named_beside(slot.temp, slot.dest, "new", next) || !named_beside(slot.backup, slot.dest, "bak", next)) {
      return false;
    }
    ++next;
  }
  return std::ranges::all_of(journal.stale, [&](const fs::path& stale) {
    return plain_absolute(stale) &&
           std::ranges::any_of(layout, [&](const Slot& slot) { return slot.dest.native() == stale.native(); });
  });
}

constexpr std::string_view phase_word(Phase phase) {
  return phase == Phase::Prepare ? "prepare" : phase == Phase::Commit ? "commit" : "undo";
}

std::string journal_text(const Journal& journal) {
  std::string text = fmt::format("{}\nphase {}\n", kJournalHead, phase_word(journal.phase));
  for (const Slot& slot : journal.slots) {
    text += fmt::format("slot {}\ntemp {}\nbackup {}\n", slot.dest.string(), slot.temp.string(), slot.backup.string());
    if (slot.replaces) text += "replaces\n";
  }
  for (const fs::path& stale : journal.stale) text += fmt::format("stale {}\n", stale.string());
  return text;
}

std::optional<Journal> parse_journal(std::string_view text) {
  Journal journal;
  bool headed = false;
  bool phased = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const auto space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string value(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
    if (!headed) {
      if (line != kJournalHead) return std::nullopt;
      headed = true;
    } else if (word == "phase") {
      const bool known = value == "prepare" || value == "commit" || value == "undo";
      if (!known) return std::nullopt;
      journal.phase = value == "prepare" ? Phase::Prepare : value == "commit" ? Phase::Commit : Phase::Undo;
      phased = true;
    } else if (word == "slot" && !value.empty()) {
      journal.slots.push_back({value, {}, {}, false});
    } else if ((word == "temp" || word == "backup") && !value.empty() && !journal.slots.empty()) {
      (word == "temp" ? journal.slots.back().temp : journal.slots.back().backup) = value;
    } else if (line == "replaces" && !journal.slots.empty()) {
      journal.slots.back().replaces = true;
    } else if (word == "stale" && !value.empty()) {
      journal.stale.emplace_back(value);
    } else {
      return std::nullopt;
    }
  }
  if (!phased) return std::nullopt;
  for (const Slot& slot : journal.slots) {
    if (slot.temp.empty() || slot.backup.empty()) return std::nullopt;
  }
  return journal;
}

fs::path journal_temporary(const fs::path& journal) { return journal.string() + ".new"; }

// Through a flushed temporary of a fixed name, so that an interrupted write leaves one the next
// run knows.
std::expected<void, UpdateError> write_journal(const fs::path& path, const Journal& journal, const Steps& steps) {
  const fs::path temporary = journal_temporary(path);
  std::error_code failed;
  {
    Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    failed = fd.get() < 0 ? last_error() : write_all(fd.get(), journal_text(journal));
    if (!failed && ::fsync(fd.get()) != 0) failed = last_error();
    if (!failed) failed = fd.close();
  }
  if (!failed) fs::rename(temporary, path, failed);
  if (!failed) failed = flush_folder(path.parent_path());
  if (auto error = steps.after("write journal", failed)) return std::unexpected(UpdateError::io(path, error));
  return {};
}

bool present(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// Best effort: a removal that fails leaves the file for the next run.
void remove_file(const fs::path& path, const Steps& steps, std::string_view step) {
  if (!present(path)) return;
  std::error_code ignored;
  fs::remove(path, ignored);
  (void)steps.after(step);
}

bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

// Two names of one file, links not followed.
bool same_file(const fs::path& one, const fs::path& other) {
  struct stat first {};
  struct stat second {};
  return ::lstat(one.c_str(), &first) == 0 && ::lstat(other.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void end_journal(const fs::path& path, const Steps& steps) {
  remove_file(journal_temporary(path), steps, "remove journal temporary");
  remove_file(path, steps, "remove journal");
}

void roll_back(const fs::path& path, const Journal& journal, const Steps& steps) {
  for (const Slot& slot : journal.slots) {
    remove_file(slot.temp, steps, "remove temporary");
    remove_file(slot.backup, steps, "remove backup");
  }
  end_journal(path, steps);
}

// Puts every replaced file back and removes the new ones that had none before them.
void undo(const fs::path& path, Journal journal, const Steps& steps) {
  journal.phase = Phase::Undo;
  (void)write_journal(path, journal, steps);
  for (auto slot = journal.slots.rbegin(); slot != journal.slots.rend(); ++slot) {
    std::error_code ignored;
    if (slot->replaces && is_regular(slot->backup)) {
      fs::rename(slot->backup, slot->dest, ignored);
      (void)steps.after("restore");
    } else if (!slot->replaces && !present(slot->temp)) {
      remove_file(slot->dest, steps, "remove new file");
    }
    // A rename between two links of one file does nothing: a file never replaced keeps its link.
    remove_file(slot->backup, steps, "remove backup");
    remove_file(slot->temp, steps, "remove temporary");
  }
  end_journal(path, steps);
}

void remove_stale(const std::vector<fs::path>& stale, const Steps& steps) {
  for (const fs::path& path : stale) {
    if (is_regular(path)) remove_file(path, steps, "remove stale file");
  }
}

// A slot whose temporary is gone was placed by an earlier run when its destination is a file
// other than the one it replaced.
bool placed_before(const Slot& slot) {
  if (present(slot.temp) || !present(slot.dest)) return false;
  return !slot.replaces || !present(slot.backup) || !same_file(slot.dest, slot.backup);
}

std::expected<void, UpdateError> place(const Slot& slot, const Steps& steps) {
  if (placed_before(slot)) return {};
  if (!is_regular(slot.temp)) {
    return std::unexpected(UpdateError::install_failed(slot.temp, "the new file is missing or not a regular file"));
  }
  std::error_code error;
  fs::rename(slot.temp, slot.dest, error);
  if (auto failed = steps.after("place", error)) return std::unexpected(UpdateError::io(slot.dest, failed));
  return {};
}

// Each temporary takes its destination's place; one that cannot undoes them all.
std::expected<void, UpdateError> commit(const fs::path& path, const Journal& journal, const Steps& steps) {
  for (const Slot& slot : journal.slots) {
    if (auto placed = place(slot, steps); !placed) {
      undo(path, journal, steps);
      return placed;
    }
  }
  for (const fs::path& folder : folders_of(journal.slots)) flush_folder(folder);
  remove_stale(journal.stale, steps);
  for (const Slot& slot : journal.slots) remove_file(slot.backup, steps, "remove backup");
  end_journal(path, steps);
  return {};
}

// The journal's bytes when it is a regular file of this user's that no one else can write; else
// why it is not obeyed. Neither when there is none.
struct JournalFile {
  std::optional<std::string> text;
  std::string refusal;
};

std::expected<JournalFile, UpdateError> read_journal_file(const fs::path& path) {
  util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid() && errno == ENOENT) return JournalFile{};
  if (!fd.valid() && errno == ELOOP) return JournalFile{std::nullopt, "a link"};
  if (!fd.valid()) return std::unexpected(UpdateError::io(path, last_error()));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(UpdateError::io(path, last_error()));
  if (!S_ISREG(info.st_mode)) return JournalFile{std::nullopt, "not a regular file"};
  if (info.st_uid != ::geteuid()) return JournalFile{std::nullopt, "owned by another user"};
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return JournalFile{std::nullopt, "writable by others"};
  auto text = util::read_to_end(fd.get(), static_cast<std::size_t>(info.st_size));
  if (!text) return std::unexpected(UpdateError::io(path, std::error_code(text.error(), std::generic_category())));
  return JournalFile{std::move(*text), {}};
}

// A refused journal is moved aside, never obeyed nor removed; one that cannot be moved stops the
// install that would write over it.
std::expected<void, UpdateError> keep_refused(const fs::path& path, const std::string& reason) {
  if (util::keep_bad_file("updater", path, reason)) return {};
  return std::unexpected(
      UpdateError::install_failed(path, fmt::format("refused install journal ({}) could not be kept aside", reason)));
}

// The journal, when there is one that reads, is this user's own and names only `layout`'s files.
std::expected<std::optional<Journal>, UpdateError> read_journal(const fs::path& path, const std::vector<Slot>& layout) {
  auto file = read_journal_file(path);
  if (!file) return std::unexpected(file.error());
  std::string refusal = file->refusal;
  std::optional<Journal> journal;
  if (file->text) {
    journal = parse_journal(*file->text);
    if (!journal) refusal = "not an install journal";
  }
  if (journal && !within_layout(*journal, layout)) refusal = "names a path outside the install layout";
  if (refusal.empty()) return journal;
  if (auto kept = keep_refused(path, refusal); !kept) return std::unexpected(kept.error());
  return std::nullopt;
}

std::expected<void, UpdateError> finish(const fs::path& path, const std::vector<Slot>& layout, const Steps& steps) {
  remove_file(journal_temporary(path), steps, "remove journal temporary");
  auto journal = read_journal(path, layout);
  if (!journal) return std::unexpected(journal.error());
  if (!*journal) return {};
  switch ((*journal)->phase) {
    case Phase::Prepare: roll_back(path, **journal, steps); return {};
    case Phase::Commit: return commit(path, **journal, steps);
    case Phase::Undo: undo(path, std::move(**journal), steps); return {};
  }
  return {};
}

// Held by the install or recovery under way among the processes that share the state folder; the
// lock goes with the descriptor. Another's install is refused, not waited for: the caller tries
// again later or reports it.
std::expected<util::UniqueFd, UpdateError> take_install_lock(const fs::path& state_folder) {
  const fs::path path = state_folder / "install.lock";
  util::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return std::unexpected(UpdateError::io(path, last_error()));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      return std::unexpected(UpdateError::install_failed(path, "another Zanvel is installing or recovering an update"));
    }
    return std::unexpected(UpdateError::io(path, last_error()));
  }
  return fd;
}

std::mutex& install_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The components of an entry path, the expected top folder first, checked.
std::expected<std::vector<std::string>, UpdateError> entry_components(const std::string& path, const std::string& top) {
  if (path.empty() || path.front() == '/') {
    return std::unexpected(UpdateError::invalid_archive(fmt::format("refusing archive path '{}'", path)));
  }
  std::vector<std::string> raw;
  for (std::size_t start = 0;;) {
    const auto end = path.find('/', start);
    raw.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (raw.front().empty() || raw.front() == "." || raw.front() == "..") {
    return std::unexpected(UpdateError::invalid_archive(fmt::format("refusing archive path '{}'", path)));
  }
  if (raw.front() != top) {
    return std::unexpected(
        UpdateError::invalid_archive(fmt::format("archive entry '{}' is outside expected root '{}'", path, top)));
  }
  std::vector<std::string> parts;
  for (const std::string& part : raw) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      return std::unexpected(UpdateError::invalid_archive(fmt::format("refusing traversal component in '{}'", path)));
    }
    parts.push_back(part);
  }
  return parts;
}

// The archive components after the top folder that each of the first slots comes from.
std::optional<std::size_t> archive_slot(const std::vector<std::string>& parts) {
  const std::vector<std::string> below(parts.begin() + 1, parts.end());
  if (below == std::vector<std::string>{"bin", "zanvel"}) return kProgram;
  for (std::size_t i = 0; i < std::size(kIconSizes); ++i) {
    if (below == std::vector<std::string>{"share", "icons", "hicolor", kIconSizes[i], "apps", "zanvel.png"}) {
      return kFirstIcon + i;
    }
  }
  return std::nullopt;
}

struct UnpackBudget {
  std::uint64_t limit = 0;
  std::uint64_t total = 0;
};

std::expected<std::size_t, UpdateError> read_counted(release::TarReader& reader, std::span<char> chunk,
                                                     UnpackBudget& budget) {
  auto read = reader.read_data(chunk);
  if (!read) return std::unexpected(UpdateError::invalid_archive("extract file: " + read.error().message));
  if (budget.total > std::numeric_limits<std::uint64_t>::max() - *read) return std::unexpected(archive::size_overflow_error());
  budget.total += *read;
  if (budget.total > budget.limit) {
    return std::unexpected(
        UpdateError::invalid_archive(fmt::format("unpacked archive exceeds limit of {} bytes", budget.limit)));
  }
  return *read;
}

// The entry's data into `temp` (truncated first: a later entry of the same path wins), flushed;
// the file's size.
std::expected<std::uint64_t, UpdateError> unpack_into(release::TarReader& reader, const fs::path& temp, unsigned mode,
                                                      UnpackBudget& budget, const Steps& steps) {
  if (auto created = create_folder_of(temp); !created) return std::unexpected(created.error());
  Fd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (auto failed = steps.after("unpack", file.get() < 0 ? last_error() : std::error_code{})) {
    return std::unexpected(UpdateError::io(temp, failed));
  }
  char chunk[kCopyChunk];
  std::uint64_t size = 0;
  for (;;) {
    auto read = read_counted(reader, chunk, budget);
    if (!read) return std::unexpected(read.error());
    if (*read == 0) break;
    size += *read;
    if (auto failed = write_all(file.get(), std::string_view(chunk, *read))) return std::unexpected(UpdateError::io(temp, failed));
  }
  std::error_code failed = ::fchmod(file.get(), mode) == 0 ? std::error_code{} : last_error();
  if (!failed && ::fsync(file.get()) != 0) failed = last_error();
  if (!failed) failed = file.close();
  if (auto error = steps.after("flush", failed)) return std::unexpected(UpdateError::io(temp, error));
  return size;
}

std::expected<void, UpdateError> skip_data(release::TarReader& reader, UnpackBudget& budget) {
  char chunk[kCopyChunk];
  for (;;) {
    auto read = read_counted(reader, chunk, budget);
    if (!read) return std::unexpected(read.error());
    if (*read == 0) return {};
  }
}

// Which of the first slots the archive filled, with the program's size.
struct Unpacked {
  bool present[kFromArchive] = {};
  std::uint64_t program_size = 0;
};

std::expected<Unpacked, UpdateError> unpack_archive(std::string_view archive, const std::string& top,
                                                    std::uint64_t limit, const std::vector<Slot>& slots,
                                                    const Steps& steps) {
  auto reader = release::TarReader::open_memory(archive, release::Compression::Gzip);
  if (!reader) return std::unexpected(UpdateError::invalid_archive("corrupt tar entry: " + reader.error().message));
  UnpackBudget budget{limit, 0};
  Unpacked unpacked;
  for (;;) {
    auto entry = reader->next();
    if (!entry) return std::unexpected(UpdateError::invalid_archive("corrupt tar entry: " + entry.error().message));
    if (!*entry) return unpacked;
    const release::TarEntry& item = **entry;
    if (item.type != release::EntryType::File && item.type != release::EntryType::Directory) {
      return std::unexpected(UpdateError::invalid_archive(
          fmt::format("refusing unsupported tar entry type {}", release::entry_type_name(item))));
    }
    if (!util::is_valid_utf8(item.path)) {
      return std::unexpected(UpdateError::invalid_archive("invalid tar path: not valid UTF-8"));
    }
    auto parts = entry_components(item.path, top);
    if (!parts) return std::unexpected(parts.error());
    const auto index = archive_slot(*parts);
    if (!index) {
      if (auto skipped = skip_data(*reader, budget); !skipped) return std::unexpected(skipped.error());
      continue;
    }
    // A folder at a file's place: that file is not in the archive.
    unpacked.present[*index] = item.type == release::EntryType::File;
    if (!unpacked.present[*index]) continue;
    auto size = unpack_into(*reader, slots[*index].temp, *index == kProgram ? 0755 : 0644, budget, steps);
    if (!size) return std::unexpected(size.error());
    if (*index == kProgram) unpacked.program_size = *size;
  }
}

// Writes one temporary with its mode, flushed.
std::expected<void, UpdateError> write_temporary(const fs::path& temporary, std::string_view contents, const Steps& steps) {
  if (auto created = create_folder_of(temporary); !created) return created;
  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  std::error_code failed = fd.get() < 0 ? last_error() : std::error_code{};
  if (!failed) failed = write_all(fd.get(), contents);
  if (!failed && ::fchmod(fd.get(), 0644) != 0) failed = last_error();
  if (!failed && ::fsync(fd.get()) != 0) failed = last_error();
  if (!failed) failed = fd.close();
  if (auto error = steps.after("write", failed)) return std::unexpected(UpdateError::io(temporary, error));
  return {};
}

// The menu entry, the autostart entry and the manifest, as temporaries.
std::expected<void, UpdateError> write_entries(const std::vector<Slot>& plan, const LinuxInstallPaths& paths,
                                               const Steps& steps) {
  const fs::path& program = plan.front().dest;
  auto application = application_entry(program);
  if (!application) return std::unexpected(UpdateError::install_failed(plan[plan.size() - 3].dest, application.error()));
  auto autostart = autostart_entry(program, paths.start_at_login);
  if (!autostart) return std::unexpected(UpdateError::install_failed(plan[plan.size() - 2].dest, autostart.error()));
  std::string manifest;
  for (const Slot& slot : plan) manifest += util::utf8_lossy(slot.dest.string()) + "\n";
  const std::string* texts[] = {&*application, &*autostart, &manifest};
  for (std::size_t i = 0; i < 3; ++i) {
    if (auto written = write_temporary(plan[plan.size() - 3 + i].temp, *texts[i], steps); !written) return written;
  }
  return {};
}

// A hard link to each file about to be replaced, which keeps it until the install is through. A
// folder, or a link to one, where a file goes is refused.
std::expected<void, UpdateError> keep_replaced(std::vector<Slot>& plan, const Steps& steps) {
  for (Slot& slot : plan) {
    if (!present(slot.dest)) continue;
    std::error_code error;
    if (fs::is_directory(fs::status(slot.dest, error))) {
      return std::unexpected(UpdateError::install_failed(slot.dest, "destination path is a directory"));
    }
    const std::error_code linked = ::link(slot.dest.c_str(), slot.backup.c_str()) == 0 ? std::error_code{} : last_error();
    slot.replaces = !linked;
    if (auto failed = steps.after("keep", linked)) return std::unexpected(UpdateError::io(slot.dest, failed));
  }
  return {};
}

// Paths of the previous manifest that this install does not place, at the layout's names.
std::vector<fs::path> stale_files(const std::vector<fs::path>& previous, const std::vector<Slot>& plan,
                                  const std::vector<Slot>& layout) {
  std::set<fs::path> current;
  std::set<fs::path> names;
  for (const Slot& slot : plan) current.insert(slot.dest.lexically_normal());
  for (const Slot& slot : layout) names.insert(slot.dest.lexically_normal());
  std::vector<fs::path> stale;
  for (const fs::path& old : previous) {
    const fs::path normal = old.lexically_normal();
    if (!current.contains(normal) && names.contains(normal) && is_regular(normal)) stale.push_back(normal);
  }
  return stale;
}

// The journal names each path on a line of its own, and its reading takes only plain absolute ones.
std::expected<void, UpdateError> refuse_unjournaled_paths(const std::vector<Slot>& slots) {
  for (const Slot& slot : slots) {
    if (slot.dest.string().find('\n') != std::string::npos) {
      return std::unexpected(UpdateError::install_failed(slot.dest, "the path holds a line end"));
    }
    if (!plain_absolute(slot.dest)) {
      return std::unexpected(
          UpdateError::install_failed(slot.dest, "the path is relative or holds . or .. components"));
    }
  }
  return {};
}

// The temporaries and the links that keep replaced files made durable, before the commit journal
// counts on them.
std::expected<void, UpdateError> flush_folders(const std::vector<Slot>& plan, const Steps& steps) {
  for (const fs::path& folder : folders_of(plan)) {
    if (auto failed = steps.after("flush folder", flush_folder(folder))) {
      return std::unexpected(UpdateError::io(folder, failed));
    }
  }
  return {};
}

// Everything up to the commit, with `journal` naming each file before it is made: the archive's
// files, the entries and the manifest as temporaries, then the links that keep what they replace.
std::expected<Journal, UpdateError> prepare(const fs::path& journal_path, Journal journal, std::string_view archive,
                                            const std::string& top, std::uint64_t limit,
                                            const LinuxInstallPaths& paths, const Steps& steps) {
  if (auto written = write_journal(journal_path, journal, steps); !written) return std::unexpected(written.error());
  const std::vector<Slot> layout = journal.slots;
  auto unpacked = unpack_archive(archive, top, limit, layout, steps);
  if (!unpacked) return std::unexpected(unpacked.error());
  if (!unpacked->present[kProgram]) return std::unexpected(UpdateError::invalid_archive("archive missing bin/zanvel"));
  if (unpacked->program_size == 0) return std::unexpected(UpdateError::invalid_archive("archive bin/zanvel is empty"));
  std::vector<Slot> plan;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (i >= kFromArchive || unpacked->present[i]) plan.push_back(layout[i]);
  }
  if (auto written = write_entries(plan, paths, steps); !written) return std::unexpected(written.error());
  if (auto kept = keep_replaced(plan, steps); !kept) return std::unexpected(kept.error());
  if (auto flushed = flush_folders(plan, steps); !flushed) return std::unexpected(flushed.error());
  journal.stale = stale_files(read_install_manifest(layout[kManifest].dest), plan, layout);
  journal.slots = std::move(plan);
  journal.phase = Phase::Commit;
  return journal;
}

std::filesystem::path home_folder(std::string_view variable, const fs::path& home, const fs::path& fallback) {
  const char* value = std::getenv(std::string(variable).c_str());
  if (value && fs::path(value).is_absolute()) return fs::path(value);
  return home / fallback;
}

}  // namespace

namespace archive {
UpdateError size_overflow_error() { return UpdateError::invalid_archive("unpacked size overflow"); }
UpdateError invalid_symlink_error(const std::string& os_error) {
  return UpdateError::invalid_archive("invalid symlink: " + os_error);
}
}  // namespace archive

std::expected<LinuxInstallPaths, UpdateError> LinuxInstallPaths::for_user() {
  const char* home_text = std::getenv("HOME");
  if (!home_text || !fs::path(home_text).is_absolute()) {
    return std::unexpected(UpdateError::install_failed(home_text ? home_text : "", "HOME is not an absolute path"));
  }
  const fs::path home(home_text);
  return LinuxInstallPaths{home / ".local" / "bin", home_folder("XDG_DATA_HOME", home, ".local/share"),
                           home_folder("XDG_CONFIG_HOME", home, ".config"),
                           home_folder("XDG_STATE_HOME", home, ".local/state"), StartAtLogin::On};
}

std::string LinuxInstallReport::debug() const {
  std::string files;
  for (const fs::path& file : installed_files) {
    if (!files.empty()) files += ", ";
    files += util::debug_quoted(file.string());
  }
  return fmt::format("LinuxInstallReport {{ version: {}, bin_path: {}, installed_files: [{}] }}", util::debug_quoted(version),
                     util::debug_quoted(bin_path.string()), files);
}

std::vector<fs::path> read_install_manifest(const fs::path& manifest) {
  auto text = util::read_whole_file(manifest);
  if (!text || !util::is_valid_utf8(*text)) return {};
  std::vector<fs::path> paths;
  std::string_view rest(*text);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = util::trim_whitespace(rest.substr(0, end));
    if (!line.empty()) paths.emplace_back(std::string(line));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return paths;
}

fs::path install_journal_path(const fs::path& state_dir) { return state_dir / "zanvel" / "install-journal.txt"; }

std::expected<void, UpdateError> finish_interrupted_install(const LinuxInstallPaths& paths,
                                                            const InstallStepHook& after_step) {
  std::lock_guard lock(install_mutex());
  const fs::path journal_path = install_journal_path(paths.state_dir);
  if (auto created = create_folder_of(journal_path); !created) return created;
  auto held = take_install_lock(journal_path.parent_path());
  if (!held) return std::unexpected(held.error());
  // The program's folder as an install resolved it; as given while it does not exist.
  std::error_code missing;
  const fs::path bin = fs::canonical(paths.bin_dir, missing);
  return finish(journal_path, install_layout(missing ? paths.bin_dir : bin, paths), Steps(after_step));
}

std::expected<LinuxInstallReport, UpdateError> install_linux_release(const StagedRelease& staged, std::string_view archive,
                                                                     const LinuxInstallPaths& paths,
                                                                     std::uint64_t max_unpacked_bytes,
                                                                     const InstallStepHook& after_step) {
  const TargetPlatform platform = staged.candidate.platform;
  if (platform.os != TargetOs::linux) {
    return std::unexpected(UpdateError::install_failed(
        paths.bin_dir / "zanvel",
        fmt::format("refusing non-Linux release '{}' for Linux install", platform_text(platform))));
  }
  std::lock_guard lock(install_mutex());
  const Steps steps(after_step);
  const fs::path journal_path = install_journal_path(paths.state_dir);
  if (auto created = create_folder_of(journal_path); !created) return std::unexpected(created.error());
  auto held = take_install_lock(journal_path.parent_path());
  if (!held) return std::unexpected(held.error());
  std::error_code error;
  fs::create_directories(paths.bin_dir, error);
  if (error) return std::unexpected(UpdateError::io(paths.bin_dir, error));
  const fs::path bin = fs::canonical(paths.bin_dir, error);
  if (error) return std::unexpected(UpdateError::io(paths.bin_dir, error));
  Journal journal{Phase::Prepare, install_layout(bin, paths), {}};
  if (auto refused = refuse_unjournaled_paths(journal.slots); !refused) return std::unexpected(refused.error());
  if (auto finished = finish(journal_path, journal.slots, steps); !finished) return std::unexpected(finished.error());
  const std::string top = fmt::format("zanvel-{}-linux-{}", staged.candidate.version.text, arch_word(platform.arch));
  auto prepared = prepare(journal_path, journal, archive, top, max_unpacked_bytes, paths, steps);
  if (!prepared) {
    roll_back(journal_path, journal, steps);
    return std::unexpected(prepared.error());
  }
  if (auto written = write_journal(journal_path, *prepared, steps); !written) {
    roll_back(journal_path, journal, steps);
    return std::unexpected(written.error());
  }
  if (auto committed = commit(journal_path, *prepared, steps); !committed) return std::unexpected(committed.error());
  LinuxInstallReport report{staged.candidate.version.text, bin / "zanvel", {}};
  for (const Slot& slot : prepared->slots) report.installed_files.push_back(slot.dest);
  return report;
}

}  // namespace zanvel::updater
