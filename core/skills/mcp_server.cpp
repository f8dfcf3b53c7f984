#include "core/skills/mcp_server.h"

#include <algorithm>
#include <filesystem>

#include "core/util/text.h"

namespace zanvel::mcp_servers {

bool is_own_server(std::string_view name, std::string_view command,
                   std::span<const std::string> args) {
  if (util::ascii_lower(name) == "zanvel") return true;
  const std::string program = util::ascii_lower(std::filesystem::path(command).filename().string());
  if (program != "zanvel" && program != "zanvel.exe") return false;
  return std::ranges::find(args, "--mcp") != args.end();
}

}  // namespace zanvel::mcp_servers
