// The file-system steps every companion-app install shares: the executable's name in a package,
// the VERSION file, the safe unpack of a gzip tar package into a fresh folder beside the app's
// final place, the move of an unpacked app into place in one step, and the removal of what
// interrupted installs left. Blocking file work on the calling thread; no locks.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/plugins/plugin_error.h"
#include "core/plugins/store_records.h"
#include "core/util/held_scratch_folder.h"

namespace zanvel::plugins::app_stage {

// The most file bytes one package may unpack to.
inline constexpr std::uint64_t kUnpackLimit = 1ull << 30;

// "zanvel-chat" for the companion app's listing, else the listing id.
std::string package_app_name(const Listing& listing);

// VERSION in `folder`: the version and a line feed.
std::expected<void, PluginError> write_version_file(const std::filesystem::path& folder, std::string_view version);

// The prefix of the folders an unpack works in, beside the app's final place.
inline constexpr std::string_view kWorkPrefix = ".zanvel-app-stage-";

// An unpacked package: the work folder (held while it lives, removed with the value) and the app
// root inside it.
struct UnpackedPackage {
  util::HeldScratchFolder folder;
  std::filesystem::path app_root;
};

// Unpacks the package bytes into a held ".zanvel-app-stage-XXXXXX" inside
// `parent`: no absolute or ".." names, no links other than relative symbolic ones that resolve
// inside the app root, no devices, nothing written through a link, modes kept within 0755, at
// most kUnpackLimit bytes. The package's executable must be there; the VERSION file is written
// into the app root, and everything is flushed to disk.
std::expected<UnpackedPackage, PluginError> extract_package(const Listing& listing, std::string_view package,
                                                            const std::filesystem::path& parent,
                                                            std::uint64_t unpack_limit = kUnpackLimit);

// Puts the folder `source` at `destination` in one rename: to a free name, or exchanged with the
// folder already there, which then lies at `source` and is removed. Anything else at
// `destination` (a file, a link) is refused and left as it is.
std::expected<void, PluginError> swap_into_place(const std::filesystem::path& source,
                                                 const std::filesystem::path& destination);

// Removes from `parent` what interrupted installs left: work folders that no live install holds,
// and the backups of an older move (".<name>.zanvel-bak.<pid>"), each put back where its folder
// is missing.
void remove_install_leftovers(const std::filesystem::path& parent);

// Called after each file-system step of an unpack, a move or a stage's removal with the step's
// name, so that tests can stop an install part-way; none by default.
using StepObserver = void (*)(std::string_view step);
void observe_steps(StepObserver observer);
// Tells the observer that `step` is done.
void report_step(std::string_view step);

}  // namespace zanvel::plugins::app_stage
