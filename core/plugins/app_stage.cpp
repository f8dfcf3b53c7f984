#include "core/plugins/app_stage.h"

#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/release/tar_reader.h"
#include "core/util/atomic_write.h"
#include "core/util/unique_fd.h"

namespace zanvel::plugins::app_stage {
namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

StepObserver step_observer = nullptr;

// The backup name an older move gave the folder it replaced: ".<name>.zanvel-bak.<pid>".
constexpr std::string_view kBackupMark = ".zanvel-bak.";

// A refusal of the archive, as the updater's archive errors read.
PluginError refused(std::string text) { return PluginError::archive_invalid("archive invalid: " + text); }

PluginError io_in_archive(const std::filesystem::path& path, std::error_code error) {
  return PluginError::archive_invalid(fmt::format("I/O error at {}: {}", path.string(), error.message()));
}

// The names of a path split at slashes and backslashes, empty ones dropped.
std::vector<std::string> split_names(std::string_view path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    if (i > start) names.emplace_back(path.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

// The names of a stored path with "." dropped; none when a part is "..", a root or empty-rooted.
std::optional<std::vector<std::string>> relative_names(std::string_view stored) {
  if (!stored.empty() && (stored.front() == '/' || stored.front() == '\\')) return std::nullopt;
  if (stored.size() >= 2 && stored[1] == ':') return std::nullopt;
  auto names = split_names(stored);
  std::erase(names, ".");
  if (std::ranges::find(names, "..") != names.end()) return std::nullopt;
  return names;
}

std::filesystem::path join(const std::vector<std::string>& names) {
  std::filesystem::path path;
  for (const auto& name : names) path /= name;
  return path;
}

// Whether the relative target of a link made at `names` stays inside the unpack folder.
std::expected<void, PluginError> check_link_target(const std::vector<std::string>& names, std::string_view target,
                                                   const std::string& shown) {
  if (target.empty()) return std::unexpected(refused(fmt::format("symlink '{}' has no target", shown)));
  if (target.front() == '/' || target.front() == '\\' || (target.size() >= 2 && target[1] == ':')) {
    return std::unexpected(refused(fmt::format("refusing absolute symlink '{}' -> '{}'", shown, target)));
  }
  std::size_t depth = names.size() - 1;
  for (const auto& part : split_names(target)) {
    if (part == ".") continue;
    if (part == "..") {
      if (depth == 0) return std::unexpected(refused(fmt::format("refusing escaping symlink '{}' -> '{}'", shown, target)));
      --depth;
    } else {
      ++depth;
    }
  }
  return {};
}

// Whether `relative` resolves inside `root`, following the links found on the way and reading
// names that do not exist as they stand.
bool resolves_inside(const std::filesystem::path& root, std::string_view relative) {
  constexpr int kMaxHops = 40;
  std::vector<std::string> at;
  std::vector<std::string> pending = split_names(relative);
  std::reverse(pending.begin(), pending.end());
  for (int hops = 0; !pending.empty();) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    const auto path = root / join(at) / name;
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::symlink) {
      at.push_back(name);
      continue;
    }
    const auto target = std::filesystem::read_symlink(path, error).string();
    if (error || ++hops > kMaxHops || target.empty() || target.front() == '/') return false;
    auto names = split_names(target);
    pending.insert(pending.end(), names.rbegin(), names.rend());
  }
  return true;
}

class Unpacker {
 public:
  Unpacker(std::filesystem::path extract, std::uint64_t limit) : extract_(std::move(extract)), limit_(limit) {}

  // Unpacks the package's bytes in memory, the ones that were checked.
  std::expected<void, PluginError> run(std::string_view package) {
    auto reader = release::TarReader::open_memory(package, release::Compression::Gzip);
    if (!reader) return std::unexpected(refused("corrupt tar entry: " + reader.error().message));
    for (;;) {
      auto entry = reader->next();
      if (!entry) return std::unexpected(refused("corrupt tar entry: " + entry.error().message));
      if (!*entry) return {};
      if (auto done = unpack_entry(*reader, **entry); !done) return done;
      report_step("entry");
    }
  }

  const std::set<std::string>& top_names() const { return top_names_; }

