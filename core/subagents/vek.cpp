#include "core/subagents/vek.h"

#include <cstdlib>
#include <system_error>

#include "core/files/unicode_text.h"
#include "core/home/home.h"
#include "core/util/find_in_path.h"

namespace zanvel::subagents::vek {
namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

bool anything_at(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

std::optional<fs::path> locate_binary() {
  if (const char* chosen = std::getenv("ZANVEL_VEK_BIN")) {
    std::string_view trimmed = files::trim_unicode(chosen);
    if (!trimmed.empty()) {
      fs::path path(trimmed);
      return is_file(path) ? std::optional(path) : std::nullopt;
    }
  }
  if (auto home = home::user_home_dir()) {
    for (const fs::path& path : {*home / ".local/bin/vek", fs::path("/usr/local/bin/vek")}) {
      if (is_file(path)) return path;
    }
    if (fs::path runtime = *home / ".vek/binary-runtime"; anything_at(runtime)) return runtime;
  }
  const char* search = std::getenv("PATH");
  return util::find_in_path("vek", search ? search : "");
}

bool find_binary() { return locate_binary().has_value(); }

}  // namespace zanvel::subagents::vek
