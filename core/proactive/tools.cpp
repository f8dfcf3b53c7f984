#include "core/proactive/tools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "core/files/unicode_text.h"
#include "core/proactive/brief_time.h"
#include "core/util/crypto.h"
#include "core/util/text.h"

namespace zanvel::proactive::tools {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kCouldNotSave = "Could not save proactive settings.";
constexpr std::string_view kReminderPattern = "%Y-%m-%d %H:%M";
constexpr std::string_view kHistoryPattern = "%Y-%m-%d %H:%M:%S";

Json error(std::string_view text) { return Json{{"error", text}}; }

// The value of `key` unless it is missing or null.
const Json* present(const Json& args, std::string_view key) {
  const auto found = args.find(key);
  if (found == args.end() || found->is_null()) return nullptr;
  return &*found;
}

// A JSON integer of at least 1 that fits a signed 64-bit number.
std::optional<std::int64_t> positive_whole(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number < 1 || number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 1) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::string> string_of(const Json& args, std::string_view key) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

struct DueTime {
  double at = 0;
};

std::expected<DueTime, Json> due_time(const Json& args, double now, time::Zone zone) {
  const Json* when = present(args, "when");
  const Json* minutes = present(args, "in_minutes");
  if ((when == nullptr) == (minutes == nullptr)) return std::unexpected(error("Provide either when or in_minutes, not both."));
  if (when != nullptr) {
    const auto instant = when->is_string() ? time::parse_local_time(when->get<std::string>(), zone) : std::nullopt;
    if (!instant) return std::unexpected(error("Use a valid local time in YYYY-MM-DD HH:mm format."));
    if (static_cast<double>(*instant) <= now) return std::unexpected(error("The reminder time must be in the future."));
    return DueTime{static_cast<double>(*instant)};
  }
  const auto count = positive_whole(*minutes);
  if (!count) return std::unexpected(error("Use positive whole minutes for in_minutes."));
  return DueTime{now + 60.0 * static_cast<double>(*count)};
}

Json set_reminder(ProactiveStore& store, const Json& args, double now) {
  const auto text = string_of(args, "text");
  const std::string_view trimmed = text ? util::trim_whitespace(*text) : std::string_view{};
  if (trimmed.empty()) return error("Provide reminder text.");
  const time::Zone zone = store.zone();
  auto due = due_time(args, now, zone);
  if (!due) return std::move(due.error());
  std::string repeat = "none";
  if (const Json* value = present(args, "repeat")) {
    if (!value->is_string() || (*value != "none" && *value != "daily" && *value != "weekly")) {
      return error("Use none, daily, or weekly for repeat.");
    }
    repeat = value->get<std::string>();
  }
  std::optional<std::int64_t> every;
  if (const Json* value = present(args, "every_minutes")) {
    every = repeat == "none" ? positive_whole(*value) : std::nullopt;
    if (!every) return error("Use positive whole minutes for every_minutes without daily or weekly repeat.");
  }
  bool prompt = false;
  if (const Json* value = present(args, "prompt")) {
    if (!value->is_boolean()) return error("Use true or false for prompt.");
    prompt = value->get<bool>();
  }
  auto id = util::uuid_v4();
  if (!id) return error(kCouldNotSave);
  Reminder reminder{*id, std::string(trimmed), due->at, std::move(repeat), every, prompt};
  const bool saved = store.change([&reminder](StoreData& data) {
    data.reminders.push_back(reminder);
    return true;
  });
  if (!saved) return error(kCouldNotSave);
  return Json{{"id", reminder.id}, {"when", time::format_local(reminder.at, kReminderPattern, zone)}};
}

Json list_reminders(ProactiveStore& store) {
  const time::Zone zone = store.zone();
  Json list = Json::array();
  for (const Reminder& reminder : store.reminders()) {
    Json entry{{"id", reminder.id},
               {"text", reminder.text},
               {"when", time::format_local(reminder.at, kReminderPattern, zone)},
               {"repeat", reminder.repeat},
               {"prompt", reminder.prompt}};
    if (reminder.every_minutes) entry["every_minutes"] = *reminder.every_minutes;
    list.push_back(std::move(entry));
  }
  return Json{{"reminders", std::move(list)}};
}

Json cancel_reminder(ProactiveStore& store, const Json& args) {
  const auto id = string_of(args, "id");
  const auto text = string_of(args, "text");
  if (id.has_value() == text.has_value()) return error("Provide either a reminder id or its exact text.");
  std::vector<std::string> matches;
  for (const Reminder& reminder : store.reminders()) {
    if (id ? reminder.id == *id : reminder.text == *text) matches.push_back(reminder.id);
  }
  if (matches.empty()) return error("No matching reminder.");
  if (matches.size() > 1) return error("Multiple reminders match; cancel by id.");
  if (!store.cancel_reminder(matches.front())) return error(kCouldNotSave);
  return Json{{"cancelled", true}, {"id", matches.front()}};
}

Json nudge_history(ProactiveStore& store, const Json& args) {
  const auto query_text = string_of(args, "query");
  const std::string query = query_text ? files::to_lower(util::trim_whitespace(*query_text)) : std::string{};
  const time::Zone zone = store.zone();
  const auto history = store.history();
  Json list = Json::array();
  for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
    if (!query.empty() && files::to_lower(entry->text).find(query) == std::string::npos) continue;
    list.push_back(
        Json{{"at", time::format_local(entry->at, kHistoryPattern, zone)}, {"kind", entry->kind}, {"text", entry->text}});
  }
  return Json{{"history", std::move(list)}};
}

