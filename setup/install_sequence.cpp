#include "setup/install_sequence.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <limits>

#include <fmt/format.h>

#include "core/launch_at_login/launch_at_login.h"
#include "core/release/version.h"
#include "core/updater/desktop_entry.h"
#include "core/util/utf8.h"
#include "setup/created_folders.h"
#include "setup/install_paths.h"
#include "setup/place_files.h"
#include "setup/registration.h"
#include "setup/webkit_runtime.h"

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return util::utf8_lossy(path.string()); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t file_size_or_zero(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::expected<void, SetupError> prepare_folders(const InstallPaths& paths, CreatedFolders& folders) {
  if (auto made = folders.ensure(paths.install_dir); !made) {
    return std::unexpected(SetupError::file_operation("create install dir: " + os_error_text(made.error())));
  }
  std::vector<fs::path> others = {paths.bin_dir, paths.shortcut.parent_path(), paths.autostart.parent_path(),
                                  paths.config_home, paths.manifest.parent_path()};
  for (const fs::path& icon : paths.icons) others.push_back(icon.parent_path());
  for (const fs::path& folder : others) {
    if (auto made = folders.ensure(folder); !made) {
      return std::unexpected(SetupError::file_operation(fmt::format("create {}: {}", shown(folder), os_error_text(made.error()))));
    }
  }
  return {};
}

std::expected<void, SetupError> copy_program(const InstallPaths& paths, const Payload& payload, FolderFlushes& flushes) {
  if (auto written = write_file_atomic(paths.exe, payload.program.bytes, 0755, &flushes); !written) return written;
  for (std::size_t i = 0; i < paths.icons.size(); ++i) {
    if (auto written = write_file_atomic(paths.icons[i], payload.icons[i].bytes, 0644, &flushes); !written) return written;
  }
  return {};
}

// An install record that does not read is kept aside, never written over.
void keep_unreadable_record(const fs::path& file) {
  const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const fs::path aside = file.parent_path() / fmt::format("{}.bad-{}", file.filename().string(), stamp);
  std::error_code error;
  fs::rename(file, aside, error);
  if (error) std::fprintf(stderr, "keep %s: %s\n", shown(file).c_str(), os_error_text(error).c_str());
}

std::expected<void, SetupError> write_autostart(const InstallPaths& paths) {
  const bool on = launch_at_login_setting(paths.settings_file);
  launch_at_login::Registration registration{paths.config_home, paths.exe, paths.exe};
  auto written = launch_at_login::sync_registration(on ? launch_at_login::StartAtLogin::On : launch_at_login::StartAtLogin::Off,
                                                    registration);
  if (!written) return std::unexpected(SetupError::registration("autostart entry: " + written.error().message));
  return {};
}

// The menu entry: the program's name, icon, the zanvel: links and the window class.
std::expected<void, SetupError> create_shortcut(const InstallPaths& paths, FolderFlushes& flushes) {
  auto entry = updater::application_entry(paths.exe);
  if (!entry) return std::unexpected(SetupError::registration("menu entry: " + entry.error()));
  if (auto written = write_file_atomic(paths.shortcut, bytes_of(*entry), 0644, &flushes); !written) {
    return std::unexpected(SetupError::registration("menu entry: " + written.error().detail()));
  }
  refresh_mime_cache(paths.shortcut.parent_path());
  return {};
}

std::expected<void, SetupError> write_manifest(const InstallPaths& paths) {
  std::string text = shown(paths.exe) + "\n";
  for (const fs::path& icon : paths.icons) text += shown(icon) + "\n";
  text += shown(paths.shortcut) + "\n" + shown(paths.autostart) + "\n" + shown(paths.manifest) + "\n";
  if (auto written = write_file_atomic(paths.manifest, bytes_of(text), 0644); !written) {
    return std::unexpected(SetupError::file_operation("install manifest: " + written.error().detail()));
  }
  return {};
}

std::expected<void, SetupError> register_install(const InstallPaths& paths, InstallRecord record, bool record_unreadable,
                                                 FolderFlushes& flushes) {
  if (record_unreadable) keep_unreadable_record(paths.install_record);
  auto created = set_url_scheme(paths.mimeapps, &flushes);
  if (!created) return std::unexpected(created.error());
  record.created_mimeapps = record.created_mimeapps || *created;
  if (auto written = write_install_record(paths.install_record, record, &flushes); !written) return written;
  return write_autostart(paths);
}

}  // namespace

