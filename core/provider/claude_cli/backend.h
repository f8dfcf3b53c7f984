// The back-end that answers a request by running the Claude Code command line once, in print
// mode, under the Claude sign-in that vek keeps: finding the sign-in and the program, rendering
// the request as a transcript, and reading the program's JSON result. The pure functions are
// safe from any thread; `run` and `stream_task` are tasks on the runtime, each owning its child.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/provider/provider_error.h"
#include "core/provider/shape.h"
#include "core/provider/stream.h"

namespace zanvel::provider::backend_vek_claude {

inline constexpr std::string_view kProgramName = "claude.exe";
inline constexpr std::string_view kDefaultSystemText = "You are a helpful assistant.";

// The rendered call: the program's arguments, the system text (handed over in a private file,
// never on the command line) and the transcript for standard input.
struct RenderedCall {
  std::vector<std::string> arguments;
  std::string system_text;
  std::string prompt;
};

// Where the system text file lies; its path takes the argument slot after "--system-prompt-file".
inline constexpr std::string_view kSystemFileArgument = "--system-prompt-file";

// The account folder of the first usable account of an "anthropic-subscription" record.
std::optional<std::filesystem::path> find_sign_in(const std::optional<Json>& record,
                                                  const std::filesystem::path& base);

// <profile>/.local/bin/claude.exe, else the first absolute PATH entry that holds it.
std::optional<std::filesystem::path> find_cli(const std::filesystem::path& profile);

// Yields the transcript lines of "contents" one at a time.
class TurnCursor {
 public:
  explicit TurnCursor(const Json& request);
  std::optional<std::string> render_turn();

 private:
  const Json* contents_ = nullptr;
  std::size_t position_ = 0;
};

// The arguments (the system file's path left as an empty slot to fill), system text and prompt.
RenderedCall render_prompt(std::string_view model, const Json& request);

// The reply from the program's standard output, or the failure it reports.
std::expected<GeminiReply, ProviderError> parse_result(std::string_view output);

// The child's environment: the process's launch environment without the ten variables that
// would redirect the sign-in, plus CLAUDE_CONFIG_DIR and CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC.
std::map<std::string, std::string> child_environment(const std::filesystem::path& account_folder);

struct RunInputs {
  std::chrono::nanoseconds time_limit;
  std::filesystem::path profile;
  std::filesystem::path home;
  std::string model;
  Json request;
};

// One run of the program; the child is killed when the limit passes or the run is dropped.
boost::asio::awaitable<std::expected<GeminiReply, ProviderError>> run(RunInputs inputs);

// Runs once and sends the outcome as the stream's only event.
boost::asio::awaitable<void> stream_task(RunInputs inputs, http::EventSender sender);

}  // namespace zanvel::provider::backend_vek_claude
