#include "core/memory/recall_tool.h"

#include <cmath>
#include <limits>

#include "core/files/unicode_text.h"
#include "core/json/members.h"
#include "core/mcp/activity.h"
#include "core/memory/query.h"
#include "core/util/text.h"

namespace zanvel::memory::query {

using json::string_member;
namespace {

constexpr std::int64_t kDefaultDays = 30;

std::int64_t days_of(const nlohmann::json& arguments) {
  if (!arguments.is_object() || !arguments.contains("days") || !arguments["days"].is_number()) return kDefaultDays;
  const double value = arguments["days"].get<double>();
  if (std::isnan(value)) return kDefaultDays;
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  const auto days = value >= kMax ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value);
  return days < 1 ? kDefaultDays : days;
}

// The answer from the memory alone, when the store has no home folder around it.
nlohmann::json memory_only(MemoryStore& store, std::string_view query_text, std::string_view scope_text) {
  const std::string scope = files::to_lower(util::trim_whitespace(scope_text));
  const std::string_view query = util::trim_whitespace(query_text);
  const bool few = query.empty() || query == "*";
  if (scope == "activity" || scope == "recent") return {{"activity", nlohmann::json::array()}};
  if (scope == "summary") return {{"summaries", nlohmann::json::array()}};
  const std::size_t limit = scope == "memory" ? (few ? 50 : 10) : (few ? 20 : 8);
  return {{"memories", format::entries_to_json(search_items(store, query, limit))}};
}

}  // namespace

nlohmann::json recall(MemoryStore& store, const nlohmann::json& arguments) {
  const std::string query = string_member(arguments, "query").value_or("");
  std::string scope = string_member(arguments, "scope").value_or("");
  if (scope.empty()) scope = "all";
  const auto home = store.root().parent_path();
  std::error_code code;
  if (home.empty() || !std::filesystem::is_directory(home, code)) return memory_only(store, query, scope);
  return mcp::activity::run_activity_tool(home, store, query, scope, days_of(arguments));
}

}  // namespace zanvel::memory::query
