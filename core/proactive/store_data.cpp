#include "core/proactive/store_data.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/util/read_file.h"

namespace zanvel::proactive {
namespace {

using Json = nlohmann::ordered_json;
using Fail = std::unexpected<std::string>;

// The member `key` of `object` when present; a wrong type fails the whole file.
template <typename Check>
std::expected<const Json*, std::string> member(const Json& object, std::string_view key, Check is_type,
                                               std::string_view type_name) {
  const auto found = object.find(key);
  if (found == object.end()) return nullptr;
  if (!is_type(*found)) return Fail(std::string(key) + " is not " + std::string(type_name));
  return &*found;
}

bool is_string(const Json& value) { return value.is_string(); }
bool is_bool(const Json& value) { return value.is_boolean(); }
bool is_number(const Json& value) { return value.is_number(); }
bool is_object(const Json& value) { return value.is_object(); }
bool is_array(const Json& value) { return value.is_array(); }

bool is_signed_integer(const Json& value) {
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return value.is_number_integer();
}

template <typename Check>
std::expected<const Json*, std::string> required(const Json& object, std::string_view key, Check is_type,
                                                 std::string_view type_name) {
  auto found = member(object, key, is_type, type_name);
  if (found && *found == nullptr) return Fail(std::string(key) + " is missing");
  return found;
}

std::expected<Reminder, std::string> read_reminder(const Json& value) {
  if (!value.is_object()) return Fail("a reminder is not an object");
  auto id = required(value, "id", is_string, "a string");
  auto text = required(value, "text", is_string, "a string");
  auto at = required(value, "at", is_number, "a number");
  auto repeat = required(value, "repeat", is_string, "a string");
  auto prompt = required(value, "prompt", is_bool, "a boolean");
  for (const auto* field : {&id, &text, &at, &repeat, &prompt}) {
    if (!*field) return Fail(field->error());
  }
  Reminder reminder{(*id)->get<std::string>(), (*text)->get<std::string>(), (*at)->get<double>(),
                    (*repeat)->get<std::string>(), std::nullopt, (*prompt)->get<bool>()};
  if (const auto every = value.find("everyMinutes"); every != value.end() && !every->is_null()) {
    if (!is_signed_integer(*every)) return Fail("everyMinutes is not a whole number");
    reminder.every_minutes = every->get<std::int64_t>();
  }
  return reminder;
}

std::expected<ProactiveMessage, std::string> read_message(const Json& value) {
  if (!value.is_object()) return Fail("a history entry is not an object");
  auto at = required(value, "at", is_number, "a number");
  auto kind = required(value, "kind", is_string, "a string");
  auto text = required(value, "text", is_string, "a string");
  for (const auto* field : {&at, &kind, &text}) {
    if (!*field) return Fail(field->error());
  }
  return ProactiveMessage{(*at)->get<double>(), (*kind)->get<std::string>(), (*text)->get<std::string>()};
}

std::expected<void, std::string> read_bool(const Json& object, std::string_view key, bool& out) {
  auto found = member(object, key, is_bool, "a boolean");
  if (!found) return Fail(found.error());
  if (*found != nullptr) out = (*found)->get<bool>();
  return {};
}

std::expected<void, std::string> read_text(const Json& object, std::string_view key, std::string& out) {
  auto found = member(object, key, is_string, "a string");
  if (!found) return Fail(found.error());
  if (*found != nullptr) out = (*found)->get<std::string>();
  return {};
}

std::expected<ProactiveSettings, std::string> read_settings(const Json& value) {
  ProactiveSettings settings;
  for (auto step : {read_bool(value, "nudges", settings.nudges), read_bool(value, "morningBrief", settings.morning_brief),
                    read_text(value, "morningTime", settings.morning_time),
                    read_bool(value, "eveningWrap", settings.evening_wrap),
                    read_text(value, "eveningTime", settings.evening_time)}) {
    if (!step) return Fail(step.error());
  }
  return settings;
}

template <typename Item, typename Reader>
std::expected<std::vector<Item>, std::string> read_list(const Json& array, Reader read) {
  std::vector<Item> items;
  for (const Json& value : array) {
    auto item = read(value);
    if (!item) return Fail(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

std::expected<std::map<std::string, std::string>, std::string> read_last_brief(const Json& object) {
  std::map<std::string, std::string> last;
  for (const auto& [key, value] : object.items()) {
    if (!value.is_string()) return Fail("lastBrief holds a value that is not a string");
    last.emplace(key, value.get<std::string>());
  }
  return last;
}

Json reminder_json(const Reminder& reminder) {
  Json out = Json::object();
  out["id"] = reminder.id;
  out["text"] = reminder.text;
  out["at"] = reminder.at;
  out["repeat"] = reminder.repeat;
  out["everyMinutes"] = reminder.every_minutes ? Json(*reminder.every_minutes) : Json(nullptr);
  out["prompt"] = reminder.prompt;
  return out;
}

Json settings_json(const ProactiveSettings& settings) {
  Json out = Json::object();
  out["nudges"] = settings.nudges;
  out["morningBrief"] = settings.morning_brief;
  out["morningTime"] = settings.morning_time;
  out["eveningWrap"] = settings.evening_wrap;
  out["eveningTime"] = settings.evening_time;
  return out;
}

}  // namespace

std::expected<StoreData, std::string> parse_store_data(std::string_view bytes) {
  auto parsed = json::parse_ordered(bytes);
  if (!parsed) return Fail(parsed.error().to_string());
  const Json& root = *parsed;
  if (!root.is_object()) return Fail("the file is not a JSON object");
  StoreData data;
  auto reminders = member(root, "reminders", is_array, "an array");
  auto settings = member(root, "settings", is_object, "an object");
  auto last_brief = member(root, "lastBrief", is_object, "an object");
  auto history = member(root, "history", is_array, "an array");
  for (const auto* field : {&reminders, &settings, &last_brief, &history}) {
    if (!*field) return Fail(field->error());
  }
  if (*reminders) {
    auto list = read_list<Reminder>(**reminders, read_reminder);
    if (!list) return Fail(list.error());
    data.reminders = std::move(*list);
  }
  if (*settings) {
    auto read = read_settings(**settings);
    if (!read) return Fail(read.error());
    data.settings = std::move(*read);
  }
  if (*last_brief) {
    auto read = read_last_brief(**last_brief);
    if (!read) return Fail(read.error());
    data.last_brief = std::move(*read);
  }
  if (*history) {
    auto list = read_list<ProactiveMessage>(**history, read_message);
    if (!list) return Fail(list.error());
    data.history = std::move(*list);
  }
  return data;
}

StoreData read_store_data(const std::filesystem::path& path) {
  auto bytes = util::read_whole_file(path);
  if (!bytes) return {};
  auto data = parse_store_data(*bytes);
  return data ? std::move(*data) : StoreData{};
}

std::string serialize_store_data(const StoreData& data) {
  Json root = Json::object();
  Json reminders = Json::array();
  for (const Reminder& reminder : data.reminders) reminders.push_back(reminder_json(reminder));
  root["reminders"] = std::move(reminders);
  root["settings"] = settings_json(data.settings);
  Json last = Json::object();
  for (const auto& [kind, day] : data.last_brief) last[kind] = day;
  root["lastBrief"] = std::move(last);
  Json history = Json::array();
  for (const ProactiveMessage& message : data.history) {
    Json entry = Json::object();
    entry["at"] = message.at;
    entry["kind"] = message.kind;
    entry["text"] = message.text;
    history.push_back(std::move(entry));
  }
  root["history"] = std::move(history);
  return root.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zanvel::proactive
