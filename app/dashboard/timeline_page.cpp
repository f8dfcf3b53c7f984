#include <ranges>

#include "app/dashboard/pages.h"
#include "core/chronicle/timeline.h"
#include "core/mcp/activity.h"

namespace zanvel::dashboard {
namespace {

constexpr std::int64_t kRecentMinutes = 240;

std::vector<nlohmann::json> rows_of(const nlohmann::json& answer, const char* key) {
  if (!answer.is_object()) return {};
  auto found = answer.find(key);
  if (found == answer.end() || !found->is_array()) return {};
  return found->get<std::vector<nlohmann::json>>();
}

}  // namespace

nlohmann::ordered_json timeline_view(const DashboardState& dash) {
  nlohmann::ordered_json summaries = nlohmann::ordered_json::array();
  nlohmann::ordered_json activities = nlohmann::ordered_json::array();
  if (dash.activity) {
    auto days = chronicle::read_day_row(rows_of(mcp::activity::read_chronicle_period(dash.home, "this week"), "summaries"));
    for (const chronicle::TimelineDay& day : std::views::reverse(days)) {
      summaries.push_back({{"id", day.id}, {"level", day.level}, {"timestamp", day.time}, {"text", day.summary}});
    }
    // The query answers the snapshots already with the one seen longest ago first.
    auto seen = chronicle::read_snapshot_row(rows_of(mcp::activity::recent_snapshots(dash.home, kRecentMinutes), "activity"));
    for (const chronicle::TimelineSnapshot& snapshot : seen) {
      activities.push_back({{"id", snapshot.id},
                            {"timestamp", snapshot.time},
                            {"app", snapshot.app},
                            {"title", snapshot.title},
                            {"preview", snapshot.preview}});
    }
  }
  return {{"summaries", std::move(summaries)}, {"activities", std::move(activities)}};
}

}  // namespace zanvel::dashboard
