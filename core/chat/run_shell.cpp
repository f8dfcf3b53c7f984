#include "core/chat/run_shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <expected>
#include <optional>
#include <utility>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/runtime/task.h"
#include "core/runtime/timer.h"
#include "core/util/launch_environment.h"
#include "core/util/spawn_program.h"
#include "core/util/unique_fd.h"
#include "core/util/utf8.h"

namespace zanvel::chat {

using Json = nlohmann::json;

void ShellApprovals::note_user_turn(std::string_view conversation) {
  std::lock_guard lock(mutex_);
  auto found = last_turn_.find(conversation);
  if (found == last_turn_.end()) found = last_turn_.emplace(std::string(conversation), 0).first;
  found->second = ++turns_;
}

ShellApprovals::Verdict ShellApprovals::check(std::string_view conversation, std::string_view command) {
  std::lock_guard lock(mutex_);
  const auto turn = last_turn_.find(conversation);
  const std::uint64_t last_turn = turn == last_turn_.end() ? 0 : turn->second;
  auto asked = asked_.find(conversation);
  if (asked != asked_.end() && asked->second.command == command && last_turn > asked->second.at_turn) {
    asked_.erase(asked);
    return Verdict::Run;
  }
  Asked now{std::string(command), last_turn};
  if (asked == asked_.end()) {
    asked_.emplace(std::string(conversation), std::move(now));
  } else {
    asked->second = std::move(now);
  }
  return Verdict::AskFirst;
}

Json shell_read_back(std::string_view command) {
  return Json{{"command", command},
              {"confirm", true},
              {"note", fmt::format("Nothing was run yet. Show the user this exact command and ask "
                                   "whether to run it: {} Only after they say yes, call run_shell "
                                   "again with the same command.",
                                   command)}};
}

namespace {

namespace asio = boost::asio;
using Descriptor = asio::posix::stream_descriptor;

std::string system_error_text(int code) { return std::strerror(code); }

Json failure(std::string_view detail) {
  return Json{{"error", fmt::format("Shell command failed: {}", detail)}};
}

// A started child in its own process group; destroying it kills the group and reaps the child.
class Child {
 public:
  static std::expected<Child, std::string> start(const std::vector<std::string>& argv) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));
    util::UniqueFd out_read(out[0]), out_write(out[1]);
    if (pipe2(err, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));
    util::UniqueFd err_read(err[0]), err_write(err[1]);

    util::SpawnSetup setup;
    setup.own_process_group().null_to(0, O_RDONLY).dup_to(out_write.get(), 1).dup_to(err_write.get(), 2);

    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    util::LaunchEnvironment environment;
    auto pid = util::spawn_program(args[0], args.data(), environment.get(), setup);
    if (!pid) return std::unexpected(system_error_text(pid.error()));
    return Child(*pid, std::move(out_read), std::move(err_read));
  }

  Child(Child&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), out_(std::move(other.out_)), err_(std::move(other.err_)) {}
  Child& operator=(Child&&) = delete;
  ~Child() { kill_group(); }

  util::UniqueFd take_out() { return std::move(out_); }
  util::UniqueFd take_err() { return std::move(err_); }

  // Waits for the child to end and reaps it: its exit code, or 128 + the signal that ended it.
  asio::awaitable<std::expected<int, std::string>> wait_exit() {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0) co_return std::unexpected(system_error_text(errno));
    const auto executor = co_await asio::this_coro::executor;
    Descriptor exit_watch(executor, pidfd);
    co_await exit_watch.async_wait(Descriptor::wait_read, asio::use_awaitable);
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) co_return std::unexpected(system_error_text(errno));
    pid_ = -1;
    if (WIFSIGNALED(status)) co_return 128 + WTERMSIG(status);
    co_return WEXITSTATUS(status);
  }

  // Kills the whole group (also what the shell started) and reaps the child.
  void kill_group() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  Child(pid_t pid, util::UniqueFd out, util::UniqueFd err)
      : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}

  pid_t pid_;
  util::UniqueFd out_;
  util::UniqueFd err_;
};

asio::awaitable<std::string> read_all(util::UniqueFd fd) {
  const auto executor = co_await asio::this_coro::executor;
  Descriptor pipe(executor, fd.release());
  std::string collected;
  std::array<char, 8192> buffer;
  for (;;) {
    boost::system::error_code error;
    const std::size_t got = co_await pipe.async_read_some(
        asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
    if (collected.size() < kShellOutputCap) {
      collected.append(buffer.data(), std::min(got, kShellOutputCap - collected.size()));
    }
    if (error) break;
  }
  co_return collected;
}

std::string clean_output(const std::string& bytes) { return files::redact_secrets(util::utf8_lossy(bytes)); }

asio::awaitable<Json> collect(Child& child) {
  const auto executor = co_await asio::this_coro::executor;
  runtime::AbortOnDrop<std::string> errors(runtime::spawn(executor, read_all(child.take_err())));
  std::string output = co_await read_all(child.take_out());
  auto error_output = co_await errors.join();
  auto exit_code = co_await child.wait_exit();
  if (!exit_code) co_return failure(exit_code.error());
  if (!error_output) co_return failure(error_output.error().message);
  co_return Json{{"exit_code", static_cast<std::int32_t>(*exit_code)},
                 {"stderr", clean_output(*error_output)},
                 {"stdout", clean_output(output)}};
}

}  // namespace

asio::awaitable<Json> run_program(ProgramRun run) {
  auto child = Child::start(run.argv);
  if (!child) co_return failure(child.error());
  auto answer = co_await runtime::timeout(run.limit, collect(*child));
  if (!answer) {
    child->kill_group();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(run.limit).count();
    co_return Json{{"error", fmt::format("Shell command timed out after {} seconds.", seconds)}};
  }
  co_return std::move(*answer);
}

asio::awaitable<Json> run_shell_command(std::string command) {
  const std::string_view trimmed = files::trim_unicode(command);
  if (trimmed.empty()) co_return Json{{"error", "Command cannot be empty."}};
  ProgramRun run;
  run.argv = {"/bin/sh", "-c", std::string(trimmed)};
  co_return co_await run_program(std::move(run));
}

}  // namespace zanvel::chat
