#include "core/chronicle/timeline.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "core/util/text.h"

namespace zanvel::chronicle {
namespace {

// The shortest decimal text that reads back as `value`; whole numbers without a fraction.
std::string shortest_decimal(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string trimmed_string(const nlohmann::json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return {};
  return std::string(util::trim_whitespace(it->get_ref<const std::string&>()));
}

std::string first_filled_line(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = util::trim_whitespace(text.substr(0, end));
    if (!line.empty()) return std::string(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

double snapshot_time(const nlohmann::json& row) {
  for (const char* key : {"last_seen_at", "captured_at"}) {
    const auto it = row.find(key);
    if (it != row.end() && it->is_number()) return it->get<double>();
  }
  return 0;
}

std::optional<std::int64_t> snapshot_id(const nlohmann::json& row) {
  const auto it = row.find("id");
  if (it == row.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto id = it->get<std::uint64_t>();
    if (id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(id);
  }
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace

std::vector<TimelineDay> read_day_row(const std::vector<nlohmann::json>& rows) {
  std::vector<TimelineDay> days;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    const auto summary = row.find("summary_text");
    const auto key = row.find("period_key");
    if (summary == row.end() || !summary->is_string() || summary->get_ref<const std::string&>().empty()) continue;
    if (key == row.end() || !key->is_number()) continue;
    const auto level = row.find("level");
    TimelineDay day;
    day.level = level != row.end() && level->is_string() ? level->get<std::string>() : "day";
    day.time = key->get<double>();
    day.id = day.level + "-" + shortest_decimal(day.time);
    day.summary = summary->get<std::string>();
    days.push_back(std::move(day));
  }
  return days;
}

std::vector<TimelineSnapshot> read_snapshot_row(const std::vector<nlohmann::json>& rows) {
  std::vector<TimelineSnapshot> snapshots;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    const auto id = snapshot_id(row);
    if (!id) continue;
    const auto content = row.find("content");
    snapshots.push_back({*id, trimmed_string(row, "app"), trimmed_string(row, "title"),
                         content != row.end() && content->is_string()
                             ? first_filled_line(content->get_ref<const std::string&>())
                             : std::string(),
                         snapshot_time(row)});
  }
  return snapshots;
}

}  // namespace zanvel::chronicle
