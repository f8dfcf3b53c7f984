// What the updater reads from the settings and the build: the release service's client, the
// trust key, autoUpdate, the away threshold and the build the user skipped. Reads only; safe from
// any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "core/settings/settings_store.h"
#include "core/updater/artifact.h"
#include "core/updater/release_http.h"

namespace zanvel::updater_service {

// The built-in release key as 32 raw bytes: MissingReleaseKey when the build embeds none,
// InvalidPublicKey when its text is no Ed25519 public key.
std::expected<std::string, updater::UpdateError> release_key_from_pem(std::string_view pem);
std::expected<std::string, updater::UpdateError> built_in_release_key();

// The client for "updateURL" (missing or empty: the built-in base), this build's OS and
// architecture, and `release_key` (raw; empty is MissingReleaseKey, before any request); the
// highest manifest sequence accepted is kept in `home`.
std::expected<updater::UpdaterClient, updater::UpdateError> updater_config(const settings::SettingsStore& settings,
                                                                          const std::filesystem::path& home,
                                                                          boost::asio::any_io_executor executor,
                                                                          const std::string& release_key);

// Only a value that reads as false turns "autoUpdate" off.
bool auto_update_on(const settings::SettingsStore& settings);

// "agentIdleThresholdSeconds" when it reads as a number above 0, else 120 seconds.
std::chrono::duration<double> idle_threshold(const settings::SettingsStore& settings);

// "skippedUpdateBuild" read as the updates page reads it: a text (the override first) trimmed and
// read as a signed decimal, a stored whole number as it is, anything else 0; none when the key is
// neither overridden nor stored.
std::optional<std::int64_t> skipped_update_build(const settings::SettingsStore& settings);

// A build number as the updates page compares it: above the signed 64-bit range it counts as 0.
std::int64_t comparable_build(std::uint64_t build);

// Whether the user skipped this release's build.
bool is_skipped(const settings::SettingsStore& settings, const updater::ReleaseCandidate& candidate);

}  // namespace zanvel::updater_service
