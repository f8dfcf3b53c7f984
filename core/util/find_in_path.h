// Finding a program the way a shell would: the first executable regular file of that name in the
// folders of a PATH-style list. Reads the file system only; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zanvel::util {

bool is_executable_file(const std::filesystem::path& path);

// The first `folder/name` that is an executable file, folders taken in order from the
// colon-separated `path_variable`; empty entries are skipped.
std::optional<std::filesystem::path> find_in_path(std::string_view name, std::string_view path_variable);

}  // namespace zanvel::util
