// The companion app's pending stage: pending/zanvel-chat in the data folder holds the verified
// package, its signature, the listing and, written last, VERSION. Also the version rule, the
// running check over /proc and the installed version. Blocking file work; no locks.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugins/app_install.h"
#include "core/plugins/plugin_error.h"
#include "core/plugins/store_records.h"

namespace zanvel::plugins::app_stage {

inline constexpr std::string_view kStagedPackage = "package.tar.gz";
inline constexpr std::string_view kStagedSignature = "package.tar.gz.sig";

std::filesystem::path pending_listing_path(const std::filesystem::path& data_folder);

// The staged version, trimmed; none when VERSION cannot be read or is blank.
std::optional<std::string> read_pending_stage(const std::filesystem::path& data_folder);

// Creates `stage_folder`, moves the package file into it (from the same file system), writes its
// signature and listing.json there, then VERSION.
std::expected<void, PluginError> write_pending_stage(const std::filesystem::path& stage_folder, const Listing& listing,
                                                     app_install::VerifiedPackage package);

// True only when both versions parse and the staged one orders after the installed one: a text
// that does not parse never replaces anything.
bool staged_version_is_newer(std::string_view installed, std::string_view staged);

// Whether a process of this user runs "zanvel-chat" or "zanvel-agents-chat", read from `proc`.
bool companion_app_running(const std::filesystem::path& proc = "/proc");

// The listing that stands in when the stage's listing.json does not read.
Listing companion_app_listing(std::string version);

// The installed app's VERSION, else the listing's version; none when it is not installed.
std::optional<std::string> installed_app_version(const Listing& listing, StorePlatform platform,
                                                 const InstallEnvironment& environment);

// The stage's listing.json, or none when it is missing or does not read.
std::optional<Listing> read_staged_listing(const std::filesystem::path& stage_folder);

}  // namespace zanvel::plugins::app_stage
