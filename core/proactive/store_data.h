// The content of proactive.json: reminders, brief and nudge settings, the day each brief was last
// given and the delivered messages; its strict reader and its byte-exact compact writer. Plain
// values; safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::proactive {

struct Reminder {
  std::string id;
  std::string text;
  double at = 0;                // next due instant, seconds since 1970 UTC
  std::string repeat = "none";  // "none", "daily", "weekly"; any text reads
  std::optional<std::int64_t> every_minutes;
  bool prompt = false;

  friend bool operator==(const Reminder&, const Reminder&) = default;
};

struct ProactiveSettings {
  bool nudges = true;
  bool morning_brief = false;
  std::string morning_time = "08:45";
  bool evening_wrap = false;
  std::string evening_time = "16:45";

  friend bool operator==(const ProactiveSettings&, const ProactiveSettings&) = default;
};

struct ProactiveMessage {
  double at = 0;
  std::string kind;  // "reminder", "prompt", "morning", "evening", "nudge"
  std::string text;

  friend bool operator==(const ProactiveMessage&, const ProactiveMessage&) = default;
};

struct StoreData {
  std::vector<Reminder> reminders;
  ProactiveSettings settings;
  std::map<std::string, std::string> last_brief;  // brief name to local YYYY-MM-DD
  std::vector<ProactiveMessage> history;          // oldest first

  friend bool operator==(const StoreData&, const StoreData&) = default;
};

// The bytes parsed; the reason when they are not a store (syntax, a duplicate key, a wrong type,
// a missing required key).
std::expected<StoreData, std::string> parse_store_data(std::string_view bytes);

// The data as it stands in the file, or the default data when the file cannot be read or parsed.
StoreData read_store_data(const std::filesystem::path& path);

// One line of compact JSON in the fixed key order, no final newline.
std::string serialize_store_data(const StoreData& data);

}  // namespace zanvel::proactive
