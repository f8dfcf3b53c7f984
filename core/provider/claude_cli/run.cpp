#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/provider/claude_cli/backend.h"
#include "core/util/child_run.h"
#include "core/provider/vek_signin/auth.h"
#include "core/util/atomic_write.h"
#include "core/util/utf8.h"

namespace zanvel::provider::backend_vek_claude {
namespace {

namespace asio = boost::asio;

constexpr std::string_view kCouldNotAnswer =
    "Claude Code could not answer. Check your sign-in and model in vek.";
constexpr std::uint16_t kTimedOutStatus = 124;
// The reply is one JSON document on the standard output; a longer one would not parse.
constexpr std::size_t kReplyCap = std::size_t{16} << 20;

ProviderError timed_out() { return ProviderError::failed("Claude Code timed out.", kTimedOutStatus); }

std::expected<GeminiReply, ProviderError> outcome_of(const util::ChildExit& exit) {
  if (exit.code == 0) return parse_result(util::utf8_lossy(exit.output));
  if (exit.code == kTimedOutStatus) return std::unexpected(timed_out());
  const bool fits = exit.code >= 0 && exit.code <= 65535;
  return std::unexpected(
      ProviderError::failed(std::string(kCouldNotAnswer), static_cast<std::uint16_t>(fits ? exit.code : 1)));
}

std::vector<std::string> environment_entries(const std::map<std::string, std::string>& environment) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  return entries;
}

// The system text in an owner-only file of the home folder, removed when the run ends.
std::expected<util::atomic_write::TempFile, ProviderError> system_text_file(
    const std::filesystem::path& home, const std::string& text) {
  auto file = util::atomic_write::create_temp(home, ".claude-system-", ".txt");
  if (!file) return std::unexpected(failed(kCouldNotAnswer));
  if (!util::atomic_write::write_temp(*file, text)) return std::unexpected(failed(kCouldNotAnswer));
  return std::move(*file);
}

}  // namespace

asio::awaitable<std::expected<GeminiReply, ProviderError>> run(RunInputs inputs) {
  const auto account_folder = vek_auth::has_claude_sign_in(inputs.profile);
  if (!account_folder) co_return std::unexpected(failed("Sign in to Claude in vek first."));
  const auto program = find_cli(inputs.profile);
  if (!program) {
    co_return std::unexpected(failed("Install the Claude Code CLI to use Claude from vek."));
  }
  RenderedCall call = render_prompt(inputs.model, inputs.request);
  if (call.prompt.empty()) co_return std::unexpected(failed("Claude from vek needs a text prompt."));
  auto system_file = system_text_file(inputs.home, call.system_text);
  if (!system_file) co_return std::unexpected(system_file.error());
  call.arguments[6] = system_file->path().string();

  util::ChildRun child{.argv = {program->string()},
                       .input = std::move(call.prompt),
                       .working_folder = inputs.home,
                       .whole_environment = environment_entries(child_environment(*account_folder)),
                       .output_cap = kReplyCap};
  child.argv.insert(child.argv.end(), call.arguments.begin(), call.arguments.end());
  auto exit = co_await util::run_child(std::move(child), inputs.time_limit);
  if (!exit) {
    if (exit.error().kind == util::ChildRunError::Kind::TimedOut) co_return std::unexpected(timed_out());
    co_return std::unexpected(failed(kCouldNotAnswer));
  }
  co_return outcome_of(*exit);
}

asio::awaitable<void> stream_task(RunInputs inputs, http::EventSender sender) {
  auto outcome = co_await run(std::move(inputs));
  if (outcome) {
    co_await http::send_event(sender, StreamEvent(std::move(*outcome)));
  } else {
    co_await http::send_event(sender, StreamEvent(std::move(outcome.error())));
  }
}

}  // namespace zanvel::provider::backend_vek_claude