std::expected<InstallOutcome, SetupError> install_sequence(const Reporter& report, bool force_webkit_missing,
                                                           const SetupContext& context) {
  report(0.05f, "Verifying package integrity...");
  // The web view library loads while the payload is hashed; only its answer waits for step 4.
  std::future<std::optional<std::string>> webkit_answer;
  if (!force_webkit_missing) webkit_answer = std::async(std::launch::async, context.detect_webkit);
  if (auto verified = verify_payload(*context.payload); !verified) return std::unexpected(verified.error());
  auto paths = resolve_paths();
  if (!paths) return std::unexpected(paths.error());
  const auto earlier = read_install_record(paths->install_record);
  const std::optional<InstallRecord> previous = earlier ? *earlier : std::nullopt;
  InstallOutcome outcome;
  outcome.program = paths->exe;
  outcome.mode = install_mode(previous ? previous->display_version : std::nullopt, context.version);

  report(0.12f, "Checking WebKitGTK Runtime...");
  const std::optional<std::string> webkit = force_webkit_missing ? std::nullopt : webkit_answer.get();
  if (!webkit) return std::unexpected(webkit_missing_error());
  outcome.note = fmt::format("WebKitGTK already installed ({})", *webkit);

  auto running = find_running_app(paths->exe);
  if (!running) return std::unexpected(running.error());
  if (!running->empty()) {
    running->clear();
    report(0.5f, "Closing running Zanvel...");
    auto closed = close_running_app(paths->exe, context.close_timings);
    if (!closed) return std::unexpected(closed.error());
    outcome.closed_running = *closed;
  }

  report(0.6f, "Preparing install folder...");
  CreatedFolders folders(previous ? previous->created_folders : std::vector<fs::path>{});
  if (auto prepared = prepare_folders(*paths, folders); !prepared) return std::unexpected(prepared.error());

  report(0.7f, "Copying Zanvel...");
  // The manifest is flushed first, so that whatever follows it can be undone; the other files'
  // folders are flushed together at the end.
  if (auto manifest = write_manifest(*paths); !manifest) return std::unexpected(manifest.error());
  FolderFlushes flushes;
  // The uninstaller is copied while the program and its icons are written and flushed.
  UninstallerCopy uninstaller(paths->setup_copy, context.self, context.self_image);
  if (auto copied = copy_program(*paths, *context.payload, flushes); !copied) return std::unexpected(copied.error());

  report(0.82f, "Registering uninstaller...");
  if (auto copied = uninstaller.place(&flushes); !copied) return std::unexpected(copied.error());
  std::uint64_t bytes = saturating_add(context.payload->program.bytes.size(), context.payload->icon_bytes());
  bytes = saturating_add(bytes, file_size_or_zero(paths->setup_copy));
  InstallRecord record;
  record.registration = registration_record(*paths, context.version, bytes);
  record.created_folders = folders.folders();
  record.created_mimeapps = previous && previous->created_mimeapps;

  report(0.9f, "Writing shortcuts and startup...");
  if (auto registered = register_install(*paths, std::move(record), !earlier, flushes); !registered) {
    return std::unexpected(registered.error());
  }
  if (auto shortcut = create_shortcut(*paths, flushes); !shortcut) return std::unexpected(shortcut.error());
  flushes.flush();
  refresh_icon_cache(paths->icon_theme());

  report(1.0f, "Zanvel is ready");
  return outcome;
}

void install_worker(EventSender sender, bool force_webkit_missing, const SetupContext& context) {
  const Reporter report = [&sender](float fraction, std::string_view text) {
    send_worker_event(sender, WorkerEvent::progress(fraction, std::string(text)));
  };
  auto outcome = install_sequence(report, force_webkit_missing, context);
  if (outcome) {
    send_worker_event(sender, WorkerEvent::finished(outcome->program));
  } else {
    send_worker_event(sender, WorkerEvent::failed(outcome.error().exit_code(), outcome.error().display()));
  }
}

}  // namespace zanvel::installer
