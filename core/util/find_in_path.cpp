#include "core/util/find_in_path.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zanvel::util {

bool is_executable_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> find_in_path(std::string_view name, std::string_view path_variable) {
  while (!path_variable.empty()) {
    const auto colon = path_variable.find(':');
    const std::string_view folder = path_variable.substr(0, colon);
    path_variable = colon == std::string_view::npos ? std::string_view() : path_variable.substr(colon + 1);
    if (folder.empty()) continue;
    auto candidate = std::filesystem::path(folder) / name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace zanvel::util
