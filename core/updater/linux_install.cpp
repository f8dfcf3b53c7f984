#include "core/updater/linux_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "core/release/tar_reader.h"
#include "core/updater/desktop_entry.h"
#include "core/util/debug_text.h"
#include "core/util/read_file.h"
#include "core/util/text.h"
#include "core/util/utf8.h"

namespace zanvel::updater {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIconSizes[] = {"32x32", "128x128", "256x256", "512x512"};
constexpr std::size_t kCopyChunk = 16 * 1024;

std::error_code last_error() { return {errno, std::generic_category()}; }

// Removes the temporary folder with everything in it when the install ends.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(fs::path path) : path_(std::move(path)) {}
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::expected<fs::path, UpdateError> make_temporary_folder() {
  std::error_code error;
  const fs::path system = fs::temp_directory_path(error);
  if (error) return std::unexpected(UpdateError::io("/tmp", error));
  std::string pattern = (system / "zanvel-update-extract-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(UpdateError::io(system, last_error()));
  return fs::path(pattern);
}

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

// The components of an entry path below the expected top folder, checked.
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

struct UnpackBudget {
  std::uint64_t limit = 0;
  std::uint64_t total = 0;
};

std::expected<void, UpdateError> unpack_file(release::TarReader& reader, const fs::path& target, UnpackBudget& budget) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return std::unexpected(UpdateError::io(target.parent_path(), error));
  Fd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) return std::unexpected(UpdateError::io(target, last_error()));
  char chunk[kCopyChunk];
  for (;;) {
    auto read = reader.read_data(chunk);
    if (!read) return std::unexpected(UpdateError::invalid_archive("extract file: " + read.error().message));
    if (*read == 0) break;
    if (budget.total > std::numeric_limits<std::uint64_t>::max() - *read) return std::unexpected(archive::size_overflow_error());
    budget.total += *read;
    if (budget.total > budget.limit) {
      return std::unexpected(
          UpdateError::invalid_archive(fmt::format("unpacked archive exceeds limit of {} bytes", budget.limit)));
    }
    if (auto failed = write_all(file.get(), std::string_view(chunk, *read))) return std::unexpected(UpdateError::io(target, failed));
  }
  if (auto failed = file.close()) return std::unexpected(UpdateError::io(target, failed));
  return {};
}

std::expected<void, UpdateError> unpack_archive(const fs::path& archive_file, const fs::path& folder,
                                                const std::string& top, std::uint64_t limit) {
  auto reader = release::TarReader::open(archive_file, release::Compression::Gzip, 32 * 1024);
  if (!reader) return std::unexpected(UpdateError::io(archive_file, std::make_error_code(std::errc::io_error)));
  UnpackBudget budget{limit, 0};
  for (;;) {
    auto entry = reader->next();
    if (!entry) return std::unexpected(UpdateError::invalid_archive("corrupt tar entry: " + entry.error().message));
    if (!*entry) return {};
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
    fs::path target = folder;
    for (const std::string& part : *parts) target /= part;
    std::error_code error;
    if (item.type == release::EntryType::Directory) {
      fs::create_directories(target, error);
      if (error) return std::unexpected(UpdateError::io(target, error));
      continue;
    }
    if (auto written = unpack_file(*reader, target, budget); !written) return written;
  }
}

std::expected<std::string, UpdateError> read_whole(const fs::path& path) {
  auto text = util::read_whole_file(path);
  if (!text) return std::unexpected(UpdateError::io(path, text.error().code));
  return std::move(*text);
}

bool is_regular(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

std::string temporary_name(const fs::path& dest, std::string_view kind, std::size_t index) {
  const std::string name = dest.filename().empty() ? "file" : dest.filename().string();
  return fmt::format(".{}.zanvel-{}.{}.{}", name, kind, ::getpid(), index);
}

std::error_code flush_folder(const fs::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_error();
  if (::fsync(fd.get()) != 0) return last_error();
  return {};
}

// Writes one temporary: its mode set before the flush, removed again when any step fails.
std::expected<void, UpdateError> write_temporary(const InstallFile& file, const fs::path& temporary) {
  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  std::error_code failed = fd.get() < 0 ? last_error() : std::error_code{};
  if (!failed) failed = write_all(fd.get(), file.contents);
  if (!failed && ::fchmod(fd.get(), file.mode) != 0) failed = last_error();
  if (!failed && ::fsync(fd.get()) != 0) failed = last_error();
  if (!failed) failed = fd.close();
  if (failed) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::unexpected(UpdateError::io(temporary, failed));
  }
  return {};
}

