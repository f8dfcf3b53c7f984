#include "core/updater/release_state.h"

#include <fmt/format.h>

#include "core/release/highest_seen.h"

namespace zanvel::updater {
namespace {

constexpr std::string_view kSequenceKey = "manifestSequence";

}  // namespace

std::filesystem::path release_state_path(const std::filesystem::path& home) { return home / "updater-state.json"; }

std::expected<void, UpdateError> check_freshness(const VerifiedRelease& release, const std::filesystem::path& state_folder,
                                                 std::chrono::system_clock::time_point now) {
  if (release.expires <= std::chrono::time_point_cast<std::chrono::seconds>(now)) {
    return std::unexpected(UpdateError::invalid_manifest(
        fmt::format("the release manifest expired at {}", release.manifest.expires.value)));
  }
  if (state_folder.empty()) return {};
  const std::filesystem::path path = release_state_path(state_folder);
  auto highest = release::read_highest_seen("updater", path, kSequenceKey);
  if (!highest) return std::unexpected(UpdateError::io(path, highest.error().code));
  const std::uint64_t sequence = release.manifest.sequence.value;
  if (sequence < *highest) {
    return std::unexpected(UpdateError::invalid_manifest(
        fmt::format("release manifest sequence {} is older than sequence {} seen before", sequence, *highest)));
  }
  if (sequence == *highest) return {};
  if (auto written = release::record_highest_seen(path, kSequenceKey, sequence); !written) {
    return std::unexpected(UpdateError::io(path, written.error().code));
  }
  return {};
}

}  // namespace zanvel::updater
