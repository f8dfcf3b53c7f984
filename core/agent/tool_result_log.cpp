#include "core/agent/tool_result_log.h"

#include <fmt/format.h>

namespace zanvel::agent {

std::string tool_result_line(std::string_view name, const nlohmann::json& result,
                             std::optional<std::chrono::milliseconds> took) {
  std::string status = "none";
  if (result.is_object()) {
    const auto found = result.find("status");
    if (found != result.end() && found->is_string()) status = found->get<std::string>();
  }
  std::string line = fmt::format("tool result: {} status={} {} bytes", name, status, result.dump().size());
  if (took) line += fmt::format(" ({} ms)", took->count());
  return line;
}

}  // namespace zanvel::agent
