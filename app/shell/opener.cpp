#include "app/shell/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "app/shell/permissions.h"
#include "core/util/launch_environment.h"

namespace zanvel::shell {

std::expected<void, ShellError> launch_with_xdg_open(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  util::LaunchEnvironment environment;
  int failed = ::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environment.get());
  if (failed != 0) {
    return std::unexpected(ShellError{fmt::format("opener: cannot start xdg-open: {}", std::strerror(failed))});
  }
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
