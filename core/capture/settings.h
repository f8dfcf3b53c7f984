// capture.json in the home folder: the apps and sites never captured and the pause, plus the
// "pause_capture" tool. Writers in this process load, change and save under one lock, so two
// changes never undo each other; the capture service only reads. Safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::capture {

// An indefinite pause: 2100-01-01T00:00:00 UTC.
inline constexpr double kPausedForever = 4102444800.0;

struct CaptureSettings {
  std::vector<std::string> ignored;
  std::optional<double> paused_until;

  friend bool operator==(const CaptureSettings&, const CaptureSettings&) = default;
};

// Seconds since 1970 UTC with the fraction kept; a clock before 1970 reads 0.0.
double wall_seconds();

// Capture is paused while `now` is strictly before pausedUntil.
bool is_paused(const CaptureSettings& settings, double now);

}  // namespace zanvel::capture

namespace zanvel::capture::settings {

std::filesystem::path file_of(const std::filesystem::path& home);

// The settings of capture.json text; none when the text does not read.
std::optional<CaptureSettings> parse(std::string_view text);

// {"ignored":[...],"pausedUntil":...} with no white space.
std::string serialise(const CaptureSettings& settings);

struct LoadError {
  enum class Kind {
    Unreadable,    // the file exists but could not be read
    NotSettings,   // it read but holds no capture settings
  };
  Kind kind;
  std::string message;  // names the file; never holds its content
};

// The settings of capture.json, the defaults when there is none. A file that exists but does
// not read or holds no capture settings is an error: nothing may capture on a guess.
std::expected<CaptureSettings, LoadError> load(const std::filesystem::path& home);

// Replaces capture.json atomically, owner-only; false after a failure, which is logged. A file
// there that holds no capture settings is kept aside first; one that could not be read (or
// kept aside) is left alone and the save fails.
bool save(const CaptureSettings& settings, const std::filesystem::path& home);

// Load, `change`, save, all under the writers' lock; the result of save. A file that holds no
// capture settings is kept aside and `change` applies to the defaults; one that could not be
// read fails the update and stays as it is.
bool update(const std::filesystem::path& home, const std::function<void(CaptureSettings&)>& change);

// The executor of "pause_capture": {"paused": bool} or {"error": ...}.
nlohmann::json pause_tool(const std::filesystem::path& home, const nlohmann::json& args);

}  // namespace zanvel::capture::settings
