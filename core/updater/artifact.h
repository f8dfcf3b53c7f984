// Which release this installation may take: the running build, the version gate, and the one
// artifact of this platform with its name, URL, digest and size checked. Pure functions; safe
// from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/url/url.hpp>

#include "core/updater/manifest.h"
#include "core/updater/release_url.h"
#include "core/updater/update_error.h"

namespace zanvel::updater {

// The build number of this program; 0 stands for a build without one.
inline constexpr std::uint64_t kBuildNumber = 808;

struct RunningBuild {
  Version version;
  std::uint64_t build = 0;
  std::string commit;

  // This program: kVersionText and kBuildNumber.
  static RunningBuild current();
};

struct ReleaseCandidate {
  Version version;
  std::uint64_t build = 0;
  std::string commit;
  std::vector<std::string> notes;
  TargetPlatform platform;
  std::string filename;
  boost::urls::url url;
  boost::urls::url sigUrl;
  std::string sha256;
  std::uint64_t size = 0;
};

std::expected<Version, UpdateError> parse_version(std::string_view text);
using release::compare_versions;

std::string format_version_label(const RunningBuild& running);

// The release against the running build: greater when the release is newer (its build number
// breaking ties between equal versions when the running build has one).
std::strong_ordering release_order(const VerifiedRelease& release, const RunningBuild& running);

std::expected<ReleaseCandidate, UpdateError> select_artifact(VerifiedRelease release, const RunningBuild& running,
                                                             TargetOs os, TargetArch arch,
                                                             const UpdaterConfig& config,
                                                             std::uint64_t max_download_bytes);

// "Zanvel 0.1.8 (build 809) is available. [View update](zanvel://updates)".
std::string update_notice(const ReleaseCandidate& candidate);

// <folder>/zanvel/install-manifest.txt.
std::filesystem::path install_manifest_path(const std::filesystem::path& folder);

}  // namespace zanvel::updater