// One brief's switch and time from the arguments; the error reply when either is wrong.
std::optional<Json> read_brief(const Json& args, const std::string& name, bool& on, std::string& at) {
  if (const Json* value = present(args, name)) {
    if (!value->is_boolean()) return error("Use true or false for " + name + ".");
    on = value->get<bool>();
  }
  if (const Json* value = present(args, name + "_time")) {
    if (!value->is_string()) return error(std::string(name == "morning" ? kMorningTimes : kBriefTimes));
    if (auto refusal = brief_time_refusal(name == "morning", value->get<std::string>())) return error(std::string(*refusal));
    at = value->get<std::string>();
  }
  return std::nullopt;
}

Json set_briefs(ProactiveStore& store, const Json& args) {
  ProactiveSettings settings = store.settings();
  if (!args.empty()) {
    if (auto wrong = read_brief(args, "morning", settings.morning_brief, settings.morning_time)) return std::move(*wrong);
    if (auto wrong = read_brief(args, "evening", settings.evening_wrap, settings.evening_time)) return std::move(*wrong);
  }
  Json reply{{"morning", settings.morning_brief},
             {"morning_time", settings.morning_time},
             {"evening", settings.evening_wrap},
             {"evening_time", settings.evening_time}};
  if (!store.set_settings(std::move(settings))) return error(kCouldNotSave);
  return reply;
}

}  // namespace

std::shared_ptr<ProactiveStore> open_context(const std::filesystem::path& home, const std::filesystem::path& path) {
  return open_store(home, path);
}

std::optional<Json> call(ProactiveStore& store, std::string_view name, const Json& arguments, double now) {
  const Json args = arguments.is_object() ? arguments : Json::object();
  if (name == "set_reminder") return set_reminder(store, args, now);
  if (name == "list_reminders") return list_reminders(store);
  if (name == "cancel_reminder") return cancel_reminder(store, args);
  if (name == "nudge_history") return nudge_history(store, args);
  if (name == "set_briefs") return set_briefs(store, args);
  return std::nullopt;
}

Json call_at_home(const std::filesystem::path& home, std::string_view name, const Json& arguments) {
  const auto store = open_context(home, home / "proactive.json");
  const double now = std::max(
      0.0, std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  if (auto reply = call(*store, name, arguments, now)) return std::move(*reply);
  return error("Unknown tool " + std::string(name));
}

}  // namespace zanvel::proactive::tools
