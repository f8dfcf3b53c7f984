// A child program with pipes on its standard input and output and its standard error sent to
// the null device: an MCP client's server, the writer's fixture window. Lines are read either
// blocking or with a deadline. One owner at a time; the caller serialises its calls.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/unique_fd.h"

namespace zanvel::util {

class ChildProcess {
 public:
  // Why read_line_until gave no line.
  enum class NoLine { TimedOut, Ended, Failed };

  // Starts `program` with `args`, the launch environment of this process plus `env` ("NAME=value").
  // A child that stops reading makes writes fail instead of ending this process.
  static std::expected<ChildProcess, std::string> spawn(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const std::vector<std::string>& env);
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        input_(std::move(other.input_)),
        output_(std::move(other.output_)),
        pending_(std::move(other.pending_)),
        output_ended_(other.output_ended_) {}
  ChildProcess& operator=(ChildProcess&&) = delete;
  // Closes the pipes and waits for a child that was not waited for.
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Writes all bytes to the child's standard input.
  std::expected<void, std::string> write_all(std::string_view bytes);
  // One line of the child's standard output without its line feed; none at the end.
  std::expected<std::optional<std::string>, std::string> read_line();
  // The next whole line without its line ending (LF or CR LF), waiting until `deadline` at most.
  std::expected<std::string, NoLine> read_line_until(std::chrono::steady_clock::time_point deadline);
  // Closes the child's standard input, which ends an MCP server's loop.
  void close_input() { input_ = util::UniqueFd(); }
  // Waits for the child to end; its exit code, or the error.
  std::expected<int, std::string> wait();
  // Waits for the child's end for `limit` at most, looking every 25 ms, then kills it.
  void end_within(std::chrono::milliseconds limit);

 private:
  ChildProcess(pid_t pid, util::UniqueFd input, util::UniqueFd output)
      : pid_(pid), input_(std::move(input)), output_(std::move(output)) {}
  // Reads what the output has into `pending_`, waiting `timeout_ms` at most (-1: no limit).
  std::expected<void, NoLine> fill(int timeout_ms);

  pid_t pid_ = -1;
  util::UniqueFd input_;
  util::UniqueFd output_;
  std::string pending_;
  bool output_ended_ = false;
};

// The running program's path, from /proc/self/exe.
std::expected<std::filesystem::path, std::string> current_exe();

}  // namespace zanvel::util
