// A child program with pipes on its standard input and output and its standard error sent to
// the null device, as an MCP client starts the server. Blocking; one owner at a time.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/unique_fd.h"

namespace zanvel::mcp {

class ChildProcess {
 public:
  // Starts `program` with `args`, the environment of this process plus `env` ("NAME=value").
  static std::expected<ChildProcess, std::string> spawn(const std::filesystem::path& program,
                                                        const std::vector<std::string>& args,
                                                        const std::vector<std::string>& env);
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)),
        input_(std::move(other.input_)),
        output_(std::move(other.output_)),
        pending_(std::move(other.pending_)) {}
  ChildProcess& operator=(ChildProcess&&) = delete;
  // Closes the pipes and waits for a child that was not waited for.
  ~ChildProcess();

  // Writes all bytes to the child's standard input.
  std::expected<void, std::string> write_all(std::string_view bytes);
  // One line of the child's standard output without its line feed; none at the end.
  std::expected<std::optional<std::string>, std::string> read_line();
  // Closes the child's standard input, which ends an MCP server's loop.
  void close_input() { input_ = util::UniqueFd(); }
  // Waits for the child to end; its exit code, or the error.
  std::expected<int, std::string> wait();

 private:
  ChildProcess(pid_t pid, util::UniqueFd input, util::UniqueFd output)
      : pid_(pid), input_(std::move(input)), output_(std::move(output)) {}

  pid_t pid_ = -1;
  util::UniqueFd input_;
  util::UniqueFd output_;
  std::string pending_;
};

// The running program's path, from /proc/self/exe.
std::expected<std::filesystem::path, std::string> current_exe();

}  // namespace zanvel::mcp
