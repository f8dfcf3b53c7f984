// Making the installed assistant known to the desktop for this user: the install record
// (install.json, the uninstall entry's values by name), the autostart entry that follows the
// setting "launchAtLogin", and the handler of "zanvel:" links in mimeapps.list.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "setup/install_paths.h"
#include "setup/place_files.h"
#include "setup/setup_error.h"

namespace zanvel::installer {

inline constexpr std::string_view kSchemeKey = "x-scheme-handler/zanvel";
inline constexpr std::string_view kEntryName = "zanvel.desktop";

struct RegistrationRecord {
  std::string display_name = "Zanvel";
  std::string display_version;
  std::string publisher = "Norvagen AS";
  std::string install_location;
  std::string display_icon;
  std::string uninstall_string;
  std::string quiet_uninstall_string;
  std::uint32_t estimated_size = 1;  // KiB
};

// What install.json holds beside the record: what the install made that was not there.
struct InstallRecord {
  RegistrationRecord registration;
  std::optional<std::string> display_version;  // as read back; none when not a text
  std::vector<std::filesystem::path> created_folders;
  bool created_mimeapps = false;
};

// Bytes to KiB, rounded up, at least 1, at most 2^32 - 1.
std::uint32_t estimated_size_kib(std::uint64_t bytes);

RegistrationRecord registration_record(const InstallPaths& paths, std::string_view version, std::uint64_t installed_bytes);

// The file's record; none when it is missing; an error when it is there but does not read.
std::expected<std::optional<InstallRecord>, std::string> read_install_record(const std::filesystem::path& file);

// The installed version text, none when there is no readable record or it names no text.
std::optional<std::string> installed_version(const InstallPaths& paths);

std::expected<void, SetupError> write_install_record(const std::filesystem::path& file, const InstallRecord& record,
                                                     FolderFlushes* later = nullptr);

// "launchAtLogin" of settings.json read as the settings store reads a flag (false, 0, "false"
// off); missing, unreadable or anything else reads as on.
bool launch_at_login_setting(const std::optional<std::filesystem::path>& settings_file);

// Sets the scheme's default in [Default Applications], other keys kept; true when the file was
// made here. A file that is there but does not read is left as it is: a Registration error.
std::expected<bool, SetupError> set_url_scheme(const std::filesystem::path& mimeapps, FolderFlushes* later = nullptr);

// Takes the scheme's default out again when it still names the entry; the file goes when the
// install made it and nothing else is left in it.
std::expected<void, SetupError> remove_url_scheme(const std::filesystem::path& mimeapps, bool created_here);

// Refreshes mimeinfo.cache of the applications folder when there is one (none is made).
void refresh_mime_cache(const std::filesystem::path& applications);

// Tells the desktop the theme's icons changed: the theme folder's time is renewed, then its
// icon-theme.cache rebuilt when it has one (none is made). A theme folder that is gone is left.
void refresh_icon_cache(const std::filesystem::path& theme);

}  // namespace zanvel::installer
