// The user's preferences: settings.json in the home folder held in memory for the whole process,
// with command-line overrides consulted first and never saved, and a broadcast of voice-related
// change notices. Safe to use from any thread; reads run in parallel, writes rewrite the file
// after the map lock is released.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/home/home.h"
#include "core/runtime/broadcast.h"

namespace zanvel::settings {

using OverrideMap = std::map<std::string, std::string>;

enum class SettingsChange : std::uint8_t {
  VoiceLanguage = 0,
  WakeWord = 1,
  WakePhrase = 2,
  SpeechEngine = 3,
};

class SettingsStore {
 public:
  // Reads home / "settings.json" (missing is empty; any non-object value is empty, the file first
  // kept aside as "settings.json.bad-<timestamp>"). Io or Json errors name the file, and then
  // nothing is written. Once open, stale temporary files of interrupted writes in `home` go.
  static std::expected<std::shared_ptr<SettingsStore>, home::HomeError> open(
      const std::filesystem::path& home, OverrideMap overrides);

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The override when there is one (even empty), else a stored JSON string.
  std::optional<std::string> get_string(std::string_view key) const;
  // The override parsed as a boolean text, else a stored boolean, 0/1 or boolean text.
  std::optional<bool> get_flag(std::string_view key) const;
  // The override parsed as a number, else a stored number or number text.
  std::optional<double> get_number(std::string_view key) const;
  // The value settings.json holds under `key`, of any JSON type (null included); overrides are not
  // looked at.
  std::optional<nlohmann::json> get_stored(std::string_view key) const;

  // Stores the value (none removes the key) and rewrites the file. The in-memory change stands
  // even when the write fails.
  std::expected<void, home::HomeError> set(std::string_view key,
                                           std::optional<nlohmann::json> value);

  // Broadcasts one notice without waiting; dropped when nobody subscribed.
  void notify(SettingsChange change);
  runtime::BroadcastSender<SettingsChange>& changes() { return changes_; }

  const std::filesystem::path& path() const { return path_; }

 private:
  SettingsStore(std::filesystem::path path, nlohmann::json values, OverrideMap overrides);

  const std::string* find_override(std::string_view key) const;
  std::expected<void, home::HomeError> save(const nlohmann::json& snapshot,
                                            std::uint64_t generation);

  const std::filesystem::path path_;
  const OverrideMap overrides_;

  mutable std::shared_mutex values_mutex_;
  nlohmann::json values_;               // an object, guarded by values_mutex_
  std::uint64_t taken_generation_ = 0;  // copies taken so far, guarded by values_mutex_

  // Orders file writes: a copy older than the one already on disk is never moved into place.
  std::mutex file_mutex_;
  std::uint64_t saved_generation_ = 0;  // guarded by file_mutex_

  runtime::BroadcastSender<SettingsChange> changes_;
};

// "1", "yes", "true", "<true/>" and "0", "no", "false", "<false/>", trimmed, ASCII case ignored.
std::optional<bool> parse_bool_text(std::string_view text);

// Who may override security settings from the command line.
enum class OverrideScope { Desktop, Selftest };

// "-key value" pairs; the last pair for a key wins. In Desktop scope overrides of security
// settings are refused. Each accepted or refused key is logged, never its value.
OverrideMap parse_setting_overrides(const std::vector<std::string>& args, OverrideScope scope);

// Typed accessors; the setters return what SettingsStore::set returns.
std::expected<void, home::HomeError> set_trimmed(SettingsStore& store, std::string_view key,
                                                 std::string_view text);
std::string wake_phrase(const SettingsStore& store);
std::expected<void, home::HomeError> set_wake_phrase(SettingsStore& store, std::string_view text);
bool speech_engine_is_apple(const SettingsStore& store);
std::expected<void, home::HomeError> set_speech_engine(SettingsStore& store, bool apple);
std::expected<void, home::HomeError> set_voice_language(SettingsStore& store,
                                                        std::string_view text);
std::expected<void, home::HomeError> set_github_username(SettingsStore& store,
                                                         std::string_view text);
std::expected<void, home::HomeError> set_rules_text(SettingsStore& store, std::string_view key,
                                                    std::string_view text,
                                                    std::string_view default_text);

}  // namespace zanvel::settings
