#include "core/util/child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/runtime/timer.h"
#include "core/util/broken_pipes.h"
#include "core/util/launch_environment.h"
#include "core/util/spawn_program.h"
#include "core/util/unique_fd.h"

namespace zanvel::util {
namespace {

namespace asio = boost::asio;
using asio::posix::stream_descriptor;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

std::string system_error_text(int code) { return std::strerror(code); }

// Kills the child's process group and reaps the child unless it was reaped already.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  ~ChildGuard() {
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

  pid_t pid() const { return pid_; }
  // The child's exit status once it has ended, reaping it.
  std::optional<int> try_reap() {
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result != pid_) return std::nullopt;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::expected<Pipe, int> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

struct SpawnedChild {
  pid_t pid;
  UniqueFd input;  // not open when the child reads /dev/null
  UniqueFd output;
  UniqueFd error;
};

std::expected<pid_t, int> start(const ChildRun& run, const SpawnSetup& setup) {
  std::vector<std::string> argv_text = run.argv;
  std::vector<char*> argv;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  if (!run.whole_environment) {
    LaunchEnvironment environment(run.environment_overrides);
    return spawn_program_in_path(run.argv.front(), argv.data(), environment.get(), setup);
  }
  std::vector<std::string> env_text = *run.whole_environment;
  std::vector<char*> envp;
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  return spawn_program_in_path(run.argv.front(), argv.data(), envp.data(), setup);
}

std::expected<SpawnedChild, int> spawn(const ChildRun& run) {
  if (run.argv.empty() || run.argv.front().empty()) return std::unexpected(ENOENT);
  ignore_broken_pipes();
  std::optional<Pipe> input;
  if (run.input) {
    auto made = make_pipe();
    if (!made) return std::unexpected(made.error());
    input = std::move(*made);
  }
  auto output = make_pipe();
  if (!output) return std::unexpected(output.error());
  auto error = make_pipe();
  if (!error) return std::unexpected(error.error());
  SpawnSetup setup;
  setup.clear_signal_mask().default_signal(SIGPIPE).own_process_group();
  if (!run.working_folder.empty()) setup.working_folder(run.working_folder);
  if (input) {
    setup.dup_to(input->read.get(), 0);
  } else {
    setup.null_to(0, O_RDONLY);
  }
  setup.dup_to(output->write.get(), 1).dup_to(error->write.get(), 2);
  auto pid = start(run, setup);
  if (!pid) return std::unexpected(pid.error());
  return SpawnedChild{*pid, input ? std::move(input->write) : UniqueFd(), std::move(output->read),
                      std::move(error->read)};
}

stream_descriptor descriptor_of(const asio::any_io_executor& executor, UniqueFd fd) {
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  return stream_descriptor(executor, fd.release());
}

// Write failures end the writing only; the outcome comes from the exit and the output.
asio::awaitable<bool> write_input(std::optional<stream_descriptor>& input, const std::string& text) {
  if (!input) co_return true;
  co_await asio::async_write(*input, asio::buffer(text), kNoThrow);
  boost::system::error_code ignored;
  input->close(ignored);
  co_return true;
}

asio::awaitable<bool> read_all(stream_descriptor& stream, std::string& out, std::size_t cap) {
  std::array<char, 16384> block;
  for (;;) {
    auto [error, count] = co_await stream.async_read_some(asio::buffer(block), kNoThrow);
    if (out.size() < cap) out.append(block.data(), std::min(count, cap - out.size()));
    if (error == asio::error::eof) co_return true;
    if (error) co_return false;
  }
}

asio::awaitable<std::optional<int>> wait_exit(ChildGuard& child) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0));
  if (pidfd >= 0) {
    stream_descriptor exit_watch(co_await asio::this_coro::executor, pidfd);
    auto [error] = co_await exit_watch.async_wait(stream_descriptor::wait_read, kNoThrow);
    if (error) co_return std::nullopt;
  }
  for (;;) {
    if (auto code = child.try_reap()) co_return code;
    co_await runtime::sleep_for(std::chrono::milliseconds(10));
  }
}

struct Streams {
  std::optional<stream_descriptor> input;
  stream_descriptor output;
  stream_descriptor error;
};

asio::awaitable<std::expected<ChildExit, ChildRunError>> supervise(Streams& streams, ChildGuard& child,
                                                                   const ChildRun& run) {
  using namespace asio::experimental::awaitable_operators;
  ChildExit exit;
  static const std::string kNoInput;
  auto [written, output_read, error_read, exit_code] =
      co_await (write_input(streams.input, run.input ? *run.input : kNoInput) &&
                read_all(streams.output, exit.output, run.output_cap) &&
                read_all(streams.error, exit.error_output, run.output_cap) && wait_exit(child));
  (void)written;
  if (!output_read || !error_read || !exit_code) {
    co_return std::unexpected(ChildRunError{ChildRunError::Kind::WaitFailed, "the child's end was not seen", 0});
  }
  exit.code = *exit_code;
  co_return exit;
}

}  // namespace

asio::awaitable<std::expected<ChildExit, ChildRunError>> run_child(ChildRun run,
                                                                   std::chrono::nanoseconds time_limit) {
  auto spawned = spawn(run);
  if (!spawned) {
    co_return std::unexpected(
        ChildRunError{ChildRunError::Kind::StartFailed, system_error_text(spawned.error()), spawned.error()});
  }
  ChildGuard child(spawned->pid);
  const auto executor = co_await asio::this_coro::executor;
  Streams streams{std::nullopt, descriptor_of(executor, std::move(spawned->output)),
                  descriptor_of(executor, std::move(spawned->error))};
  if (spawned->input.valid()) streams.input.emplace(descriptor_of(executor, std::move(spawned->input)));
  auto outcome = co_await runtime::timeout(time_limit, supervise(streams, child, run));
  if (!outcome) co_return std::unexpected(ChildRunError{ChildRunError::Kind::TimedOut, {}, 0});
  co_return std::move(*outcome);
}

}  // namespace zanvel::util
