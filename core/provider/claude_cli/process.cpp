#include "core/util/spawn_program.h"
#include "core/provider/claude_cli/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/runtime/timer.h"
#include "core/util/unique_fd.h"

namespace zanvel::provider::backend_vek_claude {
namespace {

namespace asio = boost::asio;
using asio::posix::stream_descriptor;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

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
  bool reaped() const { return reaped_; }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

struct Pipe {
  util::UniqueFd read;
  util::UniqueFd write;
};

std::optional<Pipe> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{util::UniqueFd(ends[0]), util::UniqueFd(ends[1])};
}

struct SpawnedChild {
  pid_t pid;
  util::UniqueFd input;
  util::UniqueFd output;
  util::UniqueFd error;
};

// A child that stops reading its input must not end this process with SIGPIPE.
void ignore_broken_pipes() {
  static const bool ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)ignored;
}

std::optional<SpawnedChild> spawn(const ChildSpec& spec) {
  ignore_broken_pipes();
  auto input = make_pipe();
  auto output = make_pipe();
  auto error = make_pipe();
  if (!input || !output || !error) return std::nullopt;
  util::SpawnSetup setup;
  setup.clear_signal_mask()
      .default_signal(SIGPIPE)
      .own_process_group()
      .working_folder(spec.working_folder)
      .dup_to(input->read.get(), 0)
      .dup_to(output->write.get(), 1)
      .dup_to(error->write.get(), 2);

  std::vector<std::string> argv_text{spec.program.string()};
  argv_text.insert(argv_text.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<std::string> env_text;
  for (const auto& [name, value] : spec.environment) env_text.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& text : argv_text) argv.push_back(text.data());
  for (auto& text : env_text) envp.push_back(text.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  auto pid = util::spawn_program(spec.program.string(), argv.data(), envp.data(), setup);
  if (!pid) return std::nullopt;
  return SpawnedChild{*pid, std::move(input->write), std::move(output->read), std::move(error->read)};
}

stream_descriptor descriptor_of(const asio::any_io_executor& executor, util::UniqueFd fd) {
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  return stream_descriptor(executor, fd.release());
}

// Write failures end the writing only; the outcome comes from the exit and the output.
asio::awaitable<bool> write_input(stream_descriptor& input, const std::string& text) {
  co_await asio::async_write(input, asio::buffer(text), kNoThrow);
  boost::system::error_code ignored;
  input.close(ignored);
  co_return true;
}

asio::awaitable<bool> read_all(stream_descriptor& stream, std::string& out) {
  std::array<char, 16384> block;
  for (;;) {
    auto [error, count] = co_await stream.async_read_some(asio::buffer(block), kNoThrow);
    out.append(block.data(), count);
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
  stream_descriptor input;
  stream_descriptor output;
  stream_descriptor error;
};

asio::awaitable<std::expected<ChildExit, ChildFailure>> supervise(Streams& streams, ChildGuard& child,
                                                                  const std::string& input) {
  using namespace asio::experimental::awaitable_operators;
  std::string output;
  std::string ignored_error;
  auto [written, output_read, error_read, exit_code] =
      co_await (write_input(streams.input, input) && read_all(streams.output, output) &&
                read_all(streams.error, ignored_error) && wait_exit(child));
  (void)written;
  if (!output_read || !error_read || !exit_code) co_return std::unexpected(ChildFailure::WaitFailed);
  co_return ChildExit{*exit_code, std::move(output)};
}

}  // namespace

asio::awaitable<std::expected<ChildExit, ChildFailure>> run_child(ChildSpec spec,
                                                                  std::chrono::nanoseconds time_limit) {
  auto spawned = spawn(spec);
  if (!spawned) co_return std::unexpected(ChildFailure::StartFailed);
  ChildGuard child(spawned->pid);
  const auto executor = co_await asio::this_coro::executor;
  Streams streams{descriptor_of(executor, std::move(spawned->input)),
                  descriptor_of(executor, std::move(spawned->output)),
                  descriptor_of(executor, std::move(spawned->error))};
  auto outcome = co_await runtime::timeout(time_limit, supervise(streams, child, spec.input));
  if (!outcome) co_return std::unexpected(ChildFailure::TimedOut);
  co_return std::move(*outcome);
}

}  // namespace zanvel::provider::backend_vek_claude
