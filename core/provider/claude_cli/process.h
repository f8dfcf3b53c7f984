// Runs one child program with piped standard streams in its own process group: the input text is
// written and closed, output and error are read to their ends while the exit is awaited, all
// under one time limit. The child's group is killed when the limit passes or the run is dropped.
// One run per call; the awaiting task owns the child.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace zanvel::provider::backend_vek_claude {

struct ChildSpec {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  // The whole environment of the child; nothing is inherited.
  std::map<std::string, std::string> environment;
  std::filesystem::path working_folder;
  std::string input;
};

struct ChildExit {
  // The exit code, or 128 + the signal for a child ended by a signal.
  int code = 0;
  std::string output;
};

enum class ChildFailure { StartFailed, WaitFailed, TimedOut };

boost::asio::awaitable<std::expected<ChildExit, ChildFailure>> run_child(
    ChildSpec spec, std::chrono::nanoseconds time_limit);

}  // namespace zanvel::provider::backend_vek_claude
