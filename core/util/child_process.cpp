#include "core/util/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/util/broken_pipes.h"
#include "core/util/launch_environment.h"
#include "core/util/spawn_program.h"

namespace zanvel::util {
namespace {

std::string last_error() { return std::strerror(errno); }

}  // namespace

std::expected<std::filesystem::path, std::string> current_exe() {
  std::error_code code;
  auto path = std::filesystem::read_symlink("/proc/self/exe", code);
  if (code) return std::unexpected(code.message());
  return path;
}

std::expected<ChildProcess, std::string> ChildProcess::spawn(const std::filesystem::path& program,
                                                             const std::vector<std::string>& args,
                                                             const std::vector<std::string>& env) {
  ignore_broken_pipes();
  int to_child[2];
  int from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) return std::unexpected(last_error());
  util::UniqueFd child_in(to_child[0]);
  util::UniqueFd parent_out(to_child[1]);
  if (::pipe2(from_child, O_CLOEXEC) != 0) return std::unexpected(last_error());
  util::UniqueFd parent_in(from_child[0]);
  util::UniqueFd child_out(from_child[1]);
  // The child gets the default SIGPIPE back.
  SpawnSetup setup;
  setup.default_signal(SIGPIPE).dup_to(child_in.get(), 0).dup_to(child_out.get(), 1).null_to(2, O_WRONLY);
  std::vector<std::string> argv_text = {program.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  LaunchEnvironment environment(env);
  auto pid = spawn_program(program.string(), argv.data(), environment.get(), setup);
  if (!pid) return std::unexpected(std::string(std::strerror(pid.error())));
  return ChildProcess(*pid, std::move(parent_out), std::move(parent_in));
}

ChildProcess::~ChildProcess() {
  input_ = util::UniqueFd();
  output_ = util::UniqueFd();
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

std::expected<void, std::string> ChildProcess::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(input_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return std::unexpected(written < 0 ? last_error() : std::string("no bytes accepted"));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, ChildProcess::NoLine> ChildProcess::fill(int timeout_ms) {
  while (true) {
    pollfd ready{output_.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeout_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return std::unexpected(NoLine::Failed);
    if (polled == 0) return std::unexpected(NoLine::TimedOut);
    char buffer[8192];
    const ssize_t got = ::read(output_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(NoLine::Failed);
    if (got == 0) output_ended_ = true;
    pending_.append(buffer, static_cast<std::size_t>(got));
    return {};
  }
}

std::expected<std::optional<std::string>, std::string> ChildProcess::read_line() {
  while (true) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (output_ended_) {
      if (pending_.empty()) return std::optional<std::string>();
      return std::optional<std::string>(std::exchange(pending_, std::string()));
    }
    if (auto filled = fill(-1); !filled) return std::unexpected(last_error());
  }
}

std::expected<std::string, ChildProcess::NoLine> ChildProcess::read_line_until(
    std::chrono::steady_clock::time_point deadline) {
  while (true) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    if (output_ended_) return std::unexpected(NoLine::Ended);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (auto filled = fill(static_cast<int>(std::max<std::int64_t>(left.count(), 0))); !filled) {
      return std::unexpected(filled.error());
    }
  }
}

std::expected<int, std::string> ChildProcess::wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

void ChildProcess::end_within(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  pid_ = -1;
}

}  // namespace zanvel::util