  // Links checked one by one can still escape together (a link through another link), and only
  // the app root is installed: each link made must resolve inside `app_root` (the "extract"
  // folder or its one top folder), where it will be.
  std::expected<void, PluginError> links_stay_inside(const std::filesystem::path& app_root) const {
    const bool top_folder = app_root != extract_;
    for (const auto& link : links_) {
      std::string inside_root = link;
      if (top_folder) inside_root.erase(0, inside_root.find('/') + 1);
      if (!resolves_inside(app_root, inside_root)) {
        return std::unexpected(refused(fmt::format("refusing escaping symlink '{}'", link)));
      }
    }
    return {};
  }

 private:
  std::expected<void, PluginError> unpack_entry(release::TarReader& reader, const release::TarEntry& entry) {
    const auto names = relative_names(entry.path);
    if (!names) return std::unexpected(refused(fmt::format("refusing archive path '{}'", entry.path)));
    if (names->empty()) {
      // The "./" an archiver writes first for a packed folder's contents names nothing to make.
      if (entry.type == release::EntryType::Directory) return {};
      return std::unexpected(refused(fmt::format("refusing empty archive path '{}'", entry.path)));
    }
    if (under_link(*names)) return std::unexpected(refused(fmt::format("refusing archive path '{}' through a link", entry.path)));
    top_names_.insert(names->front());
    const auto target = extract_ / join(*names);
    const mode_t mode = static_cast<mode_t>(archive_entry_perm(reader.current())) & 0755;
    switch (entry.type) {
      case release::EntryType::Directory: return make_folder(target, mode | 0700);
      case release::EntryType::File: return write_file(reader, target, mode | 0600);
      case release::EntryType::Symlink: return make_link(reader, *names, target);
      default:
        return std::unexpected(refused(fmt::format("refusing unsupported tar entry type {}", release::entry_type_name(entry))));
    }
  }

  bool under_link(const std::vector<std::string>& names) const {
    std::string prefix;
    for (const auto& name : names) {
      prefix += prefix.empty() ? name : "/" + name;
      if (links_.contains(prefix)) return true;
    }
    return false;
  }

  std::expected<void, PluginError> make_parents(const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return std::unexpected(io_in_archive(target.parent_path(), error));
    return {};
  }

  std::expected<void, PluginError> make_folder(const std::filesystem::path& target, mode_t mode) {
    std::error_code error;
    std::filesystem::create_directories(target, error);
    if (error) return std::unexpected(io_in_archive(target, error));
    if (::chmod(target.c_str(), mode) != 0) return std::unexpected(io_in_archive(target, last_error()));
    return {};
  }

  std::expected<void, PluginError> write_file(release::TarReader& reader, const std::filesystem::path& target, mode_t mode) {
    if (auto parents = make_parents(target); !parents) return parents;
    util::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return std::unexpected(io_in_archive(target, last_error()));
    std::array<char, 16 * 1024> chunk{};
    for (;;) {
      auto read = reader.read_data(chunk);
      if (!read) return std::unexpected(refused("extract file: " + read.error().message));
      if (*read == 0) break;
      if (*read > limit_ - total_) {
        return std::unexpected(refused(fmt::format("unpacked archive exceeds limit of {} bytes", limit_)));
      }
      total_ += *read;
      for (std::size_t written = 0; written < *read;) {
        const ssize_t put = ::write(fd.get(), chunk.data() + written, *read - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return std::unexpected(io_in_archive(target, last_error()));
        written += static_cast<std::size_t>(put);
      }
    }
    if (::fchmod(fd.get(), mode) != 0) return std::unexpected(io_in_archive(target, last_error()));
    return {};
  }

  std::expected<void, PluginError> make_link(release::TarReader& reader, const std::vector<std::string>& names,
                                             const std::filesystem::path& target) {
    const char* link = archive_entry_symlink(reader.current());
    const std::string shown = join(names).string();
    if (auto checked = check_link_target(names, link ? link : "", shown); !checked) return checked;
    if (auto parents = make_parents(target); !parents) return parents;
    if (::symlink(link, target.c_str()) != 0) return std::unexpected(io_in_archive(target, last_error()));
    links_.insert(shown);
    return {};
  }

  std::filesystem::path extract_;
  std::set<std::string> top_names_;
  std::set<std::string> links_;
  std::uint64_t limit_;
  std::uint64_t total_ = 0;
};

std::expected<void, PluginError> sync_file_system(const std::filesystem::path& folder) {
  util::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::syncfs(fd.get()) != 0) return std::unexpected(PluginError::io(folder, last_error()));
  return {};
}

bool is_plain_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

}  // namespace

