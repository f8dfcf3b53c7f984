// Runs one child program to its end under a time limit: argument list (never a shell unless it
// names one), standard input from a text or /dev/null, a working folder, the launch environment
// with overrides or a whole environment, both outputs read to their ends and capped. The child
// runs in its own process group, which is killed (and the child reaped) when the limit passes or
// the run is abandoned. One run per call; the awaiting task owns the child.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace zanvel::util {

// Each output keeps at most this many bytes unless the run says otherwise; the rest is read and
// dropped.
inline constexpr std::size_t kChildOutputCap = std::size_t{1} << 20;

struct ChildRun {
  // argv[0] is the program: a path, or a name looked up in this process's PATH.
  std::vector<std::string> argv;
  // Written to the child's standard input and closed; /dev/null when absent.
  std::optional<std::string> input = {};
  // This process's working folder when empty.
  std::filesystem::path working_folder = {};
  // "NAME=value" entries put in place of their names in the launch environment.
  std::vector<std::string> environment_overrides = {};
  // When given, the whole environment ("NAME=value"); nothing is inherited.
  std::optional<std::vector<std::string>> whole_environment = {};
  std::size_t output_cap = kChildOutputCap;
};

struct ChildExit {
  // The exit code, or 128 + the signal for a child ended by a signal.
  int code = 0;
  std::string output;
  std::string error_output;
};

struct ChildRunError {
  enum class Kind { StartFailed, WaitFailed, TimedOut };
  Kind kind;
  // The system's words for a failure to start or wait; empty for a timeout.
  std::string detail;
  // The errno of a failure to start (ENOENT: no such program); 0 otherwise.
  int system_error = 0;
};

boost::asio::awaitable<std::expected<ChildExit, ChildRunError>> run_child(ChildRun run,
                                                                          std::chrono::nanoseconds time_limit);

}  // namespace zanvel::util
