#include "core/chat/run_shell.h"

#include <expected>
#include <utility>

#include <fmt/format.h>

#include "core/files/redact.h"
#include "core/files/unicode_text.h"
#include "core/util/child_run.h"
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
Json failure(std::string_view detail) {
  return Json{{"error", fmt::format("Shell command failed: {}", detail)}};
}

std::string clean_output(const std::string& bytes) { return files::redact_secrets(util::utf8_lossy(bytes)); }

}  // namespace

asio::awaitable<Json> run_program(ProgramRun run) {
  util::ChildRun child{.argv = std::move(run.argv), .output_cap = kShellOutputCap};
  auto exit = co_await util::run_child(std::move(child), run.limit);
  if (!exit && exit.error().kind == util::ChildRunError::Kind::TimedOut) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(run.limit).count();
    co_return Json{{"error", fmt::format("Shell command timed out after {} seconds.", seconds)}};
  }
  if (!exit) co_return failure(exit.error().detail);
  co_return Json{{"exit_code", static_cast<std::int32_t>(exit->code)},
                 {"stderr", clean_output(exit->error_output)},
                 {"stdout", clean_output(exit->output)}};
}

asio::awaitable<Json> run_shell_command(std::string command) {
  const std::string_view trimmed = files::trim_unicode(command);
  if (trimmed.empty()) co_return Json{{"error", "Command cannot be empty."}};
  ProgramRun run;
  run.argv = {"/bin/sh", "-c", std::string(trimmed)};
  co_return co_await run_program(std::move(run));
}

}  // namespace zanvel::chat
