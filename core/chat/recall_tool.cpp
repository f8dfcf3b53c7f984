#include "core/chat/recall_tool.h"

#include <cstdint>
#include <string>

#include "core/connections/dispatch.h"
#include "core/files/unicode_text.h"

namespace zanvel::chat::tools {
namespace {

constexpr std::int64_t kDefaultRecallDays = 30;

std::int64_t recall_days(const nlohmann::json& args) {
  if (!args.is_object()) return kDefaultRecallDays;
  const auto found = args.find("days");
  if (found == args.end() || !found->is_number_integer()) return kDefaultRecallDays;
  if (found->is_number_unsigned()) {
    const auto days = found->get<std::uint64_t>();
    return days > 0 && days < 100000 ? static_cast<std::int64_t>(days) : kDefaultRecallDays;
  }
  const auto days = found->get<std::int64_t>();
  return days > 0 ? days : kDefaultRecallDays;
}

}  // namespace

nlohmann::json recall(const nlohmann::json& args, MemoryStore& store, const std::filesystem::path& home) {
  const std::string query = connections::get_str(args, "query");
  std::string scope(files::trim_unicode(connections::get_str(args, "scope")));
  if (scope.empty()) scope = "all";
  return store.recall_activity(home, query, scope, recall_days(args));
}

}  // namespace zanvel::chat::tools
