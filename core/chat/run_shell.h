// The chat's run_shell tool: a command the model chose runs only after the user agreed to that
// exact command in the same conversation, through "/bin/sh" "-c" with the command as its one
// argument, in a process group of its own that is killed whole at the time limit or when the call
// is abandoned. ShellApprovals is safe from any thread; each run is one coroutine.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

namespace zanvel::chat {

inline constexpr std::chrono::seconds kShellLimit{30};
// Each output keeps at most this many bytes; the rest is read and dropped.
inline constexpr std::size_t kShellOutputCap = 1 << 20;

// The user's turns per conversation and the command each conversation was last asked to allow.
class ShellApprovals {
 public:
  enum class Verdict { Run, AskFirst };

  void note_user_turn(std::string_view conversation);
  // Run when the user took a turn in `conversation` after its read-back of this same command
  // (the approval is used up); otherwise AskFirst, and this command becomes the one asked about.
  Verdict check(std::string_view conversation, std::string_view command);

 private:
  struct Asked {
    std::string command;
    std::uint64_t at_turn = 0;
  };

  std::mutex mutex_;
  std::uint64_t turns_ = 0;                                  // guarded by mutex_
  std::map<std::string, std::uint64_t, std::less<>> last_turn_;  // guarded by mutex_
  std::map<std::string, Asked, std::less<>> asked_;            // guarded by mutex_
};

// The read-back that asks the model to get the user's yes for `command`.
nlohmann::json shell_read_back(std::string_view command);

// A program to run: its argument list (no shell unless argv names one) and its time limit.
struct ProgramRun {
  std::vector<std::string> argv;
  std::chrono::milliseconds limit = kShellLimit;
};

// Runs the program and answers {"exit_code", "stderr", "stdout"} (both outputs decoded as UTF-8
// with repair and redacted), or {"error": ...} when it cannot start or passes the limit.
boost::asio::awaitable<nlohmann::json> run_program(ProgramRun run);

// The whole tool after the approval: trims the command and runs it through /bin/sh -c.
boost::asio::awaitable<nlohmann::json> run_shell_command(std::string command);

}  // namespace zanvel::chat
