#include "core/util/start_detached.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "core/util/launch_environment.h"
#include "core/util/spawn_program.h"

namespace zanvel::util {

std::expected<void, int> start_detached(const std::string& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& overrides) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  LaunchEnvironment environment(overrides);
  SpawnSetup setup;
  setup.clear_signal_mask().default_signal(SIGPIPE).own_session().null_to(0, O_RDONLY).null_to(1, O_WRONLY).null_to(2, O_WRONLY);
  auto pid = spawn_program_in_path(program, argv.data(), environment.get(), setup);
  if (!pid) return std::unexpected(pid.error());
  std::thread([pid = *pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace zanvel::util
