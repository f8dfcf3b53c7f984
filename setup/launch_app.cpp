#include "setup/launch_app.h"

#include <spawn.h>

extern char** environ;

namespace zanvel::installer {

std::expected<void, SetupError> launch_app(const std::filesystem::path& program) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return std::unexpected(SetupError::file_operation("could not start Zanvel: " + errno_text(failed)));
  return {};
}

}  // namespace zanvel::installer
