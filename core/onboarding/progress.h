// Whether the onboarding was finished, kept in <home>/onboarding.json across restarts. A plain
// value; its holder serialises access (the onboarding bridge keeps it behind a mutex).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zanvel::onboarding {

inline constexpr std::string_view kProgressFileName = "onboarding.json";

struct ProgressError {
  std::filesystem::path path;
  std::string message;
};

struct OnboardingProgress {
  bool memorySeeded = false;
  // Whole seconds since the Unix epoch; none while the onboarding has not been finished.
  std::optional<std::uint64_t> completedAt;
  std::filesystem::path path;

  // The record in `path`, or the defaults when the file is missing or does not read. A file that
  // exists but does not read is first moved aside (logged), so that no later save writes over it.
  static OnboardingProgress load(std::filesystem::path path);
  // Writes the file through "<name>.json.tmp" and a rename, creating the folder when missing.
  std::expected<void, ProgressError> save() const;
  // completedAt = now in whole seconds, at least 1.
  void mark_completed(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
};

// The file's text: two-space indent, one key a line, no final line break.
std::string write_progress(const OnboardingProgress& progress);
// The record a file's text holds, or none when it does not read by the file's rules.
std::optional<OnboardingProgress> read_progress(std::string_view text);
// Seconds since the epoch at `now`, never below 1.
std::uint64_t completion_time(std::chrono::system_clock::time_point now);

}  // namespace zanvel::onboarding
