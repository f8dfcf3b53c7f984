// Installing a staged Linux release into the user's folders. The archive, as the bytes that were
// verified, is unpacked under strict rules straight into temporaries beside their destinations;
// an install journal in <state>/zanvel names every file the install makes before it makes it;
// then each of the program, the icons, two desktop entries and the install manifest is replaced
// by one rename over it, and the files the previous install placed and this one does not go. An
// install cut short (a kill, a power cut) is rolled back before its commit and finished after it,
// by the next install or by finish_interrupted_install at start, leaving nothing behind. A journal
// is obeyed only when it is this user's own, writable by no one else, and names nothing but the
// layout's files and their temporaries and backups; any other is kept aside as "<name>.bad-<time>".
// Blocking; runs on the caller's thread. Installs and recoveries run one at a time: within a
// process they wait for each other, and across the processes that share the state folder
// (install.lock) another one under way refuses them.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/updater/desktop_entry.h"
#include "core/updater/release_url.h"
#include "core/updater/staged_release.h"
#include "core/updater/update_error.h"

namespace zanvel::updater {

struct LinuxInstallPaths {
  std::filesystem::path bin_dir;
  std::filesystem::path data_dir;
  std::filesystem::path config_dir;
  std::filesystem::path state_dir;
  // The autostart entry is written hidden while starting at login is off.
  StartAtLogin start_at_login = StartAtLogin::On;

  // ~/.local/bin and the XDG data, config and state homes (each only when absolute, else its
  // default under HOME); none when HOME is not absolute.
  static std::expected<LinuxInstallPaths, UpdateError> for_user();
};

struct LinuxInstallReport {
  std::string version;
  std::filesystem::path bin_path;
  std::vector<std::filesystem::path> installed_files;

  std::string debug() const;
};

// Called after every file-system step of an install with the step's name; an error it returns
// fails that step as the system's would. Tests cut installs short with it.
using InstallStepHook = std::function<std::error_code(std::string_view step)>;

// Installs `archive`, the staged release's bytes.
std::expected<LinuxInstallReport, UpdateError> install_linux_release(const StagedRelease& staged, std::string_view archive,
                                                                     const LinuxInstallPaths& paths,
                                                                     std::uint64_t max_unpacked_bytes = kMaxUnpackedBytes,
                                                                     const InstallStepHook& after_step = {});

// Rolls back or finishes an install that was cut short and removes what it left; nothing to do
// when none was. A temporary gone after the commit point undoes the install and is its error.
std::expected<void, UpdateError> finish_interrupted_install(const LinuxInstallPaths& paths,
                                                            const InstallStepHook& after_step = {});

// <state>/zanvel/install-journal.txt: there only while an install runs or was cut short.
std::filesystem::path install_journal_path(const std::filesystem::path& state_dir);

// The paths a manifest names; empty when it is missing or not UTF-8 text.
std::vector<std::filesystem::path> read_install_manifest(const std::filesystem::path& manifest);

namespace archive {
UpdateError size_overflow_error();
UpdateError invalid_symlink_error(const std::string& os_error);
}  // namespace archive

}  // namespace zanvel::updater
