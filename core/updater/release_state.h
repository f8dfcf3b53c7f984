// What the update check keeps between runs: the highest manifest sequence it accepted, in
// <home>/updater-state.json (owner-only), so that an older signed manifest, or one past its
// expiry, is refused instead of reading as "up to date". Blocking file work, small; the two
// checks of one process (the schedule's and the updates page's) may race, and the later write wins.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>

#include "core/updater/manifest.h"
#include "core/updater/update_error.h"

namespace zanvel::updater {

// <home>/updater-state.json.
std::filesystem::path release_state_path(const std::filesystem::path& home);

// Refuses a manifest that expired at or before `now`, or whose sequence is lower than the highest
// one kept in `state_folder`; records a higher one. An empty `state_folder` checks only the expiry.
std::expected<void, UpdateError> check_freshness(const VerifiedRelease& release, const std::filesystem::path& state_folder,
                                                 std::chrono::system_clock::time_point now);

}  // namespace zanvel::updater
