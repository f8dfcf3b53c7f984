// Installing a staged Linux release into the user's folders: the archive unpacked under strict
// rules into a private temporary folder, the program, icons, two desktop entries and the install
// manifest placed all or nothing, then the files the previous install placed and this one does
// not removed. Blocking; runs on the caller's thread. Two installs into the same folders at once
// are not coordinated.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/updater/desktop_entry.h"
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

struct InstallFile {
  std::filesystem::path dest;
  std::string contents;
  unsigned mode = 0644;
};

struct LinuxInstallReport {
  std::string version;
  std::filesystem::path bin_path;
  std::vector<std::filesystem::path> installed_files;

  std::string debug() const;
};

std::expected<LinuxInstallReport, UpdateError> install_linux_release(const StagedRelease& staged,
                                                                     const LinuxInstallPaths& paths,
                                                                     std::uint64_t max_unpacked_bytes = 536'870'912);

std::expected<std::vector<InstallFile>, UpdateError> plan_linux_layout(const std::filesystem::path& top,
                                                                       const std::filesystem::path& program,
                                                                       const std::filesystem::path& program_dest,
                                                                       const LinuxInstallPaths& paths,
                                                                       const std::filesystem::path& manifest_path);

// The paths a manifest names; empty when it is missing or not UTF-8 text.
std::vector<std::filesystem::path> read_install_manifest(const std::filesystem::path& manifest);

// Every destination gets its new contents, or every destination stays as it was.
std::expected<void, UpdateError> replace_files_atomically(const std::vector<InstallFile>& files);

namespace archive {
UpdateError size_overflow_error();
UpdateError invalid_symlink_error(const std::string& os_error);
}  // namespace archive

}  // namespace zanvel::updater
