#include "core/connections/services.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "core/util/launch_environment.h"
#include "core/util/spawn_program.h"

namespace zanvel::connections {
namespace {

class XdgLinkOpener : public LinkOpener {
 public:
  std::expected<int, std::string> open(const std::string& link) override {
    std::string program = "xdg-open";
    std::string argument = link;
    char* argv[] = {program.data(), argument.data(), nullptr};
    util::LaunchEnvironment environment;
    auto started = util::spawn_program_in_path(program, argv, environment.get());
    if (!started) return std::unexpected(std::string(std::strerror(started.error())));
    const pid_t pid = *started;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
};

}  // namespace

void ThreadLinkTable::remember(const std::string& thread_id, const std::string& link) {
  std::lock_guard lock(mutex_);
  links_[thread_id] = link;
}

std::optional<std::string> ThreadLinkTable::find(const std::string& thread_id) const {
  std::lock_guard lock(mutex_);
  const auto it = links_.find(thread_id);
  if (it == links_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<LinkOpener> desktop_link_opener() {
  static const std::shared_ptr<LinkOpener> opener = std::make_shared<XdgLinkOpener>();
  return opener;
}

}  // namespace zanvel::connections