struct Committed {
  fs::path dest;
  std::optional<fs::path> backup;
};

void undo(const std::vector<Committed>& committed) {
  for (auto it = committed.rbegin(); it != committed.rend(); ++it) {
    std::error_code ignored;
    fs::remove(it->dest, ignored);
    if (it->backup) fs::rename(*it->backup, it->dest, ignored);
  }
}

void remove_all_of(const std::vector<fs::path>& paths) {
  for (const fs::path& path : paths) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

// Every name the layout can place, for the stale-file rule.
std::set<fs::path> layout_names(const fs::path& program_dest, const LinuxInstallPaths& paths) {
  std::set<fs::path> names = {program_dest.lexically_normal(),
                              (paths.data_dir / "applications" / "zanvel.desktop").lexically_normal(),
                              (paths.config_dir / "autostart" / "zanvel.desktop").lexically_normal()};
  for (const char* size : kIconSizes) {
    names.insert((paths.data_dir / "icons" / "hicolor" / size / "apps" / "zanvel.png").lexically_normal());
  }
  return names;
}

void remove_stale(const std::vector<fs::path>& previous, const std::vector<InstallFile>& plan,
                  const fs::path& manifest_path, const std::set<fs::path>& layout) {
  std::set<fs::path> current;
  for (const InstallFile& file : plan) current.insert(file.dest.lexically_normal());
  for (const fs::path& old : previous) {
    const fs::path normal = old.lexically_normal();
    if (current.contains(normal) || normal == manifest_path.lexically_normal() || !layout.contains(normal)) continue;
    if (!is_regular(normal)) continue;
    std::error_code ignored;
    fs::remove(normal, ignored);
  }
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

std::expected<std::vector<InstallFile>, UpdateError> plan_linux_layout(const fs::path& top, const fs::path& program,
                                                                       const fs::path& program_dest,
                                                                       const LinuxInstallPaths& paths,
                                                                       const fs::path& manifest_path) {
  auto program_bytes = read_whole(program);
  if (!program_bytes) return std::unexpected(program_bytes.error());
  if (program_bytes->empty()) return std::unexpected(UpdateError::invalid_archive("archive bin/zanvel is empty"));
  std::vector<InstallFile> plan;
  plan.push_back({program_dest, std::move(*program_bytes), 0755});
  for (const char* size : kIconSizes) {
    const fs::path icon = top / "share" / "icons" / "hicolor" / size / "apps" / "zanvel.png";
    if (!is_regular(icon)) continue;
    auto bytes = read_whole(icon);
    if (!bytes) return std::unexpected(bytes.error());
    plan.push_back({paths.data_dir / "icons" / "hicolor" / size / "apps" / "zanvel.png", std::move(*bytes), 0644});
  }
  const fs::path application = paths.data_dir / "applications" / "zanvel.desktop";
  auto application_text = application_entry(program_dest);
  if (!application_text) return std::unexpected(UpdateError::install_failed(application, application_text.error()));
  plan.push_back({application, std::move(*application_text), 0644});
  const fs::path autostart = paths.config_dir / "autostart" / "zanvel.desktop";
  auto autostart_text = autostart_entry(program_dest, paths.start_at_login);
  if (!autostart_text) return std::unexpected(UpdateError::install_failed(autostart, autostart_text.error()));
  plan.push_back({autostart, std::move(*autostart_text), 0644});
  std::string manifest;
  for (const InstallFile& file : plan) manifest += util::utf8_lossy(file.dest.string()) + "\n";
  manifest += util::utf8_lossy(manifest_path.string()) + "\n";
  plan.push_back({manifest_path, std::move(manifest), 0644});
  return plan;
}

std::expected<void, UpdateError> replace_files_atomically(const std::vector<InstallFile>& files) {
  std::vector<fs::path> temporaries;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path& dest = files[i].dest;
    const fs::path parent = dest.parent_path();
    if (parent.empty() || !dest.has_filename()) {
      remove_all_of(temporaries);
      return std::unexpected(UpdateError::install_failed(dest, "destination has no parent directory"));
    }
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) {
      remove_all_of(temporaries);
      return std::unexpected(UpdateError::io(parent, error));
    }
    const fs::path temporary = parent / temporary_name(dest, "new", i);
    if (auto written = write_temporary(files[i], temporary); !written) {
      remove_all_of(temporaries);
      return written;
    }
    temporaries.push_back(temporary);
  }
  std::vector<Committed> committed;
  auto fail = [&](UpdateError error) -> std::expected<void, UpdateError> {
    undo(committed);
    remove_all_of(temporaries);
    return std::unexpected(std::move(error));
  };
  for (std::size_t j = 0; j < files.size(); ++j) {
    const fs::path& dest = files[j].dest;
    std::error_code error;
    const auto status = fs::symlink_status(dest, error);
    std::optional<fs::path> backup;
    if (fs::exists(status)) {
      if (fs::is_directory(status)) return fail(UpdateError::install_failed(dest, "destination path is a directory"));
      backup = dest.parent_path() / temporary_name(dest, "bak", j);
      fs::rename(dest, *backup, error);
      if (error) return fail(UpdateError::io(dest, error));
    }
    fs::rename(temporaries[j], dest, error);
    if (error) {
      std::error_code ignored;
      if (backup) fs::rename(*backup, dest, ignored);
      return fail(UpdateError::io(dest, error));
    }
    committed.push_back({dest, backup});
  }
  std::set<fs::path> parents;
  for (const Committed& entry : committed) {
    std::error_code ignored;
    if (entry.backup) fs::remove(*entry.backup, ignored);
    parents.insert(entry.dest.parent_path());
  }
  for (const fs::path& parent : parents) flush_folder(parent);
  return {};
}