std::string package_app_name(const Listing& listing) {
  return listing.id == kAgentsAppId ? std::string("zanvel-chat") : listing.id;
}

std::expected<void, PluginError> write_version_file(const std::filesystem::path& folder, std::string_view version) {
  const auto path = folder / "VERSION";
  if (auto written = util::atomic_write::write_file_atomic(path, std::string(version) + "\n"); !written) {
    return std::unexpected(PluginError::io(path, written.error().code));
  }
  ::chmod(path.c_str(), 0644);
  return {};
}

std::expected<UnpackedPackage, PluginError> extract_package(const Listing& listing, std::string_view package,
                                                            const std::filesystem::path& parent,
                                                            std::uint64_t unpack_limit) {
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) return std::unexpected(PluginError::io(parent, error));
  report_step("parent");
  auto folder = util::HeldScratchFolder::create(parent, kWorkPrefix);
  if (!folder) return std::unexpected(PluginError::io(parent, folder.error().code));
  report_step("work folder");
  const auto extract = *folder / "extract";
  if (!std::filesystem::create_directory(extract, error) || error) {
    return std::unexpected(PluginError::io(extract, error ? error : std::make_error_code(std::errc::file_exists)));
  }
  report_step("extract folder");
  Unpacker unpacker(extract, unpack_limit);
  if (auto unpacked = unpacker.run(package); !unpacked) return std::unexpected(unpacked.error());
  std::filesystem::path app_root = extract;
  if (unpacker.top_names().size() == 1) {
    const auto only = extract / *unpacker.top_names().begin();
    if (std::filesystem::symlink_status(only, error).type() == std::filesystem::file_type::directory) app_root = only;
  }
  if (auto inside = unpacker.links_stay_inside(app_root); !inside) return std::unexpected(inside.error());
  const auto executable = app_root / package_app_name(listing);
  if (!is_plain_file(executable)) {
    return std::unexpected(PluginError::archive_invalid(fmt::format("archive missing executable '{}'", executable.string())));
  }
  if (auto version = write_version_file(app_root, listing.version); !version) return std::unexpected(version.error());
  report_step("version");
  // On disk before the move makes it the installed app, so that a power cut cannot leave
  // empty files in its place.
  if (auto synced = sync_file_system(folder->path()); !synced) return std::unexpected(synced.error());
  report_step("synced");
  return UnpackedPackage{std::move(*folder), std::move(app_root)};
}

std::expected<void, PluginError> swap_into_place(const std::filesystem::path& source,
                                                 const std::filesystem::path& destination) {
  const auto parent = destination.parent_path();
  if (parent.empty() || destination.filename().empty()) {
    return std::unexpected(PluginError::app_install_failed(destination.string(), "destination has no parent"));
  }
  std::error_code error;
  const auto kind = std::filesystem::symlink_status(destination, error).type();
  if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::directory) {
    return std::unexpected(PluginError::app_install_failed(destination.string(), "it is in the way and not a folder"));
  }
  const bool replacing = kind == std::filesystem::file_type::directory;
  const unsigned flags = replacing ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), flags) != 0) {
    return std::unexpected(PluginError::io(destination, last_error()));
  }
  report_step("moved");
  (void)util::atomic_write::sync_folder(parent);
  if (replacing) {
    std::filesystem::remove_all(source, error);
    report_step("old removed");
  }
  return {};
}

void remove_install_leftovers(const std::filesystem::path& parent) {
  util::remove_stale_scratch_folders(parent, kWorkPrefix);
  std::error_code error;
  for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const auto mark = name.rfind(kBackupMark);
    if (!name.starts_with('.') || mark == std::string::npos || mark <= 1) continue;
    const auto digits = std::string_view(name).substr(mark + kBackupMark.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
    std::error_code ignored;
    if (std::filesystem::symlink_status(it->path(), ignored).type() != std::filesystem::file_type::directory) continue;
    const auto folder = parent / name.substr(1, mark - 1);
    if (std::filesystem::symlink_status(folder, ignored).type() == std::filesystem::file_type::not_found) {
      std::filesystem::rename(it->path(), folder, ignored);
      log::write_line("plugins: put back " + folder.string() + " from an interrupted install");
    } else {
      std::filesystem::remove_all(it->path(), ignored);
    }
  }
}

void observe_steps(StepObserver observer) { step_observer = observer; }

void report_step(std::string_view step) {
  if (step_observer) step_observer(step);
}

}  // namespace zanvel::plugins::app_stage
