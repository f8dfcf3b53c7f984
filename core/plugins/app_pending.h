// The companion app's pending stage: pending/zanvel-chat in the data folder holds the verified
// package, its signature, the signed store index its listing came from and, written last,
// VERSION. Only what is signed is trusted when it is applied: the listing and its version come
// from the index, the package must match the listing's digest and its own signature. Also the
// version rule, the running check over /proc and the installed version. Blocking file work; no
// locks.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/plugins/app_install.h"
#include "core/plugins/plugin_error.h"
#include "core/plugins/store_index.h"
#include "core/plugins/store_records.h"

namespace zanvel::plugins::app_stage {

inline constexpr std::string_view kStagedPackage = "package.tar.gz";
inline constexpr std::string_view kStagedSignature = "package.tar.gz.sig";
inline constexpr std::string_view kStagedIndex = "index.json";
inline constexpr std::string_view kStagedIndexSignature = "index.json.sig";

std::filesystem::path pending_listing_path(const std::filesystem::path& data_folder);

// The staged version, trimmed; none when VERSION cannot be read or is blank.
std::optional<std::string> read_pending_stage(const std::filesystem::path& data_folder);

// Creates `stage_folder` and writes the package and its signature there, the signed index that
// lists `listing`, then VERSION with the listing's version.
std::expected<void, PluginError> write_pending_stage(const std::filesystem::path& stage_folder, const Listing& listing,
                                                     const store::SignedDocument& index,
                                                     const app_install::VerifiedPackage& package);

// Removes the stage and only the files it is made of: VERSION first, so that from then on
// nothing is staged, then the others and the folder when nothing else is left in it. Links are
// removed, never followed; a failure to remove VERSION leaves the whole stage.
void remove_pending_stage(const std::filesystem::path& stage_folder);

// The companion app's listing in the stage's signed index: the index must verify with
// `release_key` and list the companion app. Its expiry is not looked at: the stage may wait for
// days while the app runs.
std::expected<Listing, PluginError> read_signed_listing(const std::filesystem::path& stage_folder,
                                                        const std::optional<std::string>& release_key);

// The staged package read once into memory, checked against the signed listing's digest for
// `platform` and its signature; none when the package or its signature is not there.
std::expected<std::optional<std::string>, PluginError> read_staged_package(
    const std::filesystem::path& stage_folder, const Listing& listing, StorePlatform platform,
    const std::optional<std::string>& release_key);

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

}  // namespace zanvel::plugins::app_stage