std::expected<LinuxInstallReport, UpdateError> install_linux_release(const StagedRelease& staged,
                                                                     const LinuxInstallPaths& paths,
                                                                     std::uint64_t max_unpacked_bytes) {
  const TargetPlatform platform = staged.candidate.platform;
  if (platform.os != TargetOs::linux) {
    return std::unexpected(UpdateError::install_failed(
        paths.bin_dir / "zanvel",
        fmt::format("refusing non-Linux release '{}' for Linux install", platform_text(platform))));
  }
  auto temporary_path = make_temporary_folder();
  if (!temporary_path) return std::unexpected(temporary_path.error());
  const TemporaryFolder temporary(std::move(*temporary_path));
  const std::string top = fmt::format("zanvel-{}-linux-{}", staged.candidate.version.text, arch_word(platform.arch));
  if (::access(staged.path.c_str(), R_OK) != 0) return std::unexpected(UpdateError::io(staged.path, last_error()));
  if (auto unpacked = unpack_archive(staged.path, temporary.path(), top, max_unpacked_bytes); !unpacked) {
    return std::unexpected(unpacked.error());
  }
  const fs::path unpacked_top = temporary.path() / top;
  const fs::path program = unpacked_top / "bin" / "zanvel";
  if (!is_regular(program)) return std::unexpected(UpdateError::invalid_archive("archive missing bin/zanvel"));
  std::error_code error;
  fs::create_directories(paths.bin_dir, error);
  if (error) return std::unexpected(UpdateError::io(paths.bin_dir, error));
  const fs::path bin = fs::canonical(paths.bin_dir, error);
  if (error) return std::unexpected(UpdateError::io(paths.bin_dir, error));
  const fs::path program_dest = bin / "zanvel";
  const fs::path manifest_path = install_manifest_path(paths.state_dir);
  auto plan = plan_linux_layout(unpacked_top, program, program_dest, paths, manifest_path);
  if (!plan) return std::unexpected(plan.error());
  const std::vector<fs::path> previous = read_install_manifest(manifest_path);
  if (auto replaced = replace_files_atomically(*plan); !replaced) return std::unexpected(replaced.error());
  remove_stale(previous, *plan, manifest_path, layout_names(program_dest, paths));
  LinuxInstallReport report{staged.candidate.version.text, program_dest, {}};
  for (const InstallFile& file : *plan) report.installed_files.push_back(file.dest);
  return report;
}

}  // namespace zanvel::updater
