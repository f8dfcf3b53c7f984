#include "core/calendar/tool_reply.h"

namespace zanvel::calendar {

std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (const auto& value : values) out += (out.empty() ? "" : ", ") + value;
  return out;
}

nlohmann::json error(std::string text) { return nlohmann::json{{"error", std::move(text)}}; }

}  // namespace zanvel::calendar
