#include "app/dashboard/dashboard_state.h"

#include <cstdlib>

#include "core/util/find_in_path.h"

namespace zanvel::dashboard {

std::optional<std::filesystem::path> find_vek_binary(std::optional<std::string_view> path_variable) {
  if (!path_variable) {
    const char* path = std::getenv("PATH");
    path_variable = path != nullptr ? path : "";
  }
  return util::find_in_path("vek", *path_variable);
}

}  // namespace zanvel::dashboard
