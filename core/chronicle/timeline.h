// The timeline page's records read from activity.sqlite rows (JSON objects of column name to
// value, as the store's queries give them). Rows that do not fit are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::chronicle {

struct TimelineDay {
  std::string id;  // level "-" period key, e.g. "day-1774652400"
  std::string level;
  std::string summary;
  double time = 0;

  bool operator==(const TimelineDay&) const = default;
};

struct TimelineSnapshot {
  std::int64_t id = 0;
  std::string app;
  std::string title;
  std::string preview;  // the first line of the content that is not blank
  double time = 0;

  bool operator==(const TimelineSnapshot&) const = default;
};

// Chronicle rows: a non-empty "summary_text", a number "period_key", "level" (else "day").
std::vector<TimelineDay> read_day_row(const std::vector<nlohmann::json>& rows);

// Snapshot rows: a non-negative integer "id"; time from "last_seen_at", else "captured_at".
std::vector<TimelineSnapshot> read_snapshot_row(const std::vector<nlohmann::json>& rows);

}  // namespace zanvel::chronicle
