// The file-system steps every companion-app install shares: the executable's name in a package,
// the VERSION file, the safe unpack of a gzip tar package into a fresh folder beside the app's
// final place, and the move of an unpacked app into place with a backup and a rollback. Blocking
// file work on the calling thread; no locks.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/plugins/plugin_error.h"
#include "core/plugins/store_records.h"
#include "core/util/scratch_folder.h"

namespace zanvel::plugins::app_stage {

// The most file bytes one package may unpack to.
inline constexpr std::uint64_t kUnpackLimit = 1ull << 30;

// "zanvel-chat" for the companion app's listing, else the listing id.
std::string package_app_name(const Listing& listing);

// VERSION in `folder`: the version and a line feed.
std::expected<void, PluginError> write_version_file(const std::filesystem::path& folder, std::string_view version);

// An unpacked package: the temporary folder (removed with the value) and the app root inside it.
struct UnpackedPackage {
  util::ScratchFolder folder;
  std::filesystem::path app_root;
};

// Unpacks `package` into ".zanvel-app-stage-XXXXXX" inside `parent`: no absolute or ".." names,
// no links other than relative symbolic ones that stay inside, no devices, nothing written
// through a link, modes kept within 0755, at most kUnpackLimit bytes. The package's executable
// must be there; the VERSION file is written into the app root.
std::expected<UnpackedPackage, PluginError> extract_package(const Listing& listing, std::string_view package,
                                                            const std::filesystem::path& parent,
                                                            std::uint64_t unpack_limit = kUnpackLimit);

// Moves `source` to `destination`, keeping a folder already there as a backup until the move
// has succeeded and putting it back when the move fails.
std::expected<void, PluginError> swap_into_place(const std::filesystem::path& source,
                                                 const std::filesystem::path& destination);

}  // namespace zanvel::plugins::app_stage
