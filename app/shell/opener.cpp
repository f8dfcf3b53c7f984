#include "app/shell/opener.h"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "app/shell/permissions.h"
#include "core/util/launch_environment.h"
#include "core/util/spawn_program.h"

namespace zanvel::shell {

std::expected<void, ShellError> launch_with_xdg_open(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  util::LaunchEnvironment environment;
  auto spawned = util::spawn_program_in_path(program, argv, environment.get());
  if (!spawned) {
    return std::unexpected(ShellError{fmt::format("opener: cannot start xdg-open: {}", std::strerror(spawned.error()))});
  }
  const pid_t child = *spawned;
  // Reap the child off the caller's thread so that no zombie is left behind.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

bool UrlOpener::allows(std::string_view url) const {
  return std::any_of(patterns_.begin(), patterns_.end(),
                     [&](const std::string& pattern) { return glob_matches(pattern, url); });
}

std::expected<void, ShellError> UrlOpener::open(std::string_view url) const {
  if (!allows(url)) {
    return std::unexpected(ShellError{fmt::format("opener: url not allowed: {}", url)});
  }
  return launcher_(std::string(url));
}

}  // namespace zanvel::shell
